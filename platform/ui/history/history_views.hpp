// The two scrolled lists of the history mode: the timeline of versions and the lines of the
// preview or compare. Both draw only the rows in view, so long histories and texts stay cheap.
#pragma once

#include "platform/ui/history/history_session.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/scroll_content.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui::history {

class TimelineList : public Widget, public ScrollContent {
public:
    static constexpr double row_height = 58;

    TimelineList(std::function<void(std::size_t)> on_select, std::function<void()> on_more);

    // `rows` stays owned by the session; `more_label` is the row that reads older versions.
    void set_rows(std::vector<TimelineRow> const* rows, std::optional<std::size_t> selected, bool has_more,
        std::string more_label, std::string current_label, std::string a11y_label);
    // Rows [first, last) in view; the mode reads older pages when the end comes into view.
    std::pair<std::size_t, std::size_t> visible_range() const;
    std::size_t row_count() const { return m_rows ? m_rows->size() : 0; }
    // A row's rectangle in this widget's (laid-out) coordinates.
    Rect row_rect(std::size_t index) const;

    Size content_size(double viewport_width) const override;
    void set_visible_clip(Rect clip) override { m_clip = clip; }
    void draw(cairo_t* cr, Context& ctx) override;
    EventResult handle_event(Event const& event, Context& ctx) override;
    CursorShape cursor_shape(Point point) const override;
    AccessibilityNode accessibility() const override;

private:
    void draw_row(cairo_t* cr, std::size_t index, Theme const& theme);
    std::optional<std::size_t> row_at(Point point) const;

    std::function<void(std::size_t)> m_on_select;
    std::function<void()> m_on_more;
    std::vector<TimelineRow> const* m_rows = nullptr;
    std::optional<std::size_t> m_selected;
    bool m_has_more = false;
    std::string m_more_label;
    std::string m_current_label;
    std::string m_a11y_label;
    Rect m_clip;
    std::optional<std::size_t> m_hovered;
};

// Lines of text, one per row, each possibly marked as removed or added.
class LinePane : public Widget, public ScrollContent {
public:
    static constexpr double line_height = 20;
    static constexpr double padding = 12;

    void set_lines(std::vector<DiffLine> lines, bool marked);
    std::vector<DiffLine> const& lines() const { return m_lines; }

    Size content_size(double viewport_width) const override;
    void set_visible_clip(Rect clip) override { m_clip = clip; }
    void draw(cairo_t* cr, Context& ctx) override;
    AccessibilityNode accessibility() const override;

private:
    std::vector<DiffLine> m_lines;
    // Marks (+, −) and tints are drawn only for a compare.
    bool m_marked = false;
    Rect m_clip;
};

}
