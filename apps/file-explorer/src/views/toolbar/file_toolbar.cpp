/*
 * Builds the file view's toolbar: navigation buttons on the left, a path bar in the middle, and on
 * the right the view-mode toggle, the sort button, and either the view-options or the extract
 * button. The grid and archive flags, together with a compact mode chosen from the width, decide
 * which widgets appear. rebuild_lists recomputes the leading and trailing lists, and apply_layout
 * positions them. Buttons act by pushing commands, and menu buttons pass anchors taken from their
 * laid-out bounds. Events reach the path bar before any other child.
 */
#include "views/toolbar/file_toolbar.hpp"

#include "i18n/i18n.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/widgets/routing.hpp"

#include <algorithm>
#include <cmath>

namespace file_explorer::views {

using namespace platform::ui;

namespace {

constexpr double icon_width = 36;
constexpr double button_height = 32;
constexpr double labelled_width = 104;

// Creates a flat button with no visible label. Its translated message becomes the accessible name.
std::unique_ptr<Button> icon_button(std::string id, char const* message, Glyph glyph, std::function<void()> action)
{
    auto button = std::make_unique<Button>(std::move(id), "", glyph);
    button->with_style(ButtonStyle::Flat).with_accessible_name(i18n::tr(message)).on_action(std::move(action));
    return button;
}

// Width for one trailing widget. The toggle uses its natural width. Sort always gets at least 104
// pixels or its rounded-up label width. Extract gets that width only when not compact, and
// everything else gets 36.
double width_of(Widget* w, Theme const& theme, ViewModeToggle const* toggle, Button const* sort, Button const* extract,
    bool compact)
{
    if (w == toggle)
        return toggle->natural_width(theme);
    // Labelled buttons grow with their label: "Sortieren" and "Entpacken" stay whole.
    if (w == sort)
        return std::max(labelled_width, std::ceil(sort->natural_size(theme).width));
    if (w == extract && !compact)
        return std::max(labelled_width, std::ceil(extract->natural_size(theme).width));
    return icon_width;
}

}

FileToolbar::FileToolbar(command::CommandQueue& commands)
    : m_commands(commands)
{
    // Each button's action captures its command by value and pushes a copy on every press.
    auto push = [this](command::ExplorerCommand c) { return [this, c] { m_commands.push(c); }; };
    m_back = icon_button("files.back", "files-back", Glyph::Back, push(command::Run { "back" }));
    m_forward = icon_button("files.forward", "files-forward", Glyph::Forward, push(command::Run { "forward" }));
    m_up = icon_button("files.up", "files-up", Glyph::Up, push(command::Run { "up" }));
    m_view_mode = std::make_unique<ViewModeToggle>(commands);
    m_sort = std::make_unique<Button>("files.sort_menu", i18n::tr("files-sort-by"), Glyph::Sort);
    m_sort->with_style(ButtonStyle::Flat).on_action([this] { m_commands.push(command::ShowSortMenu { sort_menu_anchor() }); });
    m_view_options = icon_button("files.view_menu", "files-view-options", Glyph::Menu,
        [this] { m_commands.push(command::ShowViewMenu { view_menu_anchor() }); });
    m_extract = std::make_unique<Button>("files.archive.extract", i18n::tr("files-archive-extract"), Glyph::FileArchive);
    m_extract->with_style(ButtonStyle::Flat)
        .with_accessible_name(i18n::tr("files-archive-extract"))
        .on_action(push(command::Run { "extract-archive" }));
    m_path_bar = std::make_unique<PathBar>(commands);
    // rebuild_lists is also called explicitly, because set_flags rebuilds only when grid or
    // archive differs from the stored flags.
    set_flags({});
    rebuild_lists();
}

void FileToolbar::set_flags(ToolbarFlags flags)
{
    // Only grid and archive change which widgets are shown. The other flags just update enabled
    // states.
    bool const structure = flags.grid != m_flags.grid || flags.archive != m_flags.archive;
    m_flags = flags;
    m_back->set_enabled(flags.can_go_back);
    m_forward->set_enabled(flags.can_go_forward);
    m_up->set_enabled(flags.has_parent);
    m_view_mode->set_grid(flags.grid);
    if (structure) {
        rebuild_lists();
        m_structure_dirty = true;
    }
}

void FileToolbar::rebuild_lists()
{
    m_leading = { m_back.get() };
    // Compact mode drops the forward button, the view toggle and the sort button, and strips the
    // extract label.
    if (!m_compact)
        m_leading.push_back(m_forward.get());
    m_leading.push_back(m_up.get());
    m_trailing.clear();
    m_shows_toggle = !m_compact;
    if (m_shows_toggle)
        m_trailing.push_back(m_view_mode.get());
    if (m_flags.grid && !m_compact)
        m_trailing.push_back(m_sort.get());
    // In an archive the extract button takes the view-options slot, so only one of the two is ever
    // shown.
    if (m_flags.archive) {
        m_extract->set_label(m_compact ? "" : i18n::tr("files-archive-extract"));
        m_trailing.push_back(m_extract.get());
    } else {
        m_trailing.push_back(m_view_options.get());
    }
}

Button* FileToolbar::button(std::string_view id)
{
    // Searches only the visible lists, so a hidden button such as forward in compact mode is not
    // found.
    for (auto* list : { &m_leading, &m_trailing })
        for (auto* w : *list)
            if (auto* b = dynamic_cast<Button*>(w); b && b->id() == id)
                return b;
    return nullptr;
}

bool FileToolbar::select_segment(std::string_view control_id, std::size_t index)
{
    // Fails whenever the toggle is hidden, without asking the toggle.
    return m_shows_toggle && control_id == ViewModeToggle::control_id && m_view_mode->select(index);
}

Point FileToolbar::view_menu_anchor() const
{
    // Menus line up with the right edge of their button; in an archive the Extract button takes
    // the view-options button's place.
    auto const r = (m_flags.archive ? m_extract : m_view_options)->bounds();
    // The anchor is the button's bottom-right corner raised 2 pixels. It depends on the last
    // apply_layout.
    return { r.right, r.bottom - 2 };
}

Point FileToolbar::sort_menu_anchor() const
{
    auto const r = m_sort->bounds();
    return { r.right, r.bottom - 2 };
}

void FileToolbar::build_layout(Context& ctx)
{
    rebuild_lists();
    for (auto* child : children())
        child->build_layout(ctx);
}

void FileToolbar::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    // An absolute width, whatever the zoom or the text scale.
    bool const compact = bounds.width() < compact_below;
    if (compact != m_compact) {
        m_compact = compact;
        m_structure_dirty = true;
        rebuild_lists();
    }
    auto const& theme = ctx.look();
    // Buttons are vertically centred in the toolbar and rounded to whole pixels.
    double const y = std::round(bounds.top + (bounds.height() - button_height) / 2);
    double x = bounds.left + padding;
    for (auto* w : m_leading) {
        w->apply_layout(Rect::from_xywh(x, y, icon_width, button_height), ctx);
        x += icon_width + spacing;
    }
    double right = bounds.right - padding;
    // Trailing widgets are placed right to left, so the last one sits against the right padding.
    for (auto it = m_trailing.rbegin(); it != m_trailing.rend(); ++it) {
        double const w = width_of(*it, theme, m_view_mode.get(), m_sort.get(), m_extract.get(), m_compact);
        right -= w;
        (*it)->apply_layout(Rect::from_xywh(right, y, w, button_height), ctx);
        right -= spacing;
        // The view switch stands apart from the buttons beside it.
        if (*it == m_view_mode.get() || (it + 1 != m_trailing.rend() && *(it + 1) == m_view_mode.get()))
            right -= spacing;
    }
    double const left = x + spacing;
    // The path bar fills what is left between the two groups. When they overlap its width is
    // clamped to zero.
    m_path_bar->apply_layout({ left, y, std::max(left, right - spacing), y + button_height }, ctx);
}

void FileToolbar::draw(cairo_t* cr, Context& ctx)
{
    auto const& theme = ctx.look();
    fill_rect(cr, m_bounds, theme.toolbar_background);
    separator(cr, { m_bounds.left, m_bounds.bottom - 1 }, m_bounds.width(), Orientation::Horizontal, theme.separator);
    for (auto* child : children())
        child->draw(cr, ctx);
}

void FileToolbar::draw_overlay(cairo_t* cr, Context& ctx) { m_path_bar->draw_overlay(cr, ctx); }

EventResult FileToolbar::handle_event(Event const& event, Context& ctx)
{
    // The path bar first: while editing it owns the keys and its completion list lies over the rest.
    if (m_path_bar->handle_event(event, ctx) == EventResult::Handled)
        return EventResult::Handled;
    std::vector<Widget*> others = m_leading;
    others.insert(others.end(), m_trailing.begin(), m_trailing.end());
    return route_event(others, event, ctx);
}

std::vector<Widget*> FileToolbar::children()
{
    std::vector<Widget*> out = m_leading;
    out.push_back(m_path_bar.get());
    out.insert(out.end(), m_trailing.begin(), m_trailing.end());
    return out;
}

CursorShape FileToolbar::cursor_shape(Point point) const
{
    // children() is non-const, but it only builds a list here and changes nothing.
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
