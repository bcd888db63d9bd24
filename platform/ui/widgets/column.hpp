// A vertical stack of children with spacing: each child fits its content, takes a fixed height or
// shares the height left over.
#pragma once

#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/scroll_content.hpp"

#include <memory>
#include <vector>

namespace platform::ui {

// How tall a child of a Column is.
struct Length {
    enum class Kind { Fit, Fixed, Flex };
    Kind kind = Kind::Fit;
    double value = 0;

    // The child's content_size for the column's width (a child without one gets no height).
    static Length fit() { return { Kind::Fit, 0 }; }
    static Length fixed(double pixels) { return { Kind::Fixed, pixels }; }
    // A share of the height the other children leave, in proportion to `weight`.
    static Length flex(double weight = 1) { return { Kind::Flex, weight }; }
};

class Column : public Widget, public ScrollContent {
public:
    Column() = default;
    explicit Column(double spacing, double padding = 0) : m_spacing(spacing), m_padding(padding) { }

    // Without a length: Fit for children that report a content size, Flex otherwise.
    Widget& push(std::unique_ptr<Widget> child);
    Widget& push(std::unique_ptr<Widget> child, Length length);
    void clear();
    std::size_t size() const { return m_items.size(); }

    void set_spacing(double spacing) { m_spacing = spacing; }
    void set_padding(double padding) { m_padding = padding; }

    void sync(Context& ctx) override;
    void build_layout(Context& ctx) override;
    void apply_layout(Rect bounds, Context& ctx) override;
    void draw(cairo_t* cr, Context& ctx) override;
    void draw_overlay(cairo_t* cr, Context& ctx) override;
    EventResult handle_event(Event const& event, Context& ctx) override;
    std::vector<Widget*> children() override;
    CursorShape cursor_shape(Point point) const override;
    AccessibilityNode accessibility() const override;
    bool needs_animation_frame(TimePoint now) const override;
    std::optional<TimePoint> next_wake_deadline() const override;
    bool take_structure_dirty() override;
    Size content_size(double viewport_width) const override;
    void set_visible_clip(Rect clip) override;

private:
    struct Item {
        std::unique_ptr<Widget> widget;
        Length length;
    };
    double fit_height(Item const& item, double width) const;
    std::vector<Widget*> child_list() const;

    std::vector<Item> m_items;
    double m_spacing = 0;
    double m_padding = 0;
    bool m_structure_dirty = false;
};

}
