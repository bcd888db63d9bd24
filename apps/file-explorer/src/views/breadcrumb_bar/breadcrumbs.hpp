// Breadcrumb segments of a folder and their layout in the bar, with the middle elided when long.
#pragma once

#include "platform/ui/geometry.hpp"
#include "platform/ui/glyphs.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::views {

struct CrumbSegment {
    std::string label;
    std::filesystem::path path;
    bool operator==(CrumbSegment const&) const = default;
};

// The trail of a folder: from the workspace root it lies in, else from home when it is inside
// home, else from the file-system root; then one segment per component.
std::vector<CrumbSegment> breadcrumb_segments(std::filesystem::path const& folder,
    std::optional<std::filesystem::path> const& home, std::span<std::filesystem::path const> workspace_roots);

// The leading glyph: workspace for a workspace root, the drive for "/", home otherwise.
platform::ui::Glyph leading_crumb_glyph(std::span<CrumbSegment const> segments,
    std::span<std::filesystem::path const> workspace_roots);

struct CrumbItem {
    std::optional<std::size_t> segment; // none for the "…" item, which opens nothing
    std::string label;
    platform::ui::Rect rect;
    bool separator_before = false;
    bool current = false;
};

// Text width in logical pixels at the crumb text size (13 before the text scale); the current
// folder is drawn emphasised and may be wider.
using CrumbMeasure = std::function<double(std::string_view text, bool current)>;

struct CrumbLayout {
    platform::ui::Rect glyph;
    std::vector<CrumbItem> items;
    double separator_gap = 0;
};

// Lays the segments out left to right after the leading glyph; when the last one would pass the
// right edge, keeps the first segment, a "…" and as many of the last segments as fit (the current
// folder always stays).
CrumbLayout layout_crumbs(std::span<CrumbSegment const> segments, platform::ui::Rect bar, CrumbMeasure const& measure);

}
