// One row of a folder listing, and the identity that keeps selection and focus across reloads.
#pragma once

#include "model/boxed.hpp"
#include "model/interned_text.hpp"
#include "model/projections.hpp"
#include "model/raw_path.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace file_explorer::model {

struct FileEntry {
    std::string name;            // lossy UTF-8 of the raw name (invalid sequences become U+FFFD)
    RawPath path;                // folder joined with the raw name bytes
    InternedText mime;            // one copy of each type for the whole program
    std::uint64_t size = 0;
    // Modification time with nanoseconds, in UTC; local time is applied when it is formatted.
    std::optional<std::chrono::system_clock::time_point> modified;
    bool is_dir = false;          // own status, symbolic links not followed
    // A large folder's row before its status arrived: size and time are not known yet, and is_dir
    // is what the folder's entry said.
    bool status_pending = false;

    // Workspace projections; all absent outside the workspace, the file-only ones absent for folders.
    // The records are boxed: most rows have none, and a listing of 100,000 rows should stay small.
    // (The small ones come first, beside the flags, where they fill what would be padding.)
    std::optional<SyncState> sync;
    std::optional<RecordId> record_id;
    Boxed<Digest32> content_hash;
    Boxed<AvailabilityProjection> availability;
    Boxed<MetadataProjection> metadata;
    Boxed<ShareProjection> share;
    Boxed<HistoryProjection> history;

    bool operator==(FileEntry const&) const = default;
};

// A remembered entry: by record id when it has one, else by path.
struct EntryIdentity {
    std::optional<RecordId> record_id;
    RawPath path;
    bool operator==(EntryIdentity const&) const = default;
};

EntryIdentity identity_of(FileEntry const& entry);
bool matches(EntryIdentity const& identity, FileEntry const& entry);

}
