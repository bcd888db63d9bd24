/*
 * Lays out a vertical stack of owned child widgets and forwards each lifecycle call to them. push
 * stores a child with its Length and raises the structure flag that take_structure_dirty reports.
 * apply_layout first sums fit and fixed heights plus spacing, then splits whatever height is left
 * among flex children by weight. content_size runs the same sum for a scrolling parent, with flex
 * children adding nothing, and set_visible_clip hands each scrollable child the part of the clip
 * that overlaps it. Events, cursor shapes, animation frames and wake deadlines go through the
 * shared routing helpers over child_list.
 */
#include "platform/ui/widgets/column.hpp"

#include "platform/ui/widgets/routing.hpp"

#include <algorithm>

namespace platform::ui {

Widget& Column::push(std::unique_ptr<Widget> child)
{
    // A child that implements ScrollContent can report its own height, so it fits; any other child
    // would get zero height as Fit, so it flexes instead.
    bool const fits = dynamic_cast<ScrollContent const*>(child.get()) != nullptr;
    return push(std::move(child), fits ? Length::fit() : Length::flex());
}

Widget& Column::push(std::unique_ptr<Widget> child, Length length)
{
    m_items.push_back({ std::move(child), length });
    m_structure_dirty = true;
    return *m_items.back().widget;
}

void Column::clear()
{
    m_items.clear();
    m_structure_dirty = true;
}

std::vector<Widget*> Column::child_list() const
{
    std::vector<Widget*> out;
    out.reserve(m_items.size());
    for (auto const& item : m_items)
        out.push_back(item.widget.get());
    return out;
}

std::vector<Widget*> Column::children() { return child_list(); }

// The height a child claims before flex sharing: flex children claim nothing here and get their
// share in apply_layout, and negative fixed or content heights clamp to zero.
double Column::fit_height(Item const& item, double width) const
{
    switch (item.length.kind) {
    case Length::Kind::Fixed:
        return std::max(item.length.value, 0.0);
    case Length::Kind::Fit:
        if (auto const* content = dynamic_cast<ScrollContent const*>(item.widget.get()))
            return std::max(content->content_size(width).height, 0.0);
        return 0;
    case Length::Kind::Flex:
        return 0;
    }
    return 0;
}

void Column::sync(Context& ctx)
{
    for (auto& item : m_items)
        item.widget->sync(ctx);
}

void Column::build_layout(Context& ctx)
{
    for (auto& item : m_items)
        item.widget->build_layout(ctx);
}

void Column::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    Rect const inner = bounds.inset(m_padding);
    double const width = std::max(inner.width(), 0.0);
    // Spacing sits only between children, so three children with spacing 8 use 16.
    double used = m_items.empty() ? 0 : m_spacing * double(m_items.size() - 1);
    double weights = 0;
    for (auto const& item : m_items) {
        used += fit_height(item, width);
        if (item.length.kind == Length::Kind::Flex)
            weights += std::max(item.length.value, 0.0);
    }
    // Example: inner height 300 with 120 used, flex weights 1 and 2 get 60 and 120. When fit and
    // fixed children overflow, spare is zero, flex children collapse and later children run past
    // the bottom.
    double const spare = std::max(inner.height() - used, 0.0);
    double y = inner.top;
    for (auto& item : m_items) {
        double h = fit_height(item, width);
        // The weights check avoids dividing by zero when every flex weight is zero or negative;
        // those children keep height zero.
        if (item.length.kind == Length::Kind::Flex && weights > 0)
            h = spare * std::max(item.length.value, 0.0) / weights;
        item.widget->apply_layout({ inner.left, y, inner.left + width, y + h }, ctx);
        y += h + m_spacing;
    }
}

void Column::draw(cairo_t* cr, Context& ctx)
{
    // Only children whose bounds meet the current cairo clip are drawn; draw_overlay applies no
    // such test.
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    Rect const clip { x1, y1, x2, y2 };
    for (auto& item : m_items)
        if (item.widget->bounds().intersects(clip))
            item.widget->draw(cr, ctx);
}

void Column::draw_overlay(cairo_t* cr, Context& ctx)
{
    for (auto& item : m_items)
        item.widget->draw_overlay(cr, ctx);
}

EventResult Column::handle_event(Event const& event, Context& ctx)
{
    auto list = child_list();
    return route_event(list, event, ctx);
}

CursorShape Column::cursor_shape(Point point) const
{
    auto list = child_list();
    return cursor_shape_at(list, point);
}

AccessibilityNode Column::accessibility() const
{
    AccessibilityNode node;
    node.role = Role::Group;
    node.bounds = m_bounds;
    return node;
}

bool Column::needs_animation_frame(TimePoint now) const
{
    auto list = child_list();
    return any_needs_animation_frame(list, now);
}

std::optional<TimePoint> Column::next_wake_deadline() const
{
    auto list = child_list();
    return earliest_deadline(list);
}

bool Column::take_structure_dirty()
{
    auto list = child_list();
    bool const children_dirty = take_children_structure_dirty(list);
    // The children's flags are taken before the own flag is read, so one call clears both levels
    // even when this column is itself dirty.
    return std::exchange(m_structure_dirty, false) || children_dirty;
}

Size Column::content_size(double viewport_width) const
{
    // Width excludes padding on both sides; the reported width is at least the viewport width and
    // grows when a child reports wider content.
    double const width = std::max(viewport_width - 2 * m_padding, 0.0);
    double height = 2 * m_padding + (m_items.empty() ? 0 : m_spacing * double(m_items.size() - 1));
    double widest = 0;
    for (auto const& item : m_items) {
        height += fit_height(item, width);
        if (auto const* content = dynamic_cast<ScrollContent const*>(item.widget.get()))
            widest = std::max(widest, content->content_size(width).width);
    }
    return { std::max(viewport_width, widest + 2 * m_padding), height };
}

void Column::set_visible_clip(Rect clip)
{
    // Each scrollable child gets the clip cut down to its own bounds.
    for (auto const& item : m_items)
        if (auto* content = dynamic_cast<ScrollContent*>(item.widget.get()))
            content->set_visible_clip(clip.intersected(item.widget->bounds()));
}

}
