// The SQLite catalog of one store: records, versions, share grants and settings, with its schema checked before use.
#pragma once

#include "grant.hpp"
#include "record.hpp"
#include "result.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace workspace {

inline constexpr int catalog_schema_version = 4;

// A change waiting to be published: a version (its entry is built when published) or a ready entry.
struct OutboxRow {
    std::int64_t seq = 0;
    Id record {};
    std::optional<Id> version;
    std::string entry;
};

class Catalog {
public:
    // Opens or creates the catalog. A damaged file, or one of another schema, is refused and left as it is.
    [[nodiscard]] static Result<std::unique_ptr<Catalog>> open(std::filesystem::path const& file, bool durable = true);
    ~Catalog();
    Catalog(Catalog const&) = delete;
    Catalog& operator=(Catalog const&) = delete;

    [[nodiscard]] Result<std::vector<Record>> load_records();
    // Inserts or replaces the whole row of the record.
    [[nodiscard]] Result<void> save(Record const& record);
    [[nodiscard]] Result<void> remove(Id const& record);
    // The version and the record that now points at it (and the conflict or restore intent it
    // settles), in one transaction that reaches the disk. A published version also joins the outbox;
    // versions that came from another device's log are not published again.
    [[nodiscard]] Result<void> commit_version(Version const& version, Record const& record,
        Conflict const* conflict = nullptr, RestoreIntent const* intent = nullptr, bool publish = true);
    // Newest first, at most `limit`.
    [[nodiscard]] Result<std::vector<Version>> versions(Id const& record, std::size_t limit);
    [[nodiscard]] Result<std::uint64_t> version_count(Id const& record);
    [[nodiscard]] Result<std::optional<Version>> version(Id const& id);
    // Newest first, at most `limit`, those older than `after` (a version of the same record).
    [[nodiscard]] Result<std::vector<Version>> versions_after(Id const& record, Id const& after, std::size_t limit);

    // Conflicts of every record, oldest first.
    [[nodiscard]] Result<std::vector<Conflict>> conflicts();
    [[nodiscard]] Result<void> save_conflict(Conflict const& conflict);
    [[nodiscard]] Result<std::optional<RestoreIntent>> restore_intent(Id const& intent);
    [[nodiscard]] Result<void> save_restore_intent(RestoreIntent const& intent);

    [[nodiscard]] Result<std::optional<std::string>> setting(std::string const& key);
    [[nodiscard]] Result<void> set_setting(std::string const& key, std::string const& value);

    [[nodiscard]] Result<std::vector<Grant>> load_grants();
    // Inserts or replaces the whole row of the grant.
    [[nodiscard]] Result<void> save_grant(Grant const& grant);

    // The outbox of changes for the replica's log (catalog_sync.cpp), oldest first.
    // Versions join the outbox only while publishing (a store with a replica).
    void set_publishing(bool on) { m_publishing = on; }
    // A ready entry, or (with `version`) a version whose entry is built when it is published.
    [[nodiscard]] Result<void> add_outbox(Id const& record, std::string const& entry, std::optional<Id> const& version = {});
    [[nodiscard]] Result<std::vector<OutboxRow>> outbox(std::size_t limit);
    [[nodiscard]] Result<void> drop_outbox(std::int64_t seq);
    // The last sequence number applied from another store's log (0: none yet).
    [[nodiscard]] Result<std::int64_t> sync_cursor(std::string const& log);
    [[nodiscard]] Result<void> set_sync_cursor(std::string const& log, std::int64_t seq);

private:
    explicit Catalog(sqlite3* db) : m_db(db) { }
    bool m_durable = true;
    bool m_publishing = false;
    [[nodiscard]] Result<void> exec(char const* sql);
    [[nodiscard]] Result<void> check_schema();
    // The schema steps an older catalog lacks; run only after its checks passed.
    [[nodiscard]] Result<void> upgrade();
    int m_found_version = catalog_schema_version;
    // Grants are written from the share service's thread: their rows must not land inside (or be
    // rolled back with) a version's transaction on the same connection.
    std::mutex m_transaction;
    sqlite3* m_db;
};

}
