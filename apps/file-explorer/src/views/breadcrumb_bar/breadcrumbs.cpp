/*
 * Builds the breadcrumb trail for a folder and lays it out in a bar. breadcrumb_segments picks the
 * leading crumb: the first workspace root holding the folder, else home, else the filesystem root.
 * It then adds one crumb for each folder component below that crumb. leading_crumb_glyph picks the
 * icon for that crumb. layout_crumbs measures labels with the caller's function and, when they
 * overflow, keeps the first label and a tail behind an ellipsis.
 */
#include "views/breadcrumb_bar/breadcrumbs.hpp"

#include "i18n/i18n.hpp"
#include "model/utf8.hpp"
#include "model/workspace.hpp"

#include <cmath>

namespace file_explorer::views {

namespace fs = std::filesystem;

namespace {

bool same_path(fs::path const& a, fs::path const& b)
{
    // Each path lying at or below the other means the two name the same folder.
    return model::is_same_or_below(a, b) && model::is_same_or_below(b, a);
}

// Segments for every normal component of `folder` below `base`, paths built on `base`.
void append_components(std::vector<CrumbSegment>& out, fs::path const& folder, fs::path const& base)
{
    auto b = base.begin();
    auto const be = base.end();
    auto f = folder.begin();
    auto const fe = folder.end();
    auto skip = [](fs::path const& c) { return c.empty() || c == "."; };
    // Walk past the base's components (is_same_or_below already matched them).
    while (b != be) {
        if (skip(*b)) {
            ++b;
            continue;
        }
        while (f != fe && skip(*f))
            ++f;
        if (f == fe)
            return;
        ++f;
        ++b;
    }
    fs::path so_far = base;
    for (; f != fe; ++f) {
        if (skip(*f) || *f == "/" || *f == "..")
            continue;
        so_far /= *f;
        out.push_back({ model::lossy_utf8(f->native()), so_far });
    }
}

}

std::vector<CrumbSegment> breadcrumb_segments(fs::path const& folder, std::optional<fs::path> const& home,
    std::span<fs::path const> workspace_roots)
{
    std::vector<CrumbSegment> out;
    for (auto const& root : workspace_roots) {
        if (root.empty() || !model::is_same_or_below(folder, root))
            continue;
        auto const name = root.filename().native();
        // A root such as "/" or one ending in a slash has no usable filename, so the translated
        // workspace label is shown instead.
        bool const nameless = name.empty() || name == "." || name == "..";
        out.push_back({ nameless ? i18n::tr("files-place-workspace") : model::lossy_utf8(name), root });
        append_components(out, folder, root);
        return out;
    }
    if (home && !home->empty() && model::is_same_or_below(folder, *home)) {
        out.push_back({ i18n::tr("files-place-home"), *home });
        append_components(out, folder, *home);
        return out;
    }
    // A folder with no root directory still gets "/" as its leading crumb.
    fs::path const root = folder.has_root_directory() ? folder.root_path() : fs::path("/");
    out.push_back({ model::lossy_utf8(root.native()), root });
    append_components(out, folder, root);
    return out;
}

platform::ui::Glyph leading_crumb_glyph(std::span<CrumbSegment const> segments, std::span<fs::path const> workspace_roots)
{
    using platform::ui::Glyph;
    if (segments.empty())
        return Glyph::Home;
    for (auto const& root : workspace_roots)
        if (!root.empty() && same_path(segments.front().path, root))
            return Glyph::Workspace;
    // The filesystem-root crumb gets the drive icon; a home crumb, like an empty trail, gets the
    // home icon.
    if (same_path(segments.front().path, "/"))
        return Glyph::Drive;
    return Glyph::Home;
}

CrumbLayout layout_crumbs(std::span<CrumbSegment const> segments, platform::ui::Rect bar, CrumbMeasure const& measure)
{
    using platform::ui::Rect;
    CrumbLayout out;
    out.glyph = Rect::from_xywh(bar.left + 2, std::round(bar.center().y - 8), 16, 16);
    // The separator slot is the width of "›" plus 6 on each side.
    out.separator_gap = measure("›", false) + 6 + 6;
    if (segments.empty())
        return out;
    // Labels start 24 past the glyph's left edge, which is 8 past its 16-wide box, and must end 4
    // before the bar's right edge.
    double const start = out.glyph.left + 24;
    double const limit = bar.right - 4;
    std::vector<double> widths;
    widths.reserve(segments.size());
    double end = start;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // The last label is measured with the flag set, matching the item that is later marked
        // current.
        widths.push_back(std::ceil(measure(segments[i].label, i + 1 == segments.size())));
        end += (i > 0 ? out.separator_gap : 0) + widths.back();
    }
    auto place = [&](double& x, std::optional<std::size_t> segment, std::string label, double width, bool separator) {
        if (separator)
            x += out.separator_gap;
        CrumbItem item;
        item.segment = segment;
        item.label = std::move(label);
        item.rect = { x, bar.top, x + width, bar.bottom };
        item.separator_before = separator;
        item.current = segment && *segment + 1 == segments.size();
        out.items.push_back(std::move(item));
        x += width;
    };
    double x = start;
    // Two segments are never elided, even when they overflow.
    if (end <= limit || segments.size() <= 2) {
        for (std::size_t i = 0; i < segments.size(); ++i)
            place(x, i, segments[i].label, widths[i], i > 0);
        return out;
    }
    // Keep the first segment, then "…", then the longest tail that fits; the last always stays.
    double const ellipsis = std::ceil(measure("…", false));
    double const first_end = start + widths[0];
    double const room = limit - first_end - (out.separator_gap + ellipsis);
    // For a bar from 0 to 204 with widths 40, 50, 60, 70, gap 18 and ellipsis 10, the total of 300
    // overflows the limit of 200. Room is 200 − 66 − 28 = 106 and the tail starts at 88. Adding 60
    // + 18 gives 166 > 106, so only the last segment follows the ellipsis.
    std::size_t first_kept = segments.size() - 1;
    double sum = widths.back() + out.separator_gap;
    while (first_kept > 1) {
        double const next = sum + widths[first_kept - 1] + out.separator_gap;
        if (next > room)
            break;
        sum = next;
        --first_kept;
    }
    place(x, 0, segments[0].label, widths[0], false);
    // When every middle segment fits after all, first_kept reaches 1 and no ellipsis is drawn.
    if (first_kept > 1)
        place(x, std::nullopt, "…", ellipsis, true);
    for (std::size_t i = first_kept; i < segments.size(); ++i)
        place(x, i, segments[i].label, widths[i], true);
    return out;
}

}
