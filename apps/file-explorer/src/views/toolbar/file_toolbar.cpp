#include "views/toolbar/file_toolbar.hpp"

#include "i18n/i18n.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/widgets/routing.hpp"

namespace file_explorer::views {

using namespace platform::ui;

namespace {

std::unique_ptr<Button> icon_button(std::string id, char const* message, Glyph glyph, std::function<void()> action)
{
    auto button = std::make_unique<Button>(std::move(id), "", glyph);
    button->with_style(ButtonStyle::Flat).with_accessible_name(i18n::tr(message)).on_action(std::move(action));
    return button;
}

}

FileToolbar::FileToolbar(command::CommandQueue& commands)
    : m_commands(commands)
{
    auto push = [this](command::ExplorerCommand c) { return [this, c] { m_commands.push(c); }; };
    m_back = icon_button("files.toolbar.back", "files-back", Glyph::Back, push(command::GoBack {}));
    m_forward = icon_button("files.toolbar.forward", "files-forward", Glyph::Forward, push(command::GoForward {}));
    m_up = icon_button("files.toolbar.up", "files-up", Glyph::Up, push(command::GoUp {}));
    m_refresh = std::make_unique<Button>("files.toolbar.refresh", "", Glyph::Refresh);
    m_refresh->with_style(ButtonStyle::Flat).with_accessible_name("Refresh folder").on_action(push(command::Refresh {}));
    m_view = icon_button("files.toolbar.view", "files-view-grid", Glyph::GridView,
        [this] { m_commands.push(command::SetViewMode { !m_flags.grid }); });
    m_path_bar = std::make_unique<PathBar>(commands);
    set_flags({});
}

void FileToolbar::set_flags(ToolbarFlags flags)
{
    m_flags = flags;
    m_back->set_enabled(flags.can_go_back);
    m_forward->set_enabled(flags.can_go_forward);
    m_up->set_enabled(flags.has_parent);
    // The switch shows the view it turns on.
    m_view->set_glyph(flags.grid ? Glyph::ListView : Glyph::GridView);
    m_view->with_accessible_name(i18n::tr(flags.grid ? "files-view-list" : "files-view-grid"));
}

Button* FileToolbar::button(std::string_view id)
{
    for (auto* b : { m_back.get(), m_forward.get(), m_up.get(), m_refresh.get(), m_view.get() }) {
        if (b->accessibility().id == id)
            return b;
    }
    return nullptr;
}

void FileToolbar::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    double const size = 34;
    double const gap = 4;
    double y = bounds.top + (bounds.height() - size) / 2;
    double x = bounds.left + 10;
    for (auto* b : { m_back.get(), m_forward.get(), m_up.get() }) {
        b->apply_layout(Rect::from_xywh(x, y, size, size), ctx);
        x += size + gap;
    }
    double right = bounds.right - 10;
    for (auto* b : { m_view.get(), m_refresh.get() }) {
        right -= size;
        b->apply_layout(Rect::from_xywh(right, y, size, size), ctx);
        right -= gap;
    }
    m_path_bar->apply_layout({ x + 8, y, right - 8, y + size }, ctx);
}

void FileToolbar::draw(cairo_t* cr, Context& ctx)
{
    auto const& theme = ctx.look();
    fill_rect(cr, m_bounds, theme.toolbar_background);
    separator(cr, { m_bounds.left, m_bounds.bottom - 1 }, m_bounds.width(), Orientation::Horizontal, theme.separator);
    for (auto* child : children())
        child->draw(cr, ctx);
}

EventResult FileToolbar::handle_event(Event const& event, Context& ctx)
{
    auto kids = children();
    return route_event(kids, event, ctx);
}

std::vector<Widget*> FileToolbar::children()
{
    return { m_back.get(), m_forward.get(), m_up.get(), m_path_bar.get(), m_refresh.get(), m_view.get() };
}

CursorShape FileToolbar::cursor_shape(Point point) const
{
    auto kids = const_cast<FileToolbar*>(this)->children();
    return cursor_shape_at(kids, point);
}

AccessibilityNode FileToolbar::accessibility() const
{
    AccessibilityNode node;
    node.role = Role::Toolbar;
    node.id = "files.toolbar";
    node.label = i18n::tr("files-app-title");
    node.bounds = m_bounds;
    return node;
}

}
