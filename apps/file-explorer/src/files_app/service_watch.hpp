// Follows the storage requests the user made until the workspace service has acted on them, so the
// status line can say so ("report.pdf is now available offline") instead of leaving the user to guess.
#pragma once

#include "files_app/availability_actions.hpp"
#include "model/file_entry.hpp"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace file_explorer::files_app {

// One request the service has not visibly acted on yet.
struct ServiceWatch {
    std::string path; // raw bytes
    StorageRequest request = StorageRequest::KeepOffline;
    bool destructive = false;                // a confirmed eviction
    std::optional<std::string> error_before; // the transfer error recorded when the request was made
};

class ServiceWatches {
public:
    // Replaces any earlier watch on the same item: the latest request is the one the user waits for.
    void watch(ServiceWatch watch);
    bool empty() const { return m_watches.empty(); }
    std::size_t size() const { return m_watches.size(); }
    void clear() { m_watches.clear(); }
    // Looks at the entries as listed now: the requests the service has acted on are dropped and
    // announced; so are items that vanished or lost their projection, without a word. The text
    // names the item when one request ended, or counts them.
    std::optional<std::string> take_finished(std::span<model::FileEntry const> entries);

private:
    std::vector<ServiceWatch> m_watches;
};

}
