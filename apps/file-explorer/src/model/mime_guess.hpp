// Guesses a MIME type from a path's extension with a built-in table of registered types.
#pragma once

#include <filesystem>
#include <string_view>

namespace file_explorer::model {

inline constexpr std::string_view octet_stream_mime = "application/octet-stream";

// The type for the last extension (case-insensitive), or application/octet-stream.
std::string_view guess_mime(std::filesystem::path const& path);
// The same for a bare item name (the bytes after the last "/").
std::string_view mime_for_name(std::string_view name);
std::string_view mime_for_extension(std::string_view extension);

}
