// The window's frame: a sidebar on the left, a header row and the content on the right. Below a
// narrow width the sidebar folds away and `snap` slides it in over the content.
#pragma once

#include "platform/ui/widget.hpp"

#include <memory>

namespace platform::ui {

class NavShell : public Widget {
public:
    static constexpr double sidebar_width = 220;
    // Narrower windows fold the sidebar away.
    static constexpr double breakpoint = 640;
    static constexpr double header_height = 48;

    void set_sidebar(std::unique_ptr<Widget> sidebar);
    void set_content(std::unique_ptr<Widget> content);
    // The toolbar row above the content; none by default.
    void set_header(std::unique_ptr<Widget> header, double height = header_height);

    Widget* sidebar() const { return m_sidebar.get(); }
    Widget* content() const { return m_content.get(); }
    Widget* header() const { return m_header.get(); }

    // Shows the sidebar: over the content while the shell is narrow; docked shells show it anyway.
    void snap();
    void unsnap();
    bool is_narrow() const { return m_narrow; }
    // True while a narrow shell shows the sidebar over the content.
    bool sidebar_overlaid() const { return m_narrow && m_snapped; }

    // The content area, below the header and right of a docked sidebar.
    Rect overview_content_rect() const { return m_content_rect; }
    Rect header_rect() const { return m_header_rect; }
    // Where the sidebar is (sliding in from the left edge when overlaid); empty when folded away.
    Rect sidebar_rect() const;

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

private:
    // How far the overlaid sidebar has slid in (0 hidden … 1 shown).
    double reveal(TimePoint now) const;
    std::vector<Widget*> visible_children() const;
    void layout_sidebar(Context& ctx);

    std::unique_ptr<Widget> m_sidebar;
    std::unique_ptr<Widget> m_content;
    std::unique_ptr<Widget> m_header;
    double m_header_height = header_height;
    bool m_narrow = false;
    bool m_snapped = false;
    bool m_structure_dirty = false;
    bool m_reduced_motion = false;
    TimePoint m_snap_changed_at {};
    bool m_animating = false;
    TimePoint m_last_now {};
    Rect m_content_rect;
    Rect m_header_rect;
    Rect m_sidebar_rect;
};

}
