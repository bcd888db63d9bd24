// The entries of a store's version log in the replica: what one device changed, one immutable document each.
#pragma once

#include "record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace workspace {

enum class LogOp { Create, Version, Move, Delete, Mode };

struct Placement {
    Id parent {};
    std::string name;
    bool operator==(Placement const&) const = default;
};

struct LogEntry {
    LogOp op = LogOp::Version;
    Id record {};
    Kind kind = Kind::File;
    std::uint32_t mode = 0644;          // a mode change: the permission bits it sets
    std::string link_target;
    std::optional<Placement> placement; // where the item is now (a move: where it goes)
    std::optional<Placement> from;      // a move: where it was
    std::optional<Id> seen_version;     // a deletion: the version the deleting side had
    std::optional<Version> version;     // a version: the whole version
    std::uint64_t size = 0;             // a version: its content's size
    std::string strategy;               // a conflict resolution: how it was settled
    std::string device_name;
    std::uint64_t time_ms = 0;
};

std::string encode_entry(LogEntry const& entry);
// Nothing when the text is not a whole, well-formed entry.
std::optional<LogEntry> decode_entry(std::string_view text);

// "log/<log id>/<sequence, 12 digits>.json"
std::string log_folder(std::string const& log);
std::string log_document(std::string const& log, std::int64_t seq);
// "log/<log id>/head": the sequence number of the log's latest entry, rewritten after each publish, so a
// reader with nothing new to apply reads one small document rather than listing the whole log.
std::string log_head(std::string const& log);
// The sequence number of an entry's file name, or nothing for another name.
std::optional<std::int64_t> log_sequence(std::string_view file_name);
// Log ids are the stores' own random ids in hex.
bool is_log_id(std::string_view text);

}
