/*
 * Checks that drawing a FileView publishes folder drop targets and the rename editor rectangle
 * only for entries painted inside both the visible clip and the cairo clip. Drawn builds a model,
 * sets the mode and the renaming index, lays the view out shifted up by the scroll amount, sets an
 * 800 × 600 clip and draws once. Each test then reads back what that single draw left on the view.
 */
#include "views/file_view/file_view.hpp"

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <memory>

using namespace file_explorer;
using namespace platform::ui;

namespace {

// Owns an 800 × 600 ARGB image surface and its context; the destructor releases the context before
// the surface it draws on.
struct Canvas {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
    cairo_t* cr = cairo_create(surface);
    ~Canvas()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

// Every third entry a folder; the list scrolled by `scroll` pixels inside an 800 × 600 clip.
struct Drawn {
    command::CommandQueue queue;
    std::vector<model::FileEntry> items;
    SelectionModel selection;
    // Members initialise in declaration order, so the queue exists before the view that is built
    // with it.
    views::FileView view { queue };
    Context ctx;
    Canvas canvas;

    // The model, mode and renaming index must be set before layout, and layout and clip before
    // draw, because draw publishes from the geometry laid out last.
    Drawn(std::size_t n, bool grid, double scroll, std::optional<std::size_t> renaming)
        : items(n)
        , selection(n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            items[i].name = "e" + std::to_string(i);
            items[i].path = std::filesystem::path("/f") / items[i].name;
            // Indices 0, 3, 6 and so on are folders, so a target's name tells whether it came from
            // a folder row.
            items[i].is_dir = i % 3 == 0;
        }
        view.set_model(&items, &selection, 0);
        view.set_grid_mode(grid);
        view.set_renaming(renaming);
        // The bounds take the full content height at width 800 with top −scroll, so scrolling
        // moves the whole list up rather than shrinking it.
        view.apply_layout(Rect::from_xywh(0, -scroll, 800, view.content_size(800).height), ctx);
        view.set_visible_clip({ 0, 0, 800, 600 });
        view.draw(canvas.cr, ctx);
    }
};

TEST(FileViewDraw, PublishesOnlyVisibleFolderTargets)
{
    // Rows 99 to 117 hold seven multiples of three, so at most eight targets leaves room for one
    // extra row.
    Drawn list(1000, false, 3400, std::nullopt); // rows 99 … 117 show
    ASSERT_FALSE(list.view.folder_targets().empty());
    for (auto const& target : list.view.folder_targets()) {
        EXPECT_LT(target.rect.top, 600);
        EXPECT_GT(target.rect.bottom, 0 - 34); // within one row above the clip
        auto const name = target.path.filename().string();
        // Strips the leading "e" and checks that the index is a multiple of three, i.e. a folder.
        EXPECT_EQ(std::stoul(name.substr(1)) % 3, 0u) << name;
    }
    EXPECT_LE(list.view.folder_targets().size(), 8u);

    Drawn grid(50, true, 0, std::nullopt);
    auto const targets = grid.view.folder_targets();
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.front().path, std::filesystem::path("/f/e0"));
    // In grid mode the target rectangle is the whole cell of entry 0, not a row.
    EXPECT_EQ(targets.front().rect, grid.view.geometry().cell_rect(0));
}

TEST(FileViewDraw, RenameEditorOnlyWhileTheEntryIsDrawn)
{
    Drawn shown(100, false, 0, 2);
    auto const editor = shown.view.rename_editor_rect();
    ASSERT_TRUE(editor.has_value());
    Rect const row = shown.view.row_rect(2);
    // In list mode the editor is inset 2 pixels top and bottom in its row and ends 4 pixels before
    // the name column's right edge.
    EXPECT_EQ(editor->top, row.top + 2);
    EXPECT_EQ(editor->bottom, row.bottom - 2);
    EXPECT_EQ(editor->right, shown.view.geometry().columns().name.right - 4);

    // Scrolled by 2000, row 2 lies far above the clip, so no editor rectangle is published for it.
    Drawn scrolled(100, false, 2000, 2);
    EXPECT_FALSE(scrolled.view.rename_editor_rect().has_value());

    Drawn grid(10, true, 0, 1);
    auto const cell = grid.view.geometry().cell_rect(1);
    ASSERT_TRUE(grid.view.rename_editor_rect().has_value());
    // In a grid the editor is inset 6 pixels from each side of the cell.
    EXPECT_EQ(grid.view.rename_editor_rect()->left, cell.left + 6);
    EXPECT_EQ(grid.view.rename_editor_rect()->right, cell.right - 6);
}

TEST(FileViewDraw, NothingOutsideTheDamagedArea)
{
    Drawn list(10, false, 0, 3);
    ASSERT_TRUE(list.view.rename_editor_rect().has_value());
    // A clip away from the view: the draw is skipped and publishes nothing.
    cairo_rectangle(list.canvas.cr, 0, 0, 10, 10);
    cairo_clip(list.canvas.cr);
    // Moves the view to 100, 100, clear of the 10 × 10 cairo clip; the rename rectangle and
    // targets present from the constructor's draw must be cleared by this skipped draw.
    list.view.apply_layout(Rect::from_xywh(100, 100, 600, 400), list.ctx);
    list.view.draw(list.canvas.cr, list.ctx);
    EXPECT_FALSE(list.view.rename_editor_rect().has_value());
    EXPECT_TRUE(list.view.folder_targets().empty());
}

}
