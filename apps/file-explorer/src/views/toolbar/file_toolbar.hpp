// The toolbar: back, forward and parent buttons, the path bar growing in the middle, then the view
// switch, the sort button and the view-options (or, in an archive, extract) button. Narrower than
// 760 pixels it turns compact: forward, the view switch and sort move into the view-options menu.
#pragma once

#include "command/explorer_command.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/button.hpp"
#include "views/path_bar/path_bar.hpp"
#include "views/toolbar/view_mode_toggle.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace file_explorer::views {

struct ToolbarFlags {
    bool can_go_back = false;
    bool can_go_forward = false;
    bool has_parent = false;
    bool grid = false;
    bool archive = false; // the location is a folder inside a browsed archive
};

class FileToolbar final : public platform::ui::Widget {
public:
    static constexpr double height = 52;
    static constexpr double compact_below = 760;
    static constexpr double padding = 8;
    static constexpr double spacing = 4;

    explicit FileToolbar(command::CommandQueue& commands);

    // Before each layout pass.
    void set_flags(ToolbarFlags flags);
    ToolbarFlags const& flags() const { return m_flags; }
    bool is_compact() const { return m_compact; }

    PathBar& path_bar() { return *m_path_bar; }
    PathBar const& path_bar() const { return *m_path_bar; }
    // The shown button with this control id ("files.back", …), or null.
    platform::ui::Button* button(std::string_view id);
    ViewModeToggle* view_mode_toggle() { return m_shows_toggle ? m_view_mode.get() : nullptr; }
    // Segmented-control selection by automation ("files.view-mode", index 0 list, 1 grid).
    bool select_segment(std::string_view control_id, std::size_t index);
    // Where the view-options and sort menus open: the bottom-right corner of their buttons, 2
    // pixels up; the menu's right edge lines up with it.
    platform::ui::Point view_menu_anchor() const;
    platform::ui::Point sort_menu_anchor() const;

    void build_layout(platform::ui::Context& ctx) override;
    void apply_layout(platform::ui::Rect bounds, platform::ui::Context& ctx) override;
    void draw(cairo_t* cr, platform::ui::Context& ctx) override;
    void draw_overlay(cairo_t* cr, platform::ui::Context& ctx) override;
    platform::ui::EventResult handle_event(platform::ui::Event const& event, platform::ui::Context& ctx) override;
    std::vector<platform::ui::Widget*> children() override;
    platform::ui::CursorShape cursor_shape(platform::ui::Point point) const override;
    platform::ui::AccessibilityNode accessibility() const override;
    bool take_structure_dirty() override { return std::exchange(m_structure_dirty, false); }

private:
    void rebuild_lists();

    command::CommandQueue& m_commands;
    std::unique_ptr<platform::ui::Button> m_back, m_forward, m_up, m_sort, m_view_options, m_extract;
    std::unique_ptr<ViewModeToggle> m_view_mode;
    std::unique_ptr<PathBar> m_path_bar;
    std::vector<platform::ui::Widget*> m_leading;
    std::vector<platform::ui::Widget*> m_trailing;
    bool m_shows_toggle = false;
    ToolbarFlags m_flags;
    bool m_compact = false;
    bool m_structure_dirty = false;
};

}
