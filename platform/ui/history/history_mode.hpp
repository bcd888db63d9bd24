// The history mode: a full-window screen over the application's window that lists the versions
// of the source's target, previews and compares one, and restores it (or undoes and redoes a
// restore) through the checked two-step protocol. Hosts draw it instead of their content while
// it is open and hand it every event, invocation and snapshot question first.
#pragma once

#include "platform/ui/history/history_contract.hpp"
#include "platform/ui/history/history_session.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widget.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class Scrollable;
}

namespace platform::ui::history {

class LinePane;
class TimelineList;

class HistoryMode final : public Widget {
public:
    static constexpr double header_height = 60;

    // The source stays the application's and must outlive the mode.
    explicit HistoryMode(HistorySource& source);
    ~HistoryMode() override;

    bool is_open() const { return m_session.is_open(); }
    // Opens on the source's current target, as its open request would.
    void open(std::optional<std::string> version_id = std::nullopt);
    void close();
    HistorySession const& session() const { return m_session; }

    // The mode's state for the automation snapshot.
    nlohmann::ordered_json automation_state() const;
    // Its controls as a resource while open; nothing while closed.
    std::vector<Resource> resources() const;
    // Addresses beginning "zarn.history." and the control ids of its buttons.
    InvokeAnswer invoke(std::string_view address, int kind, nlohmann::json const& payload, ActionArgs const& args);

    void sync(Context& ctx) override;
    void build_layout(Context& ctx) override;
    void apply_layout(Rect bounds, Context& ctx) override;
    void draw(cairo_t* cr, Context& ctx) override;
    EventResult handle_event(Event const& event, Context& ctx) override;
    std::vector<Widget*> children() override;
    CursorShape cursor_shape(Point point) const override;
    AccessibilityNode accessibility() const override;
    bool needs_animation_frame(TimePoint now) const override;
    std::optional<TimePoint> next_wake_deadline() const override;
    bool take_structure_dirty() override;

private:
    void refresh_views();
    void select(std::size_t index);
    void run(RestoreOperation operation);
    bool press(std::string_view control);
    bool handle_key(KeyEvent const& key);
    void draw_header(cairo_t* cr, Theme const& theme);
    void draw_preview_heading(cairo_t* cr, Theme const& theme);
    std::vector<Button*> buttons() const;
    static TextStyle banner_style(Theme const& theme);

    HistorySource& m_source;
    HistoryTexts m_texts;
    HistorySession m_session;
    std::unique_ptr<Button> m_back;
    std::unique_ptr<Button> m_compare;
    std::unique_ptr<Button> m_undo;
    std::unique_ptr<Button> m_redo;
    std::unique_ptr<Button> m_restore;
    TimelineList* m_timeline = nullptr;
    LinePane* m_pane = nullptr;
    std::unique_ptr<Scrollable> m_timeline_scroller;
    std::unique_ptr<Scrollable> m_pane_scroller;
    Rect m_header;
    Rect m_timeline_rect;
    Rect m_preview_rect;
    Rect m_heading_rect;
    double m_title_right = 0;
    double m_banner_height = 0;
    uint64_t m_shown_generation = 0;
    bool m_structure_dirty = false;
    bool m_scroll_to_selected = false;
};

}
