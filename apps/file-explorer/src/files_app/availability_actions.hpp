// Which workspace items the storage actions apply to (keep offline, automatic storage, free local
// space, retry) and what one action does to a selection: the control writes, the status text and
// the items that need a confirmed destructive eviction. Pure of the controller, so tables can test it.
#pragma once

#include "model/control_requests.hpp"
#include "model/file_entry.hpp"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace file_explorer::files_app {

bool can_keep_offline(model::FileEntry const& entry);
bool can_use_automatic(model::FileEntry const& entry);
bool pinned_by_parent(model::FileEntry const& entry);
bool can_free_space(model::FileEntry const& entry);
bool can_retry(model::FileEntry const& entry);

enum class StorageRequest { KeepOffline, UseAutomatic, FreeSpace, Retry };
bool eligible_for(StorageRequest request, model::FileEntry const& entry);

struct StorageOutcome {
    std::string status;                      // localised
    std::vector<std::filesystem::path> busy; // "evict" answered EBUSY: safety not verified, in order
    std::vector<std::size_t> accepted;       // indices of the items whose request was written
};

// Writes the request to every eligible entry, in order; one failure never stops the others, and
// the failures are joined into one status line.
StorageOutcome request_storage(StorageRequest request, std::span<model::FileEntry const* const> selected,
    model::AttributeWriter const& writer = {});
// "evict-destructive" to each listed path, in order, once the user confirmed the loss.
StorageOutcome remove_local_copies(std::span<std::filesystem::path const> paths,
    model::AttributeWriter const& writer = {});

// The sheet texts of a pending destructive eviction: title, summary and the three detail lines.
struct EvictionTexts {
    std::string title;
    std::string summary;
    std::vector<std::string> details;
};
EvictionTexts destructive_eviction_texts(std::size_t count);

// Shown transfers move while the user watches: any item downloading, uploading, queued or verifying.
bool transfer_in_progress(std::span<model::FileEntry const> entries);

}
