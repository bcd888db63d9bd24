// The path bar: the current location as breadcrumbs; pressing a crumb opens that folder.
#pragma once

#include "command/explorer_command.hpp"
#include "platform/ui/widget.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace file_explorer::views {

class PathBar final : public platform::ui::Widget {
public:
    explicit PathBar(command::CommandQueue& commands);

    void set_location(std::filesystem::path const& location, std::filesystem::path const& home);

    void apply_layout(platform::ui::Rect bounds, platform::ui::Context& ctx) override;
    void draw(cairo_t* cr, platform::ui::Context& ctx) override;
    platform::ui::EventResult handle_event(platform::ui::Event const& event, platform::ui::Context& ctx) override;
    platform::ui::CursorShape cursor_shape(platform::ui::Point point) const override;
    platform::ui::AccessibilityNode accessibility() const override;

private:
    struct Crumb {
        std::string label;
        std::filesystem::path path;
        platform::ui::Rect rect;
        bool home = false;
    };
    void measure(platform::ui::Context& ctx);

    command::CommandQueue& m_commands;
    std::filesystem::path m_location;
    std::vector<Crumb> m_crumbs;
    // Crumbs before this index are elided to fit.
    std::size_t m_first_shown = 0;
    std::optional<std::size_t> m_hover;
};

}
