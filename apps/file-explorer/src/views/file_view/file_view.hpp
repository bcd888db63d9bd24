// The folder's entries as a list with a sticky header or as a grid of tiles, drawn only where
// visible; pointer and grid keys become explorer commands.
#pragma once

#include "command/explorer_command.hpp"
#include "model/file_entry.hpp"
#include "model/folder_listing.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/scroll_content.hpp"
#include "platform/ui/widgets/selection_model.hpp"
#include "views/file_view/file_glyphs.hpp"
#include "views/file_view/file_view_geometry.hpp"
#include "views/file_view/thumbnail_provider.hpp"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace file_explorer::views {

// A folder entry on screen, where a drag may drop.
struct FolderTarget {
    std::filesystem::path path;
    platform::ui::Rect rect;
};

// A named rectangle for the automation snapshot: "file_row:" and the entry's name.
struct NamedRegion {
    std::string name;
    platform::ui::Rect rect;
};

class FileView final : public platform::ui::Widget, public platform::ui::ScrollContent {
public:
    // More than this many pixels between press and pointer starts a drag.
    static constexpr double drag_distance = 6;

    explicit FileView(command::CommandQueue& commands);

    // The controller's state, set at every layout pass; the view reads it and never changes it (a
    // click is reported, and the controller selects). Both must outlive the view's use of them.
    void set_model(std::vector<model::FileEntry> const* entries, platform::ui::SelectionModel const* selection,
        int zoom_level);
    void set_grid_mode(bool grid);
    // The column shown as sorted; the type order has no column and shows no indicator.
    void set_sort(model::SortKey key, model::SortDirection direction);
    void set_renaming(std::optional<std::size_t> index);
    // A large folder's listing still arriving: `rows_pending` rows after the entries are shown as
    // empty placeholders (the scroll range is already the whole folder's), and while
    // `order_pending` the sorted column's header shows a spinner instead of its arrow.
    void set_listing_progress(std::size_t rows_pending, bool order_pending);
    // The folder a drag would drop into, outlined while the drag hovers it.
    void set_drop_target(std::optional<std::size_t> index) { m_drop_target = index; }
    // Normally taken from the theme at layout; for callers that lay out without a context.
    void set_text_scale(double text_scale);
    // Null draws icons and document cards only.
    void set_thumbnails(ThumbnailProvider* thumbnails) { m_thumbnails = thumbnails; }

    bool grid_mode() const { return m_grid; }
    double item_scale() const { return m_item_scale; }
    double text_scale() const { return m_text_scale; }
    std::size_t grid_columns() const { return m_grid_columns; }
    std::optional<std::size_t> hovered() const { return m_hovered; }
    platform::ui::SelectionModel const& selection() const;
    std::optional<std::size_t> renaming() const { return m_renaming; }

    // Geometry of the current layout, with the visible clip.
    FileViewGeometry geometry() const;
    // The entry's row (list) or cell (grid), in screen coordinates.
    platform::ui::Rect row_rect(std::size_t index) const;
    std::optional<std::size_t> index_at(platform::ui::Point point) const;
    IndexRange visible_range() const;
    // The visible part and the whole content, in screen coordinates, once laid out.
    std::optional<platform::ui::Rect> viewport_rect() const;
    std::optional<platform::ui::Rect> content_rect() const;

    // Published by the last draw: where the inline rename editor goes (none when the renamed entry
    // is off screen), and the folders on screen for drop targeting.
    std::optional<platform::ui::Rect> rename_editor_rect() const { return m_rename_editor; }
    std::span<FolderTarget const> folder_targets() const { return m_folder_targets; }
    std::vector<NamedRegion> named_regions() const;

    platform::ui::Size content_size(double viewport_width) const override;
    void set_visible_clip(platform::ui::Rect clip) override { m_clip = clip; }
    void build_layout(platform::ui::Context& ctx) override;
    void apply_layout(platform::ui::Rect bounds, platform::ui::Context& ctx) override;
    void draw(cairo_t* cr, platform::ui::Context& ctx) override;
    platform::ui::EventResult handle_event(platform::ui::Event const& event, platform::ui::Context& ctx) override;
    bool is_focusable() const override { return true; }
    platform::ui::CursorShape cursor_shape(platform::ui::Point) const override;
    platform::ui::AccessibilityNode accessibility() const override;
    bool needs_animation_frame(platform::ui::TimePoint) const override
    {
        return (m_thumbnails && m_thumbnails->busy()) || m_order_pending;
    }

private:
    struct DragCandidate {
        std::filesystem::path path;
        platform::ui::Point press;
        bool is_folder = false;
    };

    std::size_t count() const { return m_entries ? m_entries->size() : 0; }
    // The rows laid out: the entries and the placeholders of rows still arriving.
    std::size_t laid_out_count() const { return count() + m_rows_pending; }
    bool visible(platform::ui::Point point) const;
    platform::ui::EventResult pointer_moved(platform::ui::Point position);
    platform::ui::EventResult pressed(platform::ui::PointerButtonEvent const& button);
    platform::ui::EventResult key_pressed(platform::ui::KeyEvent const& key);

    // Painting (file_view_paint.cpp).
    void paint_list(cairo_t* cr, platform::ui::Context& ctx, FileViewGeometry const& g, IndexRange range);
    void paint_grid(cairo_t* cr, platform::ui::Context& ctx, FileViewGeometry const& g, IndexRange range);
    void paint_header(cairo_t* cr, platform::ui::Context& ctx, FileViewGeometry const& g);
    void paint_placeholders(cairo_t* cr, platform::ui::Context& ctx, FileViewGeometry const& g, IndexRange range);
    void paint_sort_spinner(cairo_t* cr, platform::ui::Context& ctx, platform::ui::Rect box);
    void paint_focus_ring(cairo_t* cr, platform::ui::Context& ctx, FileViewGeometry const& g);
    void paint_icon(cairo_t* cr, platform::ui::Context& ctx, model::FileEntry const& entry, platform::ui::Rect icon);

    command::CommandQueue& m_commands;
    platform::ui::SelectionModel const* m_selection = nullptr;
    std::optional<std::size_t> m_hovered;
    std::optional<std::size_t> m_renaming;
    std::optional<std::size_t> m_drop_target;
    std::optional<platform::ui::Rect> m_clip;
    std::vector<model::FileEntry> const* m_entries = nullptr;
    std::optional<DragCandidate> m_drag_candidate;
    double m_item_scale = 1;
    double m_text_scale = 1;
    // Room below the last row for the status pill, so scrolling to the end shows every row whole.
    double m_bottom_room = 0;
    std::size_t m_grid_columns = 1;
    platform::ui::Point m_pointer;
    std::optional<platform::ui::Rect> m_rename_editor;
    std::vector<FolderTarget> m_folder_targets;
    ThumbnailProvider* m_thumbnails = nullptr;
    bool m_grid = false;
    bool m_sort_descending = false;
    // 0 name, 1 size, 2 modified; none for orders without a column.
    std::optional<int> m_sort_column = 0;
    bool m_laid_out = false;
    std::size_t m_rows_pending = 0;
    bool m_order_pending = false;
};

}
