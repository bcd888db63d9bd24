// One record of the workspace as the catalog stores it and the daemon keeps it in memory.
#pragma once

#include "ids.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace workspace {

enum class Kind { Folder = 0, File = 1, Symlink = 2 };

enum class Phase { Idle, Queued, Downloading, Uploading, Verifying };

// Image sides and page counts found cheaply in a file's first bytes.
struct MediaProperties {
    std::optional<std::uint32_t> image_width;
    std::optional<std::uint32_t> image_height;
    std::optional<std::uint32_t> page_count;
    bool any() const { return image_width || page_count; }
};

struct Transfer {
    Phase phase = Phase::Idle;
    std::uint64_t completed = 0;
    std::optional<std::uint64_t> total;
    std::optional<std::string> last_error;
    std::optional<std::uint64_t> last_error_at_ms;
    bool error_truncated = false;
};

struct Record {
    Id id {};
    std::optional<Id> parent; // none for the root
    std::string name;
    Kind kind = Kind::File;
    std::uint32_t mode = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    std::int64_t atime_ns = 0; // changed only when asked (utimensat); reads do not touch it
    std::uint64_t size = 0;
    std::string link_target;
    std::optional<Id> version;        // current version
    std::optional<Digest> content;    // its content hash
    std::optional<Digest> replicated; // the content the replica is known to hold durably
    bool pinned = false;
    bool resident = true;
    bool dirty = false; // the working file may hold bytes no version records yet
    std::optional<std::string> last_error;
    std::optional<std::uint64_t> last_error_at_ms;
    MediaProperties media;
};

struct Version {
    Id id {};
    Id record {};
    std::vector<Id> parents;
    Digest person {};
    Digest device {};
    std::uint64_t time_ms = 0;
    std::optional<Digest> content;
    Digest metadata_hash {};
    std::string provenance = "Create"; // "Create", "Edit", …
};

// Two heads of one record: the version this device had and one another device made on an older parent.
struct Conflict {
    Id id {};
    Id record {};
    Id current {};
    Id incoming {};
    std::optional<Id> base; // the parent both sides grew from, when known
    bool open = true;
    // Set when resolved.
    std::string strategy;
    std::optional<Id> result;
    Digest person {};
    Digest device {};
    std::uint64_t time_ms = 0;
};

// A checked restore, undo or redo, kept with its answer so a repeated intent is recognised.
struct RestoreIntent {
    Id intent {};
    Id record {};
    bool applied = false;
    std::optional<Id> selected; // the version whose content was restored
    std::optional<Id> restored; // the version the restore made
    std::string response;       // the answer of the result attribute
};

}
