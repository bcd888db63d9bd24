/*
 * Keeps the workspace catalog in an SQLite file, holding records of the tree, their versions,
 * settings, and the tables added by later schema steps. Catalog::open checks the schema before it
 * switches to WAL and runs any missing upgrade steps. check_schema builds a new catalog when the
 * file has no objects and version 0, and refuses a newer, foreign or damaged file. Records are
 * read and written whole, in CREATE TABLE column order. commit_version stores a version together
 * with its record and optional conflict, intent and outbox rows in one transaction.
 */
#include "catalog.hpp"
#include "catalog_statement.hpp"

#include <sqlite3.h>

#include <cstring>

namespace workspace {

namespace {

// The version-1 schema that every new catalog starts from; records_by_name keeps a name unique per
// parent.
constexpr char const* schema_sql = R"(
CREATE TABLE records(
  id BLOB PRIMARY KEY, parent BLOB, name TEXT NOT NULL, kind INTEGER NOT NULL,
  mode INTEGER NOT NULL, uid INTEGER NOT NULL, gid INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL, ctime_ns INTEGER NOT NULL, size INTEGER NOT NULL, link_target BLOB,
  version BLOB, content BLOB, replicated BLOB, pinned INTEGER NOT NULL, resident INTEGER NOT NULL,
  dirty INTEGER NOT NULL, last_error TEXT, last_error_at_ms INTEGER,
  image_width INTEGER, image_height INTEGER, page_count INTEGER, atime_ns INTEGER NOT NULL);
CREATE UNIQUE INDEX records_by_name ON records(parent, name);
CREATE TABLE versions(
  id BLOB PRIMARY KEY, record BLOB NOT NULL, parents BLOB NOT NULL, person BLOB NOT NULL,
  device BLOB NOT NULL, time_ms INTEGER NOT NULL, content BLOB, metadata_hash BLOB NOT NULL,
  provenance TEXT NOT NULL, seq INTEGER NOT NULL);
CREATE INDEX versions_by_record ON versions(record, seq);
CREATE TABLE settings(key TEXT PRIMARY KEY, value BLOB NOT NULL);
)";

// Steps from one schema version to the next; step i brings version i + 1 to i + 2. A new catalog
// takes the first schema and every step, an older one the steps it lacks, each in one transaction.
constexpr char const* schema_steps[] = {
    // 2: conflicts and restore intents.
    R"(
CREATE TABLE conflicts(
  id BLOB PRIMARY KEY, record BLOB NOT NULL, current BLOB NOT NULL, incoming BLOB NOT NULL, base BLOB,
  open INTEGER NOT NULL, strategy TEXT, result BLOB, person BLOB, device BLOB, time_ms INTEGER,
  seq INTEGER NOT NULL);
CREATE TABLE restore_intents(
  intent BLOB PRIMARY KEY, record BLOB NOT NULL, applied INTEGER NOT NULL, selected BLOB, restored BLOB,
  response TEXT NOT NULL);
)",
    // 3: share grants.
    R"(
CREATE TABLE grants(
  id BLOB PRIMARY KEY, record BLOB NOT NULL, link INTEGER NOT NULL, person BLOB, devices BLOB NOT NULL,
  permission INTEGER NOT NULL, expires_at_ms INTEGER, max_redemptions INTEGER, redemptions INTEGER NOT NULL,
  revoked INTEGER NOT NULL, secret_hash BLOB, created_ms INTEGER NOT NULL);
CREATE INDEX grants_by_record ON grants(record, created_ms);
)",
    // 4: changes waiting to be published to the replica's log, and how far the other logs were read.
    R"(
CREATE TABLE sync_outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, record BLOB NOT NULL, version BLOB, entry TEXT);
CREATE TABLE sync_cursors(log TEXT PRIMARY KEY, seq INTEGER NOT NULL);
)",
};
// One step for each version after the first: three steps mean catalog_schema_version is 4, and any
// mismatch stops the build.
static_assert(std::size(schema_steps) + 1 == catalog_schema_version);

// Reads columns by position in the order of load_records' SELECT. An id that col_blob cannot give
// as 16 bytes becomes a default Id, nullable columns become empty optionals, and last_error is set
// only when column 17 is not NULL.
Record record_from_row(Statement const& s)
{
    Record r;
    r.id = s.col_blob<16>(0).value_or(Id {});
    r.parent = s.col_blob<16>(1);
    r.name = s.col_text(2);
    r.kind = static_cast<Kind>(s.col_int(3));
    r.mode = std::uint32_t(s.col_int(4));
    r.uid = std::uint32_t(s.col_int(5));
    r.gid = std::uint32_t(s.col_int(6));
    r.mtime_ns = s.col_int(7);
    r.ctime_ns = s.col_int(8);
    r.size = std::uint64_t(s.col_int(9));
    r.link_target = s.col_text(10);
    r.version = s.col_blob<16>(11);
    r.content = s.col_blob<32>(12);
    r.replicated = s.col_blob<32>(13);
    r.pinned = s.col_int(14) != 0;
    r.resident = s.col_int(15) != 0;
    r.dirty = s.col_int(16) != 0;
    if (!s.col_null(17))
        r.last_error = s.col_text(17);
    r.last_error_at_ms = s.col_opt_int<std::uint64_t>(18);
    r.media.image_width = s.col_opt_int<std::uint32_t>(19);
    r.media.image_height = s.col_opt_int<std::uint32_t>(20);
    r.media.page_count = s.col_opt_int<std::uint32_t>(21);
    r.atime_ns = s.col_int(22);
    return r;
}

}

// sqlite3_close_v2 accepts a null handle and defers the close while prepared statements remain.
Catalog::~Catalog() { sqlite3_close_v2(m_db); }

// Runs one or more semicolon-separated statements; the error text is the message sqlite3_exec
// returned or, without one, the connection's last error, and the message buffer is freed in both
// cases.
Result<void> Catalog::exec(char const* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return {};
    std::string text = message ? message : sqlite3_errmsg(m_db);
    sqlite3_free(message);
    return error("catalog: " + text);
}

Result<std::unique_ptr<Catalog>> Catalog::open(std::filesystem::path const& file, bool durable)
{
    sqlite3* db = nullptr;
    // FULLMUTEX puts the connection in serialized mode, so it may be used from several threads.
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // The Catalog exists before rc is checked, so its destructor closes the handle on every early
    // return, including a failed open, where SQLite usually still returns a handle.
    std::unique_ptr<Catalog> catalog(new Catalog(db));
    catalog->m_durable = durable;
    if (rc != SQLITE_OK)
        return error("cannot open the catalog " + file.string() + ": " + sqlite3_errstr(rc));
    // Another connection's lock is waited on for up to 5000 ms before SQLITE_BUSY is returned.
    sqlite3_busy_timeout(db, 5000);
    if (auto checked = catalog->check_schema(); !checked)
        return error("the catalog " + file.string() + " " + checked.error() + "; refusing to start (the file is left as it is)");
    // Only now may the file change: a refused catalog must stay exactly as it was found.
    if (auto wal = catalog->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;"); !wal)
        return std::unexpected(wal.error());
    // upgrade starts from the version that check_schema recorded.
    if (auto upgraded = catalog->upgrade(); !upgraded)
        return std::unexpected(upgraded.error());
    return catalog;
}

Result<void> Catalog::check_schema()
{
    Statement version(m_db, "PRAGMA user_version");
    if (!version.ok() || version.step() != SQLITE_ROW)
        return error(std::string("is damaged (") + sqlite3_errmsg(m_db) + ")");
    auto const found = version.col_int(0);
    Statement tables(m_db, "SELECT count(*) FROM sqlite_master");
    if (!tables.ok() || tables.step() != SQLITE_ROW)
        return error(std::string("is damaged (") + sqlite3_errmsg(m_db) + ")");
    // Empty means no tables, indexes or other objects at all, so a version-0 file that has content
    // falls to the refusal below rather than being built over.
    bool const empty = tables.col_int(0) == 0;
    if (found > catalog_schema_version)
        return error("belongs to a newer schema (version " + std::to_string(found) + "; this program knows version "
            + std::to_string(catalog_schema_version) + ")");
    // A new file gets the base schema, every step and the current version number inside one
    // transaction, so tables and number commit together.
    if (found == 0 && empty) {
        if (auto made = exec("BEGIN"); !made)
            return made;
        if (auto made = exec(schema_sql); !made)
            return made;
        for (char const* step : schema_steps)
            if (auto made = exec(step); !made)
                return made;
        return exec(("PRAGMA user_version=" + std::to_string(catalog_schema_version) + "; COMMIT").c_str());
    }
    if (found < 1)
        return error("is not a workspace catalog (schema version " + std::to_string(found) + ")");
    // quick_check returns a single row reading ok on success; otherwise its first row becomes the
    // message.
    Statement check(m_db, "PRAGMA quick_check");
    if (!check.ok() || check.step() != SQLITE_ROW || check.col_text(0) != "ok")
        return error("is damaged (integrity check: " + (check.ok() ? check.col_text(0) : std::string(sqlite3_errmsg(m_db))) + ")");
    // Each LIMIT 0 probe only prepares a statement against a base table, which fails if the table
    // or column is missing, without reading any rows.
    for (char const* sql : { "SELECT id FROM records LIMIT 0", "SELECT id FROM versions LIMIT 0", "SELECT key FROM settings LIMIT 0" }) {
        Statement probe(m_db, sql);
        if (!probe.ok())
            return error(std::string("is damaged (") + sqlite3_errmsg(m_db) + ")");
    }
    // The version is stored only for an existing catalog that passed every check.
    m_found_version = int(found);
    return {};
}

// Applies one step per version, each in its own BEGIN IMMEDIATE transaction together with the new
// user_version, so an interrupted upgrade resumes from the last committed version. From version 2,
// the loop runs schema_steps[1] and schema_steps[2] and ends at 4.
Result<void> Catalog::upgrade()
{
    for (int v = m_found_version; v > 0 && v < catalog_schema_version; ++v) {
        if (auto begun = exec("BEGIN IMMEDIATE"); !begun)
            return begun;
        // schema_steps[v - 1] takes the catalog from version v to v + 1.
        auto stepped = exec(schema_steps[v - 1]);
        if (stepped)
            stepped = exec(("PRAGMA user_version=" + std::to_string(v + 1)).c_str());
        if (!stepped) {
            (void)exec("ROLLBACK");
            return error("cannot bring the catalog to schema version " + std::to_string(v + 1) + ": " + stepped.error());
        }
        if (auto done = exec("COMMIT"); !done)
            return done;
    }
    return {};
}

// Any step result other than a row or SQLITE_DONE fails the whole load instead of returning part
// of the list.
Result<std::vector<Record>> Catalog::load_records()
{
    Statement s(m_db, "SELECT id, parent, name, kind, mode, uid, gid, mtime_ns, ctime_ns, size, link_target, version, "
                      "content, replicated, pinned, resident, dirty, last_error, last_error_at_ms, image_width, "
                      "image_height, page_count, atime_ns FROM records");
    if (!s.ok())
        return error(std::string("catalog: ") + sqlite3_errmsg(m_db));
    std::vector<Record> out;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        out.push_back(record_from_row(s));
    if (rc != SQLITE_DONE)
        return error(std::string("catalog: ") + sqlite3_errmsg(m_db));
    return out;
}

namespace {

// Binds all 23 columns in CREATE TABLE order. INSERT OR REPLACE overwrites the row with the same
// id, and because records_by_name is unique it also deletes any other row with the same parent and
// name.
Result<void> save_row(sqlite3* db, Record const& r)
{
    Statement s(db, "INSERT OR REPLACE INTO records VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!s.ok())
        return error(std::string("catalog: ") + sqlite3_errmsg(db));
    s.blob(1, r.id);
    s.blob(2, r.parent);
    s.text(3, r.name);
    s.integer(4, int(r.kind));
    s.integer(5, r.mode);
    s.integer(6, r.uid);
    s.integer(7, r.gid);
    s.integer(8, r.mtime_ns);
    s.integer(9, r.ctime_ns);
    s.integer(10, std::int64_t(r.size));
    s.raw(11, r.link_target);
    s.blob(12, r.version);
    s.blob(13, r.content);
    s.blob(14, r.replicated);
    s.integer(15, r.pinned);
    s.integer(16, r.resident);
    s.integer(17, r.dirty);
    s.opt_text(18, r.last_error);
    s.opt_integer(19, r.last_error_at_ms);
    s.opt_integer(20, r.media.image_width);
    s.opt_integer(21, r.media.image_height);
    s.opt_integer(22, r.media.page_count);
    s.integer(23, r.atime_ns);
    if (s.step() != SQLITE_DONE)
        return error(std::string("catalog: ") + sqlite3_errmsg(db));
    return {};
}

}

Result<void> Catalog::save(Record const& record) { return save_row(m_db, record); }

// Deleting an id that is not present still succeeds; only the records row is removed, and the
// record's versions stay.
Result<void> Catalog::remove(Id const& record)
{
    Statement s(m_db, "DELETE FROM records WHERE id = ?");
    s.blob(1, record);
    if (!s.ok() || s.step() != SQLITE_DONE)
        return error(std::string("catalog: ") + sqlite3_errmsg(m_db));
    return {};
}

Result<void> Catalog::commit_version(Version const& v, Record const& record, Conflict const* conflict, RestoreIntent const* intent,
    bool publish)
{
    // A version is the promise that its content is safe: this commit reaches the disk before the answer.
    std::lock_guard transaction(m_transaction);
    // When durable, synchronous is FULL for this transaction only; COMMIT and ROLLBACK below set
    // it back to NORMAL.
    if (auto r = exec(m_durable ? "PRAGMA synchronous=FULL; BEGIN IMMEDIATE" : "BEGIN IMMEDIATE"); !r)
        return r;
    auto rollback = [&](std::string text) -> Result<void> {
        (void)exec("ROLLBACK; PRAGMA synchronous=NORMAL");
        return error(std::move(text));
    };
    // seq is the record's count of versions before this insert, so versions number 0, 1, 2 and on
    // per record; BEGIN IMMEDIATE holds the write lock while the count is taken.
    Statement s(m_db, "INSERT INTO versions VALUES(?,?,?,?,?,?,?,?,?,(SELECT count(*) FROM versions WHERE record = ?))");
    if (!s.ok())
        return rollback(std::string("catalog: ") + sqlite3_errmsg(m_db));
    // The parents are stored as their bytes joined end to end, with no separator, in the order
    // given.
    std::string parents;
    for (auto const& p : v.parents)
        parents.append(reinterpret_cast<char const*>(p.data()), p.size());
    s.blob(1, v.id);
    s.blob(2, v.record);
    s.raw(3, parents);
    s.blob(4, v.person);
    s.blob(5, v.device);
    s.integer(6, std::int64_t(v.time_ms));
    s.blob(7, v.content);
    s.blob(8, v.metadata_hash);
    s.text(9, v.provenance);
    // Parameter 10 gives the count subquery the same record id.
    s.blob(10, v.record);
    if (s.step() != SQLITE_DONE)
        return rollback(std::string("catalog: ") + sqlite3_errmsg(m_db));
    if (auto saved = save_row(m_db, record); !saved)
        return rollback(saved.error());
    // A null conflict or intent pointer writes no row.
    if (auto saved = conflict ? save_conflict_row(m_db, *conflict) : Result<void> {}; !saved)
        return rollback(saved.error());
    if (auto saved = intent ? save_intent_row(m_db, *intent) : Result<void> {}; !saved)
        return rollback(saved.error());
    // In the same transaction: a version recorded here is never left out of the log.
    if (auto saved = publish && m_publishing ? add_outbox_row(m_db, v.record, v.id, {}) : Result<void> {}; !saved)
        return rollback(saved.error());
    return exec("COMMIT; PRAGMA synchronous=NORMAL");
}

Result<std::vector<Version>> Catalog::versions(Id const& record, std::size_t limit)
{
    Statement s(m_db, "SELECT id, record, parents, person, device, time_ms, content, metadata_hash, provenance "
                      "FROM versions WHERE record = ? ORDER BY seq DESC LIMIT ?");
    if (!s.ok())
        return error(std::string("catalog: ") + sqlite3_errmsg(m_db));
    s.blob(1, record);
    // The limit is bound as a signed 64-bit value, so std::size_t(-1) becomes -1, which SQLite
    // reads as no limit; rows come newest first by seq.
    s.integer(2, std::int64_t(limit));
    std::vector<Version> out;
    while (s.step() == SQLITE_ROW)
        out.push_back(version_from_row(s));
    return out;
}

// Counts all the record's versions, the same count that commit_version uses as the next seq.
Result<std::uint64_t> Catalog::version_count(Id const& record)
{
    Statement s(m_db, "SELECT count(*) FROM versions WHERE record = ?");
    s.blob(1, record);
    if (!s.ok() || s.step() != SQLITE_ROW)
        return error(std::string("catalog: ") + sqlite3_errmsg(m_db));
    return std::uint64_t(s.col_int(0));
}

Result<std::optional<std::string>> Catalog::setting(std::string const& key)
{
    Statement s(m_db, "SELECT value FROM settings WHERE key = ?");
    s.text(1, key);
    if (!s.ok())
        return error(std::string("catalog: ") + sqlite3_errmsg(m_db));
    // A missing key gives an empty optional, not an error.
    if (s.step() != SQLITE_ROW)
        return std::optional<std::string>();
    return std::optional<std::string>(s.col_text(0));
}

Result<void> Catalog::set_setting(std::string const& key, std::string const& value)
{
    Statement s(m_db, "INSERT OR REPLACE INTO settings VALUES(?, ?)");
    s.text(1, key);
    // The value is bound raw, so any bytes are stored as given.
    s.raw(2, value);
    if (!s.ok() || s.step() != SQLITE_DONE)
        return error(std::string("catalog: ") + sqlite3_errmsg(m_db));
    return {};
}

}
