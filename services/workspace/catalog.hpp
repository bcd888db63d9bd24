// The SQLite catalog of one store: records, versions, share grants and settings, with its schema checked before use.
#pragma once

#include "grant.hpp"
#include "record.hpp"
#include "result.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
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
    // The version and the record that now points at it, in one transaction that reaches the disk.
    [[nodiscard]] Result<void> commit_version(Version const& version, Record const& record);
    // Newest first, at most `limit`.
    [[nodiscard]] Result<std::vector<Version>> versions(Id const& record, std::size_t limit);
    [[nodiscard]] Result<std::uint64_t> version_count(Id const& record);

    [[nodiscard]] Result<std::optional<std::string>> setting(std::string const& key);
    [[nodiscard]] Result<void> set_setting(std::string const& key, std::string const& value);

    [[nodiscard]] Result<std::vector<Grant>> load_grants();
    // Inserts or replaces the whole row of the grant.
    [[nodiscard]] Result<void> save_grant(Grant const& grant);

private:
    explicit Catalog(sqlite3* db) : m_db(db) { }
    bool m_durable = true;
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
