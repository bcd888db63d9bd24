// A vertical scroller around one child: wheel and keyboard scrolling, clamping, a thin overlay
// scrollbar, and an offset that can be kept across rebuilds and runs.
#pragma once

#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/scroll_content.hpp"

#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

// Where scroll offsets are kept by key; the application connects it to its persisted state.
class OffsetStore {
public:
    virtual ~OffsetStore() = default;
    virtual std::optional<double> load(std::string const& key) = 0;
    virtual void store(std::string const& key, double offset) = 0;
};

class Scrollable : public Widget {
public:
    // Home and End scroll to the ends unless the owner moves a cursor with them instead.
    void set_home_end_keys(bool on) { m_home_end_keys = on; }
    // Pixels scrolled by one wheel line. A positive ScrollEvent dy moves toward the end of the
    // content (the view scrolls down); primary + wheel is left to the child (zoom).
    static constexpr double line_height = 40;

    Scrollable() = default;
    explicit Scrollable(std::unique_ptr<Widget> child) { with_child(std::move(child)); }

    Scrollable& with_child(std::unique_ptr<Widget> child);
    // Reads the offset under `key` at the first layout and writes it back whenever it changes;
    // without a store, the one set with set_default_offset_store is used.
    Scrollable& with_persisted_offset(std::string key, OffsetStore* store = nullptr);
    static void set_default_offset_store(OffsetStore* store);

    Widget* child() const { return m_child.get(); }

    double offset() const { return m_offset; }
    double max_offset() const;
    // Sets the offset, clamped to the content.
    void set_offset(double offset);
    void scroll_by(double pixels) { set_offset(m_offset + pixels); }
    // The visible part of the content, in content coordinates (the content's top-left is 0, 0).
    Rect viewport() const;
    // Scrolls the least amount that brings the rectangle (content coordinates) into view; a
    // rectangle taller than the viewport shows its top.
    void scroll_to_visible(Rect content_rect);
    // Converts a rectangle in the laid-out child's coordinates (screen) to content coordinates.
    Rect to_content(Rect laid_out) const;
    Size content_size() const { return m_content; }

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

    // Scrollbar geometry in screen coordinates (empty when nothing scrolls), for drawing and tests.
    Rect scrollbar_track() const;
    Rect scrollbar_thumb() const;
    // How opaque the overlay scrollbar is at `now` (0 when hidden).
    double scrollbar_alpha(TimePoint now) const;

private:
    void measure_content();
    void layout_child(Context& ctx);
    void ensure_child_layout(Context& ctx);
    void persist();
    void reveal_scrollbar(TimePoint now);
    EventResult handle_scrollbar(Event const& event, Context& ctx);

    std::unique_ptr<Widget> m_child;
    std::string m_key;
    OffsetStore* m_store = nullptr;
    bool m_loaded = false;
    // A restored offset the content was too short for yet (still loading); kept until it fits
    // or the user scrolls.
    std::optional<double> m_restore;
    double m_offset = 0;
    // The offset the child was last laid out for.
    double m_laid_out_offset = 0;
    Size m_content;
    bool m_reduced_motion = false;
    bool m_structure_dirty = false;

    // Scrollbar state: shown after scrolling or while the pointer is over the scroller.
    TimePoint m_scrollbar_shown_at {};
    bool m_has_shown_scrollbar = false;
    bool m_pointer_inside = false;
    bool m_pointer_on_bar = false;
    std::optional<double> m_drag_grab; // pointer y minus thumb top while the thumb is dragged
    bool m_home_end_keys = true;
};

}
