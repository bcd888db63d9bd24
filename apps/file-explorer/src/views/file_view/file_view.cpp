/*
 * Turns FileView's pointer and key input into explorer commands and answers its layout,
 * hit-testing and accessibility queries. The view only reads the controller's entries and
 * selection through pointers: clicks, keys and drags are pushed to the command queue, and the
 * controller replies with a new model through set_model. Every geometric answer comes from
 * geometry(), rebuilt on demand from the bounds and scales stored at layout and from the laid-out
 * count, which includes placeholder rows. A plain primary press records a drag candidate that
 * becomes BeginDrag once the pointer moves far enough.
 */
#include "views/file_view/file_view.hpp"

#include "i18n/i18n.hpp"
#include "platform/ui/widgets/status_bubble.hpp"
#include "views/file_view/entry_badge.hpp"

#include <algorithm>
#include <cmath>

namespace file_explorer::views {

using namespace platform::ui;

FileView::FileView(command::CommandQueue& commands)
    : m_commands(commands)
{
}

void FileView::set_model(std::vector<model::FileEntry> const* entries, SelectionModel const* selection, int zoom_level)
{
    // A new vector or a changed size ends any pending drag candidate; the same vector with the
    // same size keeps it across layout passes.
    if (entries != m_entries || count() != (entries ? entries->size() : 0))
        m_drag_candidate.reset();
    m_entries = entries;
    m_selection = selection;
    m_item_scale = FileViewGeometry::item_scale_for(zoom_level);
    // Hover and rename indices past the new end are cleared so they never point outside the
    // entries.
    if (m_hovered && *m_hovered >= count())
        m_hovered.reset();
    if (m_renaming && *m_renaming >= count())
        m_renaming.reset();
}

SelectionModel const& FileView::selection() const
{
    // Without a model the view answers with a shared empty selection, so callers always get a
    // reference.
    static SelectionModel const none;
    return m_selection ? *m_selection : none;
}

void FileView::set_grid_mode(bool grid)
{
    // The same index means a different place in the list and in the grid, so switching modes drops
    // the hover.
    if (grid != m_grid)
        m_hovered.reset();
    m_grid = grid;
}

void FileView::set_sort(model::SortKey key, model::SortDirection direction)
{
    switch (key) {
    case model::SortKey::Name: m_sort_column = 0; break;
    case model::SortKey::Size: m_sort_column = 1; break;
    case model::SortKey::Modified: m_sort_column = 2; break;
    case model::SortKey::Type: m_sort_column.reset(); break;
    }
    m_sort_descending = direction == model::SortDirection::Descending;
}

void FileView::set_renaming(std::optional<std::size_t> index) { m_renaming = index; }

void FileView::set_listing_progress(std::size_t rows_pending, bool order_pending)
{
    m_rows_pending = rows_pending;
    m_order_pending = order_pending;
}

void FileView::set_text_scale(double text_scale) { m_text_scale = FileViewGeometry::clamp_text_scale(text_scale); }

FileViewGeometry FileView::geometry() const
{
    // Placeholders of pending rows are counted here, so they get rectangles even though index_at
    // rejects them.
    FileViewGeometry g(m_bounds, m_item_scale, m_text_scale, laid_out_count(), m_grid);
    g.set_visible_clip(m_clip);
    return g;
}

Rect FileView::row_rect(std::size_t index) const { return geometry().item_rect(index); }

std::optional<std::size_t> FileView::index_at(Point point) const
{
    if (!visible(point))
        return std::nullopt;
    auto const index = geometry().hit_test(point);
    // A placeholder of a row still arriving is no entry yet.
    if (index && *index >= count())
        return std::nullopt;
    return index;
}

IndexRange FileView::visible_range() const { return geometry().visible_range(); }

std::optional<Rect> FileView::viewport_rect() const
{
    if (!m_laid_out)
        return std::nullopt;
    return m_clip ? m_clip->intersected(m_bounds) : m_bounds;
}

std::optional<Rect> FileView::content_rect() const
{
    if (!m_laid_out)
        return std::nullopt;
    return m_bounds;
}

std::vector<NamedRegion> FileView::named_regions() const
{
    std::vector<NamedRegion> regions;
    auto const g = geometry();
    regions.reserve(count());
    for (std::size_t i = 0; i < count(); ++i)
        regions.push_back({ "file_row:" + (*m_entries)[i].name, g.item_rect(i) });
    return regions;
}

Size FileView::content_size(double viewport_width) const
{
    double const width = m_laid_out ? m_bounds.width() : viewport_width;
    // A non-finite viewport width falls back to the laid-out width.
    double const w = std::isfinite(viewport_width) ? viewport_width : width;
    // The bottom room is added only when there are rows, so an empty folder gets no extra scroll.
    double const room = laid_out_count() > 0 ? m_bottom_room : 0;
    return { w, FileViewGeometry::content_height(w, m_item_scale, m_text_scale, laid_out_count(), m_grid) + room };
}

void FileView::build_layout(Context& ctx)
{
    set_text_scale(ctx.look().text_scale);
    m_bottom_room = StatusBubble::bottom_room(ctx.look());
}

void FileView::apply_layout(Rect bounds, Context& ctx)
{
    set_text_scale(ctx.look().text_scale);
    m_bounds = bounds;
    m_laid_out = true;
    if (m_grid)
        m_grid_columns = FileViewGeometry::grid_metrics(bounds.width(), m_item_scale, m_text_scale).columns;
}

bool FileView::visible(Point point) const { return !m_clip || m_clip->contains(point); }

EventResult FileView::handle_event(Event const& event, Context&)
{
    if (auto const* move = std::get_if<PointerMoveEvent>(&event))
        return pointer_moved(move->position);
    if (auto const* button = std::get_if<PointerButtonEvent>(&event)) {
        // Releases are never handled. A primary release only ends the drag candidate, so a press
        // and release without movement never starts a drag.
        if (!button->pressed) {
            if (button->button == PointerButton::Primary)
                m_drag_candidate.reset();
            return EventResult::Ignored;
        }
        return pressed(*button);
    }
    if (auto const* key = std::get_if<KeyEvent>(&event); key && key->pressed)
        return key_pressed(*key);
    return EventResult::Ignored;
}

EventResult FileView::pointer_moved(Point position)
{
    m_pointer = position;
    // Moves reach every widget, also over the toolbar where hidden rows lie: only what shows is hovered.
    m_hovered = index_at(position);
    if (m_drag_candidate) {
        double const dx = position.x - m_drag_candidate->press.x;
        double const dy = position.y - m_drag_candidate->press.y;
        // A press at (10, 10) and a pointer at (14, 15) are about 6.4 pixels apart, which is
        // beyond 6, so the drag begins.
        if (std::hypot(dx, dy) > drag_distance) {
            // The candidate is moved out and cleared before the push, so one press yields at most
            // one BeginDrag.
            auto candidate = std::move(*m_drag_candidate);
            m_drag_candidate.reset();
            m_commands.push(command::BeginDrag { std::move(candidate.path), candidate.press, candidate.is_folder });
            return EventResult::Handled;
        }
    }
    return EventResult::Ignored;
}

EventResult FileView::pressed(PointerButtonEvent const& button)
{
    m_pointer = button.position;
    // Presses outside the bounds or outside the visible clip are left to other widgets.
    if (!m_bounds.contains(button.position) || !visible(button.position))
        return EventResult::Ignored;
    auto const g = geometry();
    if (button.button == PointerButton::Secondary) {
        // A secondary press on empty space still opens a menu, with no index; only a press on an
        // item takes focus.
        auto const index = index_at(m_pointer);
        if (index)
            set_focus(true);
        m_commands.push(command::OpenContextMenu { index });
        return EventResult::Handled;
    }
    if (button.button != PointerButton::Primary)
        return EventResult::Ignored;
    // In list mode, a press on the header sorts by the column under it and never reaches item
    // selection, even when it lands between columns.
    if (!m_grid && g.in_header(m_pointer)) {
        if (auto column = g.column_at(m_pointer.x))
            m_commands.push(command::SortByColumn { static_cast<int>(*column) });
        return EventResult::Handled;
    }
    auto const index = index_at(m_pointer);
    if (!index) {
        m_commands.push(command::ClickEmpty {});
        return EventResult::Handled;
    }
    // Toggle and range clicks only change the selection; only a plain click can start a drag or
    // send PressItem.
    bool const toggle = has_primary(button.mods);
    bool const range = (button.mods & ModShift) != 0;
    set_focus(true);
    m_commands.push(command::ClickItem { *index, toggle, range });
    if (!toggle && !range) {
        auto const& entry = (*m_entries)[*index];
        std::filesystem::path path(entry.path);
        m_drag_candidate = DragCandidate { path, m_pointer, entry.is_dir };
        m_commands.push(command::PressItem { std::move(path), m_pointer, entry.is_dir });
    }
    return EventResult::Handled;
}

EventResult FileView::key_pressed(KeyEvent const& key)
{
    std::size_t const n = count();
    if (!m_grid || !has_focus() || n == 0)
        return EventResult::Ignored;
    std::size_t const columns = std::max<std::size_t>(m_grid_columns, 1);
    // With no primary selection the move starts from 0, and a stale one is clamped to the last
    // entry.
    std::size_t const c = std::min(selection().primary().value_or(0), n - 1);
    std::size_t target = 0;
    // Moves clamp instead of wrapping: with 10 entries in 4 columns, Down from 7 goes to 9 and Up
    // from 2 goes to 0.
    if (key.key == "ArrowDown")
        target = std::min(c + columns, n - 1);
    else if (key.key == "ArrowUp")
        target = c < columns ? 0 : c - columns;
    else if (key.key == "ArrowRight")
        target = std::min(c + 1, n - 1);
    else if (key.key == "ArrowLeft")
        target = c == 0 ? 0 : c - 1;
    else
        return EventResult::Ignored;
    m_commands.push(command::FocusItem { target, (key.mods & ModShift) != 0 });
    return EventResult::Handled;
}

CursorShape FileView::cursor_shape(Point) const { return CursorShape::Default; }

AccessibilityNode FileView::accessibility() const
{
    AccessibilityNode node;
    node.role = m_grid ? Role::Grid : Role::List;
    node.id = "file_view";
    node.label = i18n::tr("files-a11y-list");
    node.bounds = m_clip ? m_bounds.intersected(*m_clip) : m_bounds;
    node.focused = has_focus();
    std::size_t const n = count();
    // The list's value and position describe the primary entry only when it lies within the
    // entries; positions are 1-based.
    if (auto cursor = selection().primary(); cursor && *cursor < n) {
        node.value = (*m_entries)[*cursor].name;
        node.position = static_cast<uint32_t>(*cursor + 1);
        node.set_size = static_cast<uint32_t>(n);
    }
    auto const g = geometry();
    node.children.reserve(n);
    // Children cover the real entries only, not placeholder rows.
    for (std::size_t i = 0; i < n; ++i) {
        auto const& entry = (*m_entries)[i];
        AccessibilityNode item;
        item.role = m_grid ? Role::GridCell : Role::ListItem;
        item.id = "file_row:" + entry.name;
        item.label = accessible_label(entry);
        // The name is in the id; assistive tools that read values hear it as well.
        item.value = entry.name;
        item.bounds = g.item_rect(i);
        item.selected = selection().is_selected(i);
        // An item is reported as focused only while the view itself has focus.
        item.focused = has_focus() && selection().primary() == i;
        item.position = static_cast<uint32_t>(i + 1);
        item.set_size = static_cast<uint32_t>(n);
        node.children.push_back(std::move(item));
    }
    return node;
}

}
