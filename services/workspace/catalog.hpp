// The SQLite catalog of one store: records, versions and settings, with its schema checked before use.
#pragma once

#include "record.hpp"
#include "result.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace workspace {

inline constexpr int catalog_schema_version = 2;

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
    // settles), in one transaction that reaches the disk.
    [[nodiscard]] Result<void> commit_version(Version const& version, Record const& record,
        Conflict const* conflict = nullptr, RestoreIntent const* intent = nullptr);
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

private:
    explicit Catalog(sqlite3* db) : m_db(db) { }
    bool m_durable = true;
    [[nodiscard]] Result<void> exec(char const* sql);
    [[nodiscard]] Result<void> check_schema();
    sqlite3* m_db;
};

}
