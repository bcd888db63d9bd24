// The places sidebar: the user's folders and the system places; pressing one opens it.
#pragma once

#include "command/explorer_command.hpp"
#include "platform/ui/glyphs.hpp"
#include "platform/ui/widget.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace file_explorer::views {

struct Place {
    std::string label;
    std::filesystem::path path;
    bool fixed = false;
    platform::ui::Glyph glyph = platform::ui::Glyph::Home;
};

class PlacesSidebar final : public platform::ui::Widget {
public:
    explicit PlacesSidebar(command::CommandQueue& commands);

    void set_places(std::vector<Place> favourites, std::vector<Place> system);
    void set_current(std::filesystem::path const& location);

    void apply_layout(platform::ui::Rect bounds, platform::ui::Context& ctx) override;
    void draw(cairo_t* cr, platform::ui::Context& ctx) override;
    platform::ui::EventResult handle_event(platform::ui::Event const& event, platform::ui::Context& ctx) override;
    platform::ui::CursorShape cursor_shape(platform::ui::Point point) const override;
    platform::ui::AccessibilityNode accessibility() const override;

private:
    struct Row {
        Place place;
        platform::ui::Rect rect;
        bool system = false;
    };
    std::optional<std::size_t> row_at(platform::ui::Point point) const;

    command::CommandQueue& m_commands;
    std::vector<Row> m_rows;
    std::filesystem::path m_current;
    std::optional<std::size_t> m_hover;
    platform::ui::Rect m_system_heading;
    platform::ui::Rect m_favourites_heading;
};

}
