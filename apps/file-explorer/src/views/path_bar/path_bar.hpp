// The path bar: the current folder as breadcrumbs, turning into a location field with folder
// completion when clicked or asked for (Ctrl+L). Pushes OpenPlace and OpenTypedLocation.
#pragma once

#include "command/explorer_command.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/autocomplete.hpp"
#include "views/breadcrumb_bar/breadcrumbs.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace file_explorer::views {

class PathBar final : public platform::ui::Widget {
public:
    explicit PathBar(command::CommandQueue& commands);

    // Recomputes the crumbs unless the location is being edited.
    void set_location(std::filesystem::path const& folder, std::optional<std::filesystem::path> home,
        std::vector<std::filesystem::path> workspace_roots);

    // Shows the location field with the current folder's text selected (also Ctrl+L).
    void begin_edit();
    // Back to the crumbs without opening anything.
    void end_edit();
    bool is_editing() const { return m_editing; }
    // True once after editing began, so the root moves the keyboard focus here.
    bool take_focus_request() { return std::exchange(m_focus_request, false); }
    // Where the completion list may go (the window); unbounded when not set.
    void set_overlay_viewport(platform::ui::Rect viewport) { m_editor.set_viewport(viewport); }

    std::vector<CrumbSegment> const& segments() const { return m_segments; }
    CrumbLayout const& crumb_layout() const { return m_layout; }
    std::optional<std::size_t> hovered_item() const { return m_hover; }
    std::optional<std::size_t> focus_index() const { return m_focus; }
    platform::ui::Autocomplete& editor() { return m_editor; }

    // "open" on a crumb node ("files.crumb:<segment index>") opens that folder.
    bool perform_node_action(std::string_view node_id, std::string_view action);

    void build_layout(platform::ui::Context& ctx) override;
    void apply_layout(platform::ui::Rect bounds, platform::ui::Context& ctx) override;
    void draw(cairo_t* cr, platform::ui::Context& ctx) override;
    void draw_overlay(cairo_t* cr, platform::ui::Context& ctx) override;
    platform::ui::EventResult handle_event(platform::ui::Event const& event, platform::ui::Context& ctx) override;
    platform::ui::CursorShape cursor_shape(platform::ui::Point point) const override;
    bool is_focusable() const override { return true; }
    void set_focus(bool focused) override;
    platform::ui::AccessibilityNode accessibility() const override;
    bool wants_pointer_capture() const { return m_editing && m_editor.list_visible(); }

private:
    void recompute();
    void relayout();
    void submit(std::string_view text);
    std::optional<std::size_t> item_at(platform::ui::Point point) const;
    platform::ui::EventResult handle_crumb_event(platform::ui::Event const& event);
    platform::ui::EventResult finish_editor_event(platform::ui::EventResult result);

    command::CommandQueue& m_commands;
    platform::ui::Autocomplete m_editor;
    std::filesystem::path m_current;
    std::filesystem::path m_edit_base;
    std::optional<std::filesystem::path> m_home;
    std::vector<std::filesystem::path> m_roots;
    bool m_editing = false;
    bool m_focus_request = false;

    std::vector<CrumbSegment> m_segments;
    CrumbLayout m_layout;
    platform::ui::Glyph m_leading = platform::ui::Glyph::Home;
    std::optional<std::size_t> m_hover; // index into m_layout.items
    std::optional<std::size_t> m_focus; // segment index
    platform::ui::Point m_pointer { -1e9, -1e9 };
    double m_text_scale = 1;
    platform::ui::Theme const* m_theme = &platform::ui::Theme::standard();
};

}
