// Where the sidebar's sections and rows lie, and which row a point or a reorder drag lands on.
#include "views/places_sidebar/places_sidebar.hpp"

#include <algorithm>
#include <cmath>

namespace file_explorer::views {

using namespace platform::ui;

double SidebarGeometry::system_header_top() const
{
    // Without favourites, the system heading moves up to the top margin. Otherwise it follows the
    // last favourite row after another margin.
    if (favourites == 0)
        return bounds.top + margin;
    return first_favourite_top() + row_height() * double(favourites) + margin;
}

double SidebarGeometry::remote_header_top() const
{
    // Example at text scale 1, bounds top 0, 2 favourites and 3 system places: the system heading
    // is at 12+26+68+12 = 118, and the remote heading at 118+26+102+12 = 258.
    return system_header_top() + header_height() + row_height() * double(system) + margin;
}

Rect SidebarGeometry::row_rect(std::size_t index) const
{
    if (index >= places()) {
        // Remote rows use the taller two-line height and start below their heading.
        double const top = remote_header_top() + header_height() + remote_row_height() * double(index - places());
        return { bounds.left + margin, top, bounds.right - margin, top + remote_row_height() };
    }
    double const top = index < favourites ? first_favourite_top() + row_height() * double(index)
                                          : system_header_top() + header_height() + row_height() * double(index - favourites);
    return { bounds.left + margin, top, bounds.right - margin, top + row_height() };
}

std::optional<std::size_t> SidebarGeometry::hit(Point point) const
{
    if (point.x < bounds.left + margin || point.x > bounds.right - margin)
        return std::nullopt;
    auto in_section = [&](double first_top, std::size_t rows, std::size_t base,
                          double height) -> std::optional<std::size_t> {
        if (rows == 0 || point.y < first_top)
            return std::nullopt;
        // Floors the offset in whole rows. Points past a section's last row return nothing, so
        // headings and margins never hit.
        auto const i = static_cast<std::size_t>(std::floor((point.y - first_top) / height));
        if (i >= rows)
            return std::nullopt;
        return base + i;
    };
    if (auto f = in_section(first_favourite_top(), favourites, 0, row_height()))
        return f;
    if (auto s = in_section(system_header_top() + header_height(), system, favourites, row_height()))
        return s;
    return in_section(remote_header_top() + header_height(), remote, places(), remote_row_height());
}

std::size_t reorder_target(SidebarGeometry const& g, std::size_t source, double pointer_y, double grab_offset)
{
    if (g.favourites == 0)
        return 0;
    // The source row's top is computed directly, so the same arithmetic holds for any favourite.
    double const source_top = g.first_favourite_top() + double(source) * g.row_height();
    // Rounds the card's movement to whole rows. For example, 50 pixels down at row height 34 moves
    // by round(1.47) = 1, and the result is clamped to the favourites.
    double const moved = std::round((pointer_y - grab_offset - source_top) / g.row_height());
    double const target = std::clamp(double(source) + moved, 0.0, double(g.favourites - 1));
    return static_cast<std::size_t>(target);
}

}
