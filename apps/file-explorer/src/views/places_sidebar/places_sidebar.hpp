// The places sidebar: the user's favourites (reorderable by dragging) above the system places, and
// below them the remote file accounts. It only pushes commands; the favourites list itself belongs
// to the explorer.
#pragma once

#include "command/explorer_command.hpp"
#include "favorites/place.hpp"
#include "platform/ui/glyphs.hpp"
#include "platform/ui/widget.hpp"
#include "views/places_sidebar/remote_places.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace file_explorer::views {

// Rows and section headers from the bounds and the text scale; a row index runs over the
// favourites, then the system places, then the remote accounts (whose rows hold two lines).
struct SidebarGeometry {
    platform::ui::Rect bounds;
    double text_scale = 1;
    std::size_t favourites = 0;
    std::size_t system = 0;
    std::size_t remote = 0;

    static constexpr double margin = 12;
    static constexpr double header = 26;
    static constexpr double row = 34;
    static constexpr double remote_row = 44;

    double header_height() const { return header * text_scale; }
    double row_height() const { return row * text_scale; }
    double remote_row_height() const { return remote_row * text_scale; }
    double favourites_header_top() const { return bounds.top + margin; }
    double first_favourite_top() const { return bounds.top + margin + header_height(); }
    double system_header_top() const;
    // Only meaningful when there are remote accounts.
    double remote_header_top() const;
    // Row i of the whole list: its full band, before the 2-pixel inset used for drawing.
    platform::ui::Rect row_rect(std::size_t index) const;
    std::optional<std::size_t> hit(platform::ui::Point point) const;
    std::size_t places() const { return favourites + system; }
    std::size_t count() const { return favourites + system + remote; }
};

// Where a favourite dragged from `source` lands for this pointer height.
std::size_t reorder_target(SidebarGeometry const& geometry, std::size_t source, double pointer_y, double grab_offset);

platform::ui::Glyph place_glyph_icon(favorites::PlaceGlyph glyph);

class PlacesSidebar final : public platform::ui::Widget {
public:
    // Movement (logical pixels) that turns a press on a favourite into a reorder drag.
    static constexpr double drag_threshold = 5;

    explicit PlacesSidebar(command::CommandQueue& commands);

    void set_places(std::vector<favorites::PlaceRecord> favourites, std::vector<favorites::PlaceRecord> system);
    void set_current(std::filesystem::path const& location);
    void set_remote_places(std::vector<RemotePlace> remote);

    std::vector<favorites::PlaceRecord> const& favourites() const { return m_favourites; }
    std::vector<favorites::PlaceRecord> const& system_places() const { return m_system; }
    std::vector<RemotePlace> const& remote_places() const { return m_remote; }
    SidebarGeometry geometry() const;
    std::optional<std::size_t> focus_index() const { return m_focus; }
    std::optional<std::size_t> hovered() const { return m_hover; }
    bool is_reordering() const { return m_drag && m_drag->dragging; }
    // Source and target of the reorder drag under way.
    std::optional<std::pair<std::size_t, std::size_t>> reorder() const;
    // While a press or reorder drag lasts the sidebar wants every pointer event.
    bool wants_pointer_capture() const { return m_drag.has_value(); }

    // The area that takes a folder dropped from the file view (it becomes a favourite).
    bool accepts_drop_at(platform::ui::Point point) const { return m_bounds.contains(point); }
    // Shows that a folder dragged over the sidebar would be added.
    void set_drop_highlight(bool on) { m_drop_highlight = on; }

    // True once after a press asked for the keyboard focus (the root moves it here).
    bool take_focus_request() { return std::exchange(m_focus_request, false); }

    // Accessibility actions: "open" on the focused place, "menu" on a focused favourite; with a
    // node id ("files.place:…", "files.remote-account:…") the action applies to that row. False
    // when nothing applies.
    bool perform_action(std::string_view action);
    bool perform_node_action(std::string_view node_id, std::string_view action);

    void build_layout(platform::ui::Context& ctx) override;
    void apply_layout(platform::ui::Rect bounds, platform::ui::Context& ctx) override;
    void draw(cairo_t* cr, platform::ui::Context& ctx) override;
    platform::ui::EventResult handle_event(platform::ui::Event const& event, platform::ui::Context& ctx) override;
    platform::ui::CursorShape cursor_shape(platform::ui::Point point) const override;
    bool is_focusable() const override { return true; }
    void set_focus(bool focused) override;
    platform::ui::AccessibilityNode accessibility() const override;

private:
    struct Drag {
        std::size_t source = 0;
        std::size_t target = 0;
        double grab_offset = 0;
        platform::ui::Point press;
        platform::ui::Point position;
        bool dragging = false;
    };

    favorites::PlaceRecord const* place(std::size_t index) const;
    RemotePlace const* remote_place(std::size_t index) const;
    std::size_t row_count() const { return m_favourites.size() + m_system.size() + m_remote.size(); }
    void draw_remote_group(cairo_t* cr, platform::ui::Context& ctx, SidebarGeometry const& g);
    bool is_current(std::size_t index) const;
    void open(std::size_t index);
    void draw_row(cairo_t* cr, platform::ui::Context& ctx, std::size_t index, platform::ui::Rect band, bool card);
    platform::ui::EventResult handle_key(platform::ui::KeyEvent const& key);

    command::CommandQueue& m_commands;
    std::vector<favorites::PlaceRecord> m_favourites;
    std::vector<favorites::PlaceRecord> m_system;
    std::vector<RemotePlace> m_remote;
    std::filesystem::path m_current;
    double m_text_scale = 1;
    platform::ui::Point m_pointer { -1e9, -1e9 };
    std::optional<std::size_t> m_hover;
    std::optional<std::size_t> m_focus;
    std::optional<Drag> m_drag;
    bool m_drop_highlight = false;
    bool m_focus_request = false;
};

}
