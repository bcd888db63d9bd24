/*
 * Keeps each account's last reported health in one JSON file of the form {"schema_version": 1,
 * "statuses": {id: name}}. Statuses are written as the names in the table below and read back
 * through the same table, and loading bounds the file to 1 MiB and parses it strictly.
 * record_sync_report and forget_sync_status each load, change and rewrite the whole file
 * atomically while holding one process-wide mutex, so two reports from this process cannot
 * overwrite each other's changes.
 */
#include "platform/services/accounts/sync_status_store.hpp"

#include "platform/services/accounts/strict_json.hpp"

#include <mutex>

namespace platform::services::accounts {

using nlohmann::json;

namespace {

// 1 << 20 is 1,048,576 bytes.
constexpr std::size_t status_byte_limit = 1 << 20;

struct Named {
    SyncStatus status;
    std::string_view name;
};
// This table is the only mapping between statuses and their names in the file, and both directions
// search it linearly.
constexpr Named names[] = {
    { SyncStatus::Connecting, "connecting" },
    { SyncStatus::Ready, "ready" },
    { SyncStatus::Offline, "offline" },
    { SyncStatus::NeedsAuthentication, "needs_authentication" },
    { SyncStatus::NeedsAttention, "needs_attention" },
};

// Reports from one process are written one at a time, so none is lost to a concurrent rewrite.
std::mutex& write_mutex()
{
    static std::mutex mutex;
    return mutex;
}

Result<void> save(std::filesystem::path const& file, std::map<std::string, SyncStatus> const& statuses)
{
    // std::map iterates ids in sorted order, so the same statuses always produce the same text.
    json map = json::object();
    for (auto const& [id, status] : statuses)
        map[id] = sync_status_name(status);
    json root = { { "schema_version", 1 }, { "statuses", std::move(map) } };
    // The file is written 0600 inside a 0700 folder.
    return write_file_atomically(file, root.dump(2) + "\n", 0600, 0700);
}

}

SyncStatus status_for(SyncReport report)
{
    switch (report) {
    case SyncReport::Succeeded:
        return SyncStatus::Ready;
    case SyncReport::Offline:
        return SyncStatus::Offline;
    case SyncReport::NeedsAuthentication:
        return SyncStatus::NeedsAuthentication;
    case SyncReport::Failed:
        break;
    }
    // Failed, and any value outside the enum, ends here.
    return SyncStatus::NeedsAttention;
}

std::string_view sync_status_name(SyncStatus status)
{
    for (auto const& n : names)
        if (n.status == status)
            return n.name;
    // A status missing from the table is written as needs_attention.
    return "needs_attention";
}

std::optional<SyncStatus> sync_status_from_name(std::string_view name)
{
    for (auto const& n : names)
        if (n.name == name)
            return n.status;
    return std::nullopt;
}

Result<std::map<std::string, SyncStatus>> load_sync_statuses(std::filesystem::path const& file)
{
    auto text = read_bounded_file(file, status_byte_limit);
    if (!text)
        return error(text.error());
    std::map<std::string, SyncStatus> statuses;
    // A missing file is an empty record, not an error.
    if (!*text)
        return statuses;
    auto parsed = parse_strict_json(**text);
    if (!parsed)
        return error(file.string() + ": " + parsed.error());
    auto const& root = *parsed;
    // contains is checked before root["statuses"] is indexed, and a missing schema_version
    // compares as null and fails.
    if (!root.is_object() || !only_keys(root, { "schema_version", "statuses" }) || root.value("schema_version", json()) != 1
        || !root.contains("statuses") || !root["statuses"].is_object())
        return error(file.string() + ": not a sync status record");
    for (auto const& [id, value] : root["statuses"].items()) {
        // Entries whose value is not a string, or not a known name, are skipped rather than
        // reported.
        auto status = value.is_string() ? sync_status_from_name(value.get<std::string>()) : std::nullopt;
        if (status)
            statuses[id] = *status;
    }
    return statuses;
}

Result<void> record_sync_report(std::filesystem::path const& file, std::string const& account_id, SyncReport report)
{
    std::lock_guard lock(write_mutex());
    // A damaged record is replaced: it only remembers the last request's outcome.
    auto statuses = load_sync_statuses(file).value_or(std::map<std::string, SyncStatus> {});
    statuses[account_id] = status_for(report);
    return save(file, statuses);
}

Result<void> forget_sync_status(std::filesystem::path const& file, std::string const& account_id)
{
    std::lock_guard lock(write_mutex());
    auto statuses = load_sync_statuses(file).value_or(std::map<std::string, SyncStatus> {});
    // When there is nothing to remove, nothing is written, so a missing file stays missing.
    if (statuses.erase(account_id) == 0)
        return {};
    return save(file, statuses);
}

}
