// What a location is to the explorer: where its entries come from, what may change there and how
// a refused change is explained. Local folders, folders inside archives and the Trash are its
// implementations (remote folders later), so loading and refusing read capabilities instead of
// asking which kind a location is.
#pragma once

#include "fileops/leftover_staging.hpp"
#include "files_app/listing_job.hpp"
#include "model/file_entry.hpp"
#include "model/raw_path.hpp"
#include "platform/ui/result.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace file_explorer::files_app {

// Enough of a file's status to tell that it changed: identity, size and both change times.
struct ChangeStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtime_s = 0, mtime_ns = 0, ctime_s = 0, ctime_ns = 0;
    bool operator==(ChangeStamp const&) const = default;
};
std::optional<ChangeStamp> change_stamp_of(std::filesystem::path const& file);

struct LocationCapabilities {
    unsigned grants = 0;          // the `Needs` a command may have here
    unsigned menu = 0;            // the `MenuSet` of its entry menu
    bool on_disk = false;         // a place on disk, not inside an archive
    bool holds_trash = false;     // its entries are trashed items: restore, delete for good, empty
    bool read_only_notice = false; // says so once loaded, and keeps the notice readable
    bool extractable = false;     // the location itself can be extracted next to its archive
    std::string_view empty_message;   // what an empty listing says
    std::string_view refusal_message; // the status of a refused command (catalog id)
    std::string_view refusal_text;    // and the plain English answer to an invoker
};

// How a listing should come out: what is shown and in which order.
struct ListingStart {
    bool show_hidden = false;
    model::SortRequest sort;
};

// A listing begun: every entry at once (unfiltered, in the folder's order), or a large folder's
// listing that goes on in the background, filtered and ordered there.
struct BegunListing {
    std::vector<model::FileEntry> entries;
    std::unique_ptr<ListingJob> job;
};

class LocationSource {
public:
    virtual ~LocationSource() = default;
    LocationCapabilities const& capabilities() const { return m_capabilities; }
    // The entries, before hidden ones are filtered and the rest sorted.
    [[nodiscard]] virtual platform::Result<std::vector<model::FileEntry>> list() = 0;
    // A small folder is listed at once; a large local one in the background.
    [[nodiscard]] virtual platform::Result<BegunListing> begin_listing(ListingStart const& start);
    // Changes when an item is added, removed or renamed (not when one changes): none when unknown.
    virtual std::optional<ChangeStamp> folder_stamp() const { return std::nullopt; }
    // Changes when the listing may differ; none when only listing again can tell.
    virtual std::optional<ChangeStamp> change_stamp() const { return std::nullopt; }
    // Leftover transfer folders among the names the last list() read.
    virtual std::vector<fileops::LeftoverTransfer> take_leftovers() { return {}; }

protected:
    explicit LocationSource(LocationCapabilities capabilities)
        : m_capabilities(capabilities)
    {
    }

private:
    LocationCapabilities m_capabilities;
};

struct LocationEnvironment {
    std::vector<std::filesystem::path> workspace_roots;
    std::optional<model::RawPath> trash_folder;
    // A folder with more names than this is listed in the background.
    std::size_t background_above = 4096;
    ListingGate listing_gate;
};

// Decides once what `path` is: the Trash folder (made when missing), a folder inside an archive
// (the archive is located here, once), or a local folder.
std::unique_ptr<LocationSource> open_location(std::filesystem::path const& path, LocationEnvironment const& env);

}
