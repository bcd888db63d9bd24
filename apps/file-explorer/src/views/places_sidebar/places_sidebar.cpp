#include "views/places_sidebar/places_sidebar.hpp"

#include "i18n/i18n.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"

namespace file_explorer::views {

using namespace platform::ui;

namespace {

constexpr double row_height = 34;
constexpr double heading_height = 30;

}

PlacesSidebar::PlacesSidebar(command::CommandQueue& commands)
    : m_commands(commands)
{
}

void PlacesSidebar::set_places(std::vector<Place> favourites, std::vector<Place> system)
{
    m_rows.clear();
    for (auto& p : favourites)
        m_rows.push_back({ std::move(p), {}, false });
    for (auto& p : system)
        m_rows.push_back({ std::move(p), {}, true });
    m_hover.reset();
}

void PlacesSidebar::set_current(std::filesystem::path const& location) { m_current = location; }

void PlacesSidebar::apply_layout(Rect bounds, Context&)
{
    m_bounds = bounds;
    double y = bounds.top + 10;
    bool in_system = false;
    m_favourites_heading = Rect::from_xywh(bounds.left + 20, y, bounds.width() - 40, heading_height);
    y += heading_height;
    for (auto& row : m_rows) {
        if (row.system && !in_system) {
            in_system = true;
            y += 10;
            m_system_heading = Rect::from_xywh(bounds.left + 20, y, bounds.width() - 40, heading_height);
            y += heading_height;
        }
        row.rect = Rect::from_xywh(bounds.left + 10, y, bounds.width() - 20, row_height);
        y += row_height + 2;
    }
}

void PlacesSidebar::draw(cairo_t* cr, Context& ctx)
{
    auto const& theme = ctx.look();
    fill_rect(cr, m_bounds, theme.sidebar_background);
    auto& text = TextRenderer::shared();
    auto heading = TextStyle::themed(theme, theme.text_size_small);
    heading.color = theme.text_secondary;
    heading.weight = FontWeight::Semibold;
    text.draw_text(cr, i18n::tr("files-place-favourites"), m_favourites_heading, heading);
    if (!m_system_heading.is_empty())
        text.draw_text(cr, i18n::tr("files-place-system"), m_system_heading, heading);
    auto label = TextStyle::themed(theme, theme.text_size_body);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        auto const& row = m_rows[i];
        if (row.rect.top >= m_bounds.bottom)
            break;
        bool current = row.place.path == m_current;
        if (current)
            fill_rounded(cr, row.rect, 6, theme.selection);
        else if (m_hover == i)
            fill_rounded(cr, row.rect, 6, theme.hover);
        Color ink = current ? theme.accent : theme.text;
        draw_glyph(cr, row.place.glyph, Rect::from_xywh(row.rect.left + 10, row.rect.center().y - 8, 16, 16),
            current ? theme.accent : theme.text_secondary);
        auto s = label;
        s.color = ink;
        s.weight = current ? FontWeight::Semibold : FontWeight::Regular;
        text.draw_text(cr, row.place.label, { row.rect.left + 36, row.rect.top, row.rect.right - 8, row.rect.bottom }, s);
    }
}

std::optional<std::size_t> PlacesSidebar::row_at(Point point) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].rect.contains(point) && m_bounds.contains(point))
            return i;
    }
    return std::nullopt;
}

EventResult PlacesSidebar::handle_event(Event const& event, Context&)
{
    if (auto const* move = std::get_if<PointerMoveEvent>(&event)) {
        m_hover = row_at(move->position);
        return EventResult::Ignored;
    }
    auto const* button = std::get_if<PointerButtonEvent>(&event);
    if (!button || !button->pressed || button->button != PointerButton::Primary || !m_bounds.contains(button->position))
        return EventResult::Ignored;
    if (auto index = row_at(button->position))
        m_commands.push(command::OpenPlace { m_rows[*index].place.path });
    return EventResult::Handled;
}

CursorShape PlacesSidebar::cursor_shape(Point point) const
{
    return row_at(point) ? CursorShape::Pointer : CursorShape::Default;
}

AccessibilityNode PlacesSidebar::accessibility() const
{
    AccessibilityNode node;
    node.role = Role::Navigation;
    node.id = "files.places";
    node.label = i18n::tr("files-a11y-places");
    node.bounds = m_bounds;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        AccessibilityNode row;
        row.role = Role::ListItem;
        row.label = m_rows[i].place.label;
        row.description = i18n::tr(m_rows[i].system ? "files-a11y-system-location" : "files-a11y-favourite");
        row.bounds = m_rows[i].rect;
        row.selected = m_rows[i].place.path == m_current;
        row.position = static_cast<uint32_t>(i + 1);
        row.set_size = static_cast<uint32_t>(m_rows.size());
        node.children.push_back(std::move(row));
    }
    return node;
}

}
