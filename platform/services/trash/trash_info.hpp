// Reads and writes the .trashinfo files that record where a trashed item came from.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform::services {

struct TrashInfo {
    std::string path;          // decoded, exactly as stored (absolute or relative)
    std::string deletion_date; // as stored, "YYYY-MM-DDThh:mm:ss"
    std::optional<std::time_t> deleted_at;
};

// Percent-encodes every byte outside the URI unreserved set, keeping '/'.
std::string percent_encode(std::string_view raw);
// Decodes %XX escapes; nullopt for a malformed escape or an encoded NUL.
std::optional<std::string> percent_decode(std::string_view text);

// The whole file; the path is encoded here.
std::string format_trash_info(std::string_view path, std::string_view deletion_date);
// Local time as the date line wants it.
std::string format_deletion_date(std::time_t when);

// nullopt with a reason in *why when the file is not a usable info file: no [Trash Info]
// group, no Path or more than one, a malformed escape. The date may be missing or unreadable.
std::optional<TrashInfo> parse_trash_info(std::string_view text, std::string* why = nullptr);

}
