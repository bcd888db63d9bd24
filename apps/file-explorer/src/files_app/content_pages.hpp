// The texts of the loading and load-error pages, shortened to fit their place.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace file_explorer::files_app {

// Keeps a text of at most `limit` characters whole; else "…" and its last limit − 1 characters.
std::string shorten_path(std::string_view text, std::size_t limit);
// The part of a load error after its first ": " (all of it without one), cut to 25 characters and
// "…" when longer than 26.
std::string error_excerpt(std::string_view load_error);
// Cuts a text to its first `limit` characters (code points; invalid bytes count one each).
std::string truncate_chars(std::string_view text, std::size_t limit);
// A path as text for display: invalid UTF-8 becomes U+FFFD.
std::string display_path(std::filesystem::path const& path);

std::string loading_title();
std::string loading_detail(std::filesystem::path const& location);
std::string load_error_title();
std::string load_error_detail(std::string_view load_error, std::filesystem::path const& location);

}
