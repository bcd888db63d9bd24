#include "views/path_bar/path_bar.hpp"

#include "files_app/content_pages.hpp"
#include "i18n/i18n.hpp"
#include "platform/ui/glyphs.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"

#include <cmath>

namespace file_explorer::views {

using namespace platform::ui;

namespace {

constexpr double crumb_padding = 10;
constexpr double chevron_width = 14;

}

PathBar::PathBar(command::CommandQueue& commands)
    : m_commands(commands)
{
}

void PathBar::set_location(std::filesystem::path const& location, std::filesystem::path const& home)
{
    if (location == m_location && !m_crumbs.empty())
        return;
    m_location = location;
    m_crumbs.clear();
    m_hover.reset();
    // Below the home folder the crumbs start at home; elsewhere at the root.
    std::filesystem::path prefix;
    auto relative = location.lexically_relative(home);
    bool under_home = !home.empty() && home != "/" && !relative.empty() && *relative.begin() != "..";
    if (under_home) {
        m_crumbs.push_back({ i18n::tr("files-place-home"), home, {}, true });
        prefix = home;
        if (relative == ".")
            return;
    } else {
        m_crumbs.push_back({ "/", "/", {}, false });
        prefix = "/";
        relative = location.lexically_relative("/");
    }
    for (auto const& part : relative) {
        if (part.empty() || part == ".")
            continue;
        prefix /= part;
        m_crumbs.push_back({ files_app::display_path(part), prefix, {}, false });
    }
}

void PathBar::measure(Context& ctx)
{
    auto style = TextStyle::themed(ctx.look(), ctx.look().text_size_body);
    auto& text = TextRenderer::shared();
    double x = m_bounds.left + 4;
    for (std::size_t i = 0; i < m_crumbs.size(); ++i) {
        auto& crumb = m_crumbs[i];
        // The last crumb is drawn bold; measure it that way so it is not cut short.
        auto s = style;
        s.weight = i + 1 == m_crumbs.size() ? FontWeight::Semibold : FontWeight::Regular;
        double w = std::ceil(text.measure(crumb.label, s, 220).width) + 2 + crumb_padding * 2 + (crumb.home ? 20 : 0);
        crumb.rect = { x, m_bounds.top + 3, x + w, m_bounds.bottom - 3 };
        x += w + chevron_width;
    }
    // Elide leading crumbs (never the last one) until the rest fits.
    m_first_shown = 0;
    double overflow = x - chevron_width - (m_bounds.right - 4);
    while (overflow > 0 && m_first_shown + 1 < m_crumbs.size()) {
        overflow -= m_crumbs[m_first_shown].rect.width() + chevron_width;
        ++m_first_shown;
    }
    if (m_first_shown > 0) {
        double shift = m_crumbs[m_first_shown].rect.left - (m_bounds.left + 4 + 24);
        for (auto& crumb : m_crumbs)
            crumb.rect = crumb.rect.translated(-shift, 0);
    }
}

void PathBar::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    measure(ctx);
}

void PathBar::draw(cairo_t* cr, Context& ctx)
{
    auto const& theme = ctx.look();
    fill_rounded(cr, m_bounds, theme.panel_radius, theme.content_background);
    stroke_rounded(cr, m_bounds, theme.panel_radius, theme.border, 1.0);
    cairo_save(cr);
    rounded_rect(cr, m_bounds.inset(1), theme.panel_radius);
    cairo_clip(cr);
    auto& text = TextRenderer::shared();
    auto style = TextStyle::themed(theme, theme.text_size_body);
    style.align = TextAlign::Center;
    if (m_first_shown > 0) {
        auto more = style;
        more.color = theme.text_secondary;
        text.draw_text(cr, "…", Rect::from_xywh(m_bounds.left + 4, m_bounds.top, 22, m_bounds.height()), more);
    }
    for (std::size_t i = m_first_shown; i < m_crumbs.size(); ++i) {
        auto const& crumb = m_crumbs[i];
        bool last = i + 1 == m_crumbs.size();
        if (m_hover == i && !last)
            fill_rounded(cr, crumb.rect, 6, theme.hover);
        auto s = style;
        s.color = last ? theme.text : theme.text_secondary;
        s.weight = last ? FontWeight::Semibold : FontWeight::Regular;
        Rect label = crumb.rect;
        if (crumb.home) {
            draw_glyph(cr, Glyph::Home, Rect::from_xywh(label.left + 8, label.center().y - 8, 16, 16), s.color);
            label.left += 20;
        }
        text.draw_text(cr, crumb.label, label.inset(crumb_padding, 0), s);
        if (!last)
            draw_glyph(cr, Glyph::ChevronRight,
                Rect::from_xywh(crumb.rect.right + 1, crumb.rect.center().y - 6, 12, 12), theme.text_disabled);
    }
    cairo_restore(cr);
}

EventResult PathBar::handle_event(Event const& event, Context&)
{
    auto hit = [&](Point p) -> std::optional<std::size_t> {
        for (std::size_t i = m_first_shown; i < m_crumbs.size(); ++i) {
            if (m_crumbs[i].rect.contains(p))
                return i;
        }
        return std::nullopt;
    };
    if (auto const* move = std::get_if<PointerMoveEvent>(&event)) {
        m_hover = hit(move->position);
        return EventResult::Ignored;
    }
    auto const* button = std::get_if<PointerButtonEvent>(&event);
    if (!button || !button->pressed || button->button != PointerButton::Primary || !m_bounds.contains(button->position))
        return EventResult::Ignored;
    if (auto index = hit(button->position); index && *index + 1 < m_crumbs.size())
        m_commands.push(command::OpenPlace { m_crumbs[*index].path });
    return EventResult::Handled;
}

CursorShape PathBar::cursor_shape(Point point) const
{
    for (std::size_t i = m_first_shown; i + 1 < m_crumbs.size(); ++i) {
        if (m_crumbs[i].rect.contains(point))
            return CursorShape::Pointer;
    }
    return CursorShape::Default;
}

AccessibilityNode PathBar::accessibility() const
{
    AccessibilityNode node;
    node.role = Role::Navigation;
    node.id = "files.path_bar";
    node.label = i18n::tr("files-a11y-breadcrumbs");
    node.value = files_app::display_path(m_location);
    node.bounds = m_bounds;
    for (std::size_t i = 0; i < m_crumbs.size(); ++i) {
        AccessibilityNode crumb;
        crumb.role = Role::Button;
        crumb.label = m_crumbs[i].label;
        crumb.bounds = i >= m_first_shown ? m_crumbs[i].rect : Rect {};
        crumb.position = static_cast<uint32_t>(i + 1);
        crumb.set_size = static_cast<uint32_t>(m_crumbs.size());
        node.children.push_back(std::move(crumb));
    }
    return node;
}

}
