// The catalog's sync tables: the outbox of changes for the replica's log and the cursors of the other logs.
#include "catalog.hpp"
#include "catalog_statement.hpp"

namespace workspace {

namespace {

// The same message wrapper as in catalog_history.cpp, kept as a separate copy in this file's
// anonymous namespace.
Result<void> failed(sqlite3* db) { return error(std::string("catalog: ") + sqlite3_errmsg(db)); }

}

// seq is not bound; the table assigns it, and outbox() orders by it. A missing version binds NULL.
Result<void> add_outbox_row(sqlite3* db, Id const& record, std::optional<Id> const& version, std::string const& entry)
{
    Statement s(db, "INSERT INTO sync_outbox(record, version, entry) VALUES(?, ?, ?)");
    if (!s.ok())
        return failed(db);
    s.blob(1, record);
    s.blob(2, version);
    // An empty entry is stored as NULL: the row waits for its entry to be built at publication.
    // outbox() reads NULL back as an empty string.
    if (entry.empty())
        sqlite3_bind_null(s.get(), 3);
    else
        s.text(3, entry);
    if (s.step() != SQLITE_DONE)
        return failed(db);
    return {};
}

Result<void> Catalog::add_outbox(Id const& record, std::string const& entry, std::optional<Id> const& version)
{
    // Each sync method holds the mutex across its statement, so the row is never written inside
    // another thread's open transaction.
    std::lock_guard transaction(m_transaction);
    return add_outbox_row(m_db, record, version, entry);
}

Result<std::vector<OutboxRow>> Catalog::outbox(std::size_t limit)
{
    std::lock_guard transaction(m_transaction);
    Statement s(m_db, "SELECT seq, record, version, entry FROM sync_outbox ORDER BY seq LIMIT ?");
    if (!s.ok())
        return std::unexpected(failed(m_db).error());
    s.integer(1, std::int64_t(limit));
    std::vector<OutboxRow> rows;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        rows.push_back({ s.col_int(0), s.col_blob<16>(1).value_or(Id {}), s.col_blob<16>(2), s.col_text(3) });
    if (rc != SQLITE_DONE)
        return std::unexpected(failed(m_db).error());
    return rows;
}

Result<void> Catalog::drop_outbox(std::int64_t seq)
{
    std::lock_guard transaction(m_transaction);
    Statement s(m_db, "DELETE FROM sync_outbox WHERE seq = ?");
    // Binding before the ok() check is harmless: a failed prepare leaves no statement, and ok()
    // then short-circuits the step. Deleting a seq that is already gone still ends in SQLITE_DONE
    // and succeeds.
    s.integer(1, seq);
    if (!s.ok() || s.step() != SQLITE_DONE)
        return failed(m_db);
    return {};
}

Result<std::int64_t> Catalog::sync_cursor(std::string const& log)
{
    std::lock_guard transaction(m_transaction);
    Statement s(m_db, "SELECT seq FROM sync_cursors WHERE log = ?");
    if (!s.ok())
        return std::unexpected(failed(m_db).error());
    s.text(1, log);
    int const rc = s.step();
    if (rc == SQLITE_ROW)
        return s.col_int(0);
    if (rc != SQLITE_DONE)
        return std::unexpected(failed(m_db).error());
    // No row for this log yet reads as 0.
    return std::int64_t(0);
}

Result<void> Catalog::set_sync_cursor(std::string const& log, std::int64_t seq)
{
    std::lock_guard transaction(m_transaction);
    // Values go in table order, log then seq, and replace the log's earlier cursor row.
    Statement s(m_db, "INSERT OR REPLACE INTO sync_cursors VALUES(?, ?)");
    s.text(1, log);
    s.integer(2, seq);
    if (!s.ok() || s.step() != SQLITE_DONE)
        return failed(m_db);
    return {};
}

}
