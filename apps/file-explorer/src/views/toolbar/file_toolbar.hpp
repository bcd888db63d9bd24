// The toolbar: back, forward and parent buttons, the path bar, refresh and the view switch.
#pragma once

#include "command/explorer_command.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/button.hpp"
#include "views/path_bar/path_bar.hpp"

#include <memory>

namespace file_explorer::views {

struct ToolbarFlags {
    bool can_go_back = false;
    bool can_go_forward = false;
    bool has_parent = false;
    bool grid = false;
    bool archive = false;
};

class FileToolbar final : public platform::ui::Widget {
public:
    static constexpr double height = 52;

    explicit FileToolbar(command::CommandQueue& commands);

    void set_flags(ToolbarFlags flags);
    PathBar& path_bar() { return *m_path_bar; }
    platform::ui::Button* button(std::string_view id);

    void apply_layout(platform::ui::Rect bounds, platform::ui::Context& ctx) override;
    void draw(cairo_t* cr, platform::ui::Context& ctx) override;
    platform::ui::EventResult handle_event(platform::ui::Event const& event, platform::ui::Context& ctx) override;
    std::vector<platform::ui::Widget*> children() override;
    platform::ui::CursorShape cursor_shape(platform::ui::Point point) const override;
    platform::ui::AccessibilityNode accessibility() const override;

private:
    command::CommandQueue& m_commands;
    std::unique_ptr<platform::ui::Button> m_back, m_forward, m_up, m_refresh, m_view;
    std::unique_ptr<PathBar> m_path_bar;
    ToolbarFlags m_flags;
};

}
