// The editable location: how a folder is written in the field, how typed text becomes a path, and
// the folder-name completion offered while typing.
#pragma once

#include "platform/ui/widgets/autocomplete.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::views {

// "~" for home, "~/…" inside home, else the path as text (invalid UTF-8 replaced).
std::string location_display_text(std::filesystem::path const& path, std::optional<std::filesystem::path> const& home);

// "~" and "~/rest" expand to home (when known); anything else, "~name" included, is literal.
// A relative result is taken from `base`, the folder that was current when editing started.
// Keeps a trailing "/" as typed: completion needs it to tell "list this folder" from a prefix.
std::string resolve_location_text(std::string_view typed, std::optional<std::filesystem::path> const& home,
    std::filesystem::path const& base);

// What the submitted text opens: the resolved text without trailing separators ("/" stays).
std::filesystem::path resolve_typed_location(std::string_view typed, std::optional<std::filesystem::path> const& home,
    std::filesystem::path const& base);

// The folder to list for completion and the name prefix to match.
struct CompletionQuery {
    std::filesystem::path folder;
    std::string prefix;
    bool operator==(CompletionQuery const&) const = default;
};
CompletionQuery completion_query(std::string_view typed, std::optional<std::filesystem::path> const& home,
    std::filesystem::path const& base);

struct LocationCandidate {
    std::string name;
    std::filesystem::path path;
    bool is_dir = false;
};

inline constexpr std::size_t max_location_completions = 60;

// Hidden names only for a prefix starting with "."; case-insensitive prefix match; folders first,
// then by lower-case name, stable; at most 60.
std::vector<LocationCandidate> filter_location_candidates(std::vector<LocationCandidate> listing, std::string_view prefix);

// Reads the folder of the query; an unreadable folder offers nothing.
std::vector<platform::ui::Completion> location_completions(std::string_view typed,
    std::optional<std::filesystem::path> const& home, std::filesystem::path const& base);

}
