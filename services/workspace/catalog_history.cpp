// The catalog's history tables: single versions and pages of them, conflicts and restore intents.
#include "catalog.hpp"
#include "catalog_statement.hpp"

namespace workspace {

namespace {

// Every SELECT in this file lists these columns in this order, and version_from_row reads them by
// position, so a change here needs the same change there.
constexpr char const* version_columns = "id, record, parents, person, device, time_ms, content, metadata_hash, provenance";

// Wraps SQLite's latest message for this connection. Methods whose Result carries a value re-wrap
// its error with std::unexpected.
Result<void> failed(sqlite3* db) { return error(std::string("catalog: ") + sqlite3_errmsg(db)); }

}

// Builds a Version from the current row. content keeps the optional that col_blob returns, so a
// NULL column stays empty, while the other ids fall back to defaults.
Version version_from_row(Statement const& s)
{
    Version v;
    v.id = s.col_blob<16>(0).value_or(Id {});
    v.record = s.col_blob<16>(1).value_or(Id {});
    std::string parents = s.col_text(2);
    // parents is stored as 16-byte ids packed back to back. 48 bytes give three parents in stored
    // order; trailing bytes short of 16 are dropped.
    for (std::size_t i = 0; i + 16 <= parents.size(); i += 16)
        v.parents.push_back(*bytes_from_blob<16>(parents.data() + i, 16));
    v.person = s.col_blob<32>(3).value_or(Digest {});
    v.device = s.col_blob<32>(4).value_or(Digest {});
    v.time_ms = std::uint64_t(s.col_int(5));
    v.content = s.col_blob<32>(6);
    v.metadata_hash = s.col_blob<32>(7).value_or(Digest {});
    v.provenance = s.col_text(8);
    return v;
}

// A missing id is not an error: SQLITE_DONE without a row gives an empty optional.
Result<std::optional<Version>> Catalog::version(Id const& id)
{
    Statement s(m_db, (std::string("SELECT ") + version_columns + " FROM versions WHERE id = ?").c_str());
    if (!s.ok())
        return std::unexpected(failed(m_db).error());
    s.blob(1, id);
    int const rc = s.step();
    if (rc == SQLITE_ROW)
        return std::optional<Version>(version_from_row(s));
    if (rc != SQLITE_DONE)
        return std::unexpected(failed(m_db).error());
    return std::optional<Version>();
}

// The subquery finds the seq of `after` only within the same record. Example: seqs 5 to 8 with
// `after` at 7 and limit 2 give 6, then 5. If `after` is unknown or belongs to another record, the
// subquery yields NULL, no row compares true and the result is empty.
Result<std::vector<Version>> Catalog::versions_after(Id const& record, Id const& after, std::size_t limit)
{
    Statement s(m_db, (std::string("SELECT ") + version_columns
                          + " FROM versions WHERE record = ?1 AND seq < (SELECT seq FROM versions WHERE id = ?2 AND record = ?1)"
                            " ORDER BY seq DESC LIMIT ?3")
                          .c_str());
    if (!s.ok())
        return std::unexpected(failed(m_db).error());
    s.blob(1, record);
    s.blob(2, after);
    s.integer(3, std::int64_t(limit));
    std::vector<Version> out;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        out.push_back(version_from_row(s));
    if (rc != SQLITE_DONE)
        return std::unexpected(failed(m_db).error());
    return out;
}

// Replaces the whole row. The last column keeps the seq of an existing row with the same id, and a
// new conflict gets the current row count. Example: with three rows, a new conflict gets seq 3,
// and re-saving the one with seq 1 keeps 1. conflicts() therefore keeps the order in which
// conflicts were first saved.
Result<void> save_conflict_row(sqlite3* db, Conflict const& c)
{
    Statement s(db, "INSERT OR REPLACE INTO conflicts VALUES(?,?,?,?,?,?,?,?,?,?,?,"
                    "COALESCE((SELECT seq FROM conflicts WHERE id = ?1), (SELECT count(*) FROM conflicts)))");
    if (!s.ok())
        return failed(db);
    s.blob(1, c.id);
    s.blob(2, c.record);
    s.blob(3, c.current);
    s.blob(4, c.incoming);
    s.blob(5, c.base);
    s.integer(6, c.open);
    // Open conflicts store NULL whatever c.strategy holds; only settled ones keep a strategy.
    s.opt_text(7, c.open ? std::nullopt : std::optional<std::string>(c.strategy));
    s.blob(8, c.result);
    s.blob(9, c.person);
    s.blob(10, c.device);
    s.integer(11, std::int64_t(c.time_ms));
    if (s.step() != SQLITE_DONE)
        return failed(db);
    return {};
}

// The row helper takes only a connection, so other catalog code can write the same row without
// going through this method.
Result<void> Catalog::save_conflict(Conflict const& conflict) { return save_conflict_row(m_db, conflict); }

// A NULL strategy reads back as an empty string through col_text, and missing base or result ids
// stay empty optionals.
Result<std::vector<Conflict>> Catalog::conflicts()
{
    Statement s(m_db, "SELECT id, record, current, incoming, base, open, strategy, result, person, device, time_ms "
                      "FROM conflicts ORDER BY seq");
    if (!s.ok())
        return std::unexpected(failed(m_db).error());
    std::vector<Conflict> out;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        Conflict c;
        c.id = s.col_blob<16>(0).value_or(Id {});
        c.record = s.col_blob<16>(1).value_or(Id {});
        c.current = s.col_blob<16>(2).value_or(Id {});
        c.incoming = s.col_blob<16>(3).value_or(Id {});
        c.base = s.col_blob<16>(4);
        c.open = s.col_int(5) != 0;
        c.strategy = s.col_text(6);
        c.result = s.col_blob<16>(7);
        c.person = s.col_blob<32>(8).value_or(Digest {});
        c.device = s.col_blob<32>(9).value_or(Digest {});
        c.time_ms = std::uint64_t(s.col_int(10));
        out.push_back(std::move(c));
    }
    if (rc != SQLITE_DONE)
        return std::unexpected(failed(m_db).error());
    return out;
}

Result<void> save_intent_row(sqlite3* db, RestoreIntent const& r)
{
    Statement s(db, "INSERT OR REPLACE INTO restore_intents VALUES(?,?,?,?,?,?)");
    if (!s.ok())
        return failed(db);
    s.blob(1, r.intent);
    s.blob(2, r.record);
    s.integer(3, r.applied);
    s.blob(4, r.selected);
    s.blob(5, r.restored);
    s.text(6, r.response);
    if (s.step() != SQLITE_DONE)
        return failed(db);
    return {};
}

Result<void> Catalog::save_restore_intent(RestoreIntent const& intent) { return save_intent_row(m_db, intent); }

Result<std::optional<RestoreIntent>> Catalog::restore_intent(Id const& intent)
{
    Statement s(m_db, "SELECT intent, record, applied, selected, restored, response FROM restore_intents WHERE intent = ?");
    if (!s.ok())
        return std::unexpected(failed(m_db).error());
    s.blob(1, intent);
    int const rc = s.step();
    // SQLITE_DONE is tested first, so an unknown intent is an empty optional. Columns are read
    // only after a row was stepped.
    if (rc == SQLITE_DONE)
        return std::optional<RestoreIntent>();
    if (rc != SQLITE_ROW)
        return std::unexpected(failed(m_db).error());
    RestoreIntent r;
    r.intent = s.col_blob<16>(0).value_or(Id {});
    r.record = s.col_blob<16>(1).value_or(Id {});
    r.applied = s.col_int(2) != 0;
    r.selected = s.col_blob<16>(3);
    r.restored = s.col_blob<16>(4);
    r.response = s.col_text(5);
    return std::optional<RestoreIntent>(std::move(r));
}

}
