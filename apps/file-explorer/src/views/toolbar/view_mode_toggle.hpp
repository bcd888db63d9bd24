// A two-segment switch between the list and the grid view; pressing a segment runs "list" or "grid".
#pragma once

#include "command/explorer_command.hpp"
#include "platform/ui/widget.hpp"

#include <array>
#include <optional>
#include <string>

namespace file_explorer::views {

class ViewModeToggle final : public platform::ui::Widget {
public:
    static constexpr char const* control_id = "files.view-mode";
    static constexpr double height = 32;

    explicit ViewModeToggle(command::CommandQueue& commands);

    void set_grid(bool grid) { m_grid = grid; }
    bool grid() const { return m_grid; }
    // Selects a segment (0 list, 1 grid) as a press would; false for another index.
    bool select(std::size_t index);
    double natural_width(platform::ui::Theme const& theme) const;
    platform::ui::Rect segment_rect(std::size_t index) const;

    void apply_layout(platform::ui::Rect bounds, platform::ui::Context& ctx) override;
    void draw(cairo_t* cr, platform::ui::Context& ctx) override;
    platform::ui::EventResult handle_event(platform::ui::Event const& event, platform::ui::Context& ctx) override;
    platform::ui::CursorShape cursor_shape(platform::ui::Point point) const override;
    bool is_focusable() const override { return true; }
    platform::ui::AccessibilityNode accessibility() const override;

private:
    std::optional<std::size_t> segment_at(platform::ui::Point point) const;

    command::CommandQueue& m_commands;
    bool m_grid = false;
    std::optional<std::size_t> m_hover;
    std::optional<std::size_t> m_pressed;
    std::size_t m_key_focus = 0;
    double m_split = 0;
};

}
