// Collaborative search on the explorer's side: walks the workspace roots' record indexes a batch
// per pass into the toolkit's search catalog, remembers every record it received for reveal, and
// answers the search records as resources.
#pragma once

#include "model/record_index_walker.hpp"
#include "platform/ui/resource.hpp"
#include "platform/ui/search/search_catalog.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::files_app {

// Shown when a batch comes back incomplete; plain text, not from the catalog.
inline constexpr char search_incomplete_text[] = "Collaborative search needs a refresh to continue.";

// "files.record:" and the record id in its hyphenated lower-case form: the catalog's result id and
// the search record's resource id.
std::string search_record_id(model::Uuid const& record);
// The catalog result of one record: title, provenance, icon, and "Reveal in Files".
platform::ui::search::SearchResult search_result(model::RecordEntry const& record);

class RecordSearch {
public:
    RecordSearch(std::vector<std::filesystem::path> roots, platform::ui::search::SearchCatalog& catalog);
    ~RecordSearch();
    RecordSearch(RecordSearch const&) = delete;
    RecordSearch& operator=(RecordSearch const&) = delete;

    // The periodic work of a rescan: digests the roots; a change restarts the walk.
    void poll() { m_walker.poll_changes(); }
    [[nodiscard]] bool has_work() const { return m_walker.has_work(); }
    // One batch into the catalog; true when it came back incomplete.
    bool step();

    // The record received last under this id, from any walk so far: a record that left the
    // index since is still known, so revealing it says it is gone rather than never seen.
    [[nodiscard]] model::RecordEntry const* find(model::Uuid const& record) const;
    // The search record resource with this id, while the catalog holds it.
    [[nodiscard]] std::optional<platform::ui::Resource> lookup(std::string_view id) const;
    [[nodiscard]] std::uint64_t generation() const { return m_generation; }
    [[nodiscard]] platform::ui::search::SearchCatalog const& catalog() const { return m_catalog; }

private:
    model::RecordIndexWalker m_walker;
    platform::ui::search::SearchCatalog& m_catalog;
    std::uint64_t m_generation = 0;
    // Every record received, and whether this walk put its result in the catalog.
    struct Known {
        model::RecordEntry entry;
        bool in_catalog = false;
    };
    std::map<model::Uuid, Known> m_records;
    void drop_results();
};

}
