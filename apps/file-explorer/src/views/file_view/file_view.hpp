// The folder's entries as a list of rows, drawn only where visible; presses become commands.
#pragma once

#include "command/explorer_command.hpp"
#include "model/file_entry.hpp"
#include "platform/ui/glyphs.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/scroll_content.hpp"
#include "platform/ui/widgets/selection_model.hpp"

#include <vector>

namespace file_explorer::views {

// The glyph that stands for an entry: a folder, or the kind of file its MIME type says.
platform::ui::Glyph glyph_for(model::FileEntry const& entry);

class FileView final : public platform::ui::Widget, public platform::ui::ScrollContent {
public:
    explicit FileView(command::CommandQueue& commands);

    void set_model(std::vector<model::FileEntry> const* entries, platform::ui::SelectionModel const* selection,
        int zoom_level);

    double row_height() const;
    // A row's rectangle in screen coordinates.
    platform::ui::Rect row_rect(std::size_t index) const;
    std::optional<std::size_t> index_at(platform::ui::Point point) const;
    // The visible part and the whole content, in screen coordinates, once laid out.
    std::optional<platform::ui::Rect> viewport_rect() const;
    std::optional<platform::ui::Rect> content_rect() const;

    platform::ui::Size content_size(double viewport_width) const override;
    void set_visible_clip(platform::ui::Rect clip) override { m_clip = clip; }
    void apply_layout(platform::ui::Rect bounds, platform::ui::Context& ctx) override;
    void draw(cairo_t* cr, platform::ui::Context& ctx) override;
    platform::ui::EventResult handle_event(platform::ui::Event const& event, platform::ui::Context& ctx) override;
    platform::ui::CursorShape cursor_shape(platform::ui::Point) const override;
    platform::ui::AccessibilityNode accessibility() const override;

private:
    void draw_row(cairo_t* cr, platform::ui::Context& ctx, std::size_t index);
    double scale() const;

    command::CommandQueue& m_commands;
    std::vector<model::FileEntry> const* m_entries = nullptr;
    platform::ui::SelectionModel const* m_selection = nullptr;
    int m_zoom = 0;
    bool m_laid_out = false;
    platform::ui::Rect m_clip;
    std::optional<std::size_t> m_hover;
};

}
