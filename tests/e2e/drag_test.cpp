// Dragging rows with the pointer: onto folder rows, onto the parent-folder button, the 6-pixel
// threshold, and releases over the dragged items themselves.
#include "e2e/input_fixture.hpp"

namespace files_e2e {
namespace {

using Drag = InputE2E;

// Presses at `from`, moves in steps through `via`, releases at the last point of `via`.
void drag(FilesProcess& files, std::pair<double, double> from, std::vector<std::pair<double, double>> const& via)
{
    auto input = [&](char const* type, std::pair<double, double> at) {
        json event { { "type", type }, { "x", at.first }, { "y", at.second } };
        if (std::string(type) != "pointer_move")
            event["button"] = "primary";
        files.result({ { "op", "input" }, { "event", event } });
    };
    input("pointer_move", from);
    input("pointer_down", from);
    for (auto const& p : via)
        input("pointer_move", p);
    input("pointer_up", via.back());
}

TEST_F(Drag, FileDroppedOnAFolderRowMovesIntoIt)
{
    auto folder = sandbox.folder("work");
    sandbox.folder("work/docs");
    sandbox.file("work/a.txt", "a");
    auto& files = start_ready({ folder.string() });

    auto from = row_centre(files, "a.txt");
    auto onto = row_centre(files, "docs");
    drag(files, from, { { from.first + 10, from.second }, onto });
    EXPECT_EQ(names_in(folder), std::vector<std::string> { "docs" });
    EXPECT_EQ(names_in(folder / "docs"), std::vector<std::string> { "a.txt" });
    EXPECT_EQ(status_text(files), "Moved 1 item to “docs”");
    EXPECT_EQ(files.snapshot()["entry_count"], 1);
}

TEST_F(Drag, DropOnTheParentButtonMovesIntoTheParent)
{
    auto folder = sandbox.folder("work/inner");
    sandbox.file("work/inner/a.txt", "a");
    auto& files = start_ready({ folder.string() });

    auto from = row_centre(files, "a.txt");
    auto up = node_centre(files, "files.up");
    drag(files, from, { { from.first, from.second + 20 }, up });
    EXPECT_EQ(names_in(folder), std::vector<std::string> {});
    EXPECT_EQ(names_in(folder.parent_path()), (std::vector<std::string> { "a.txt", "inner" }));
    EXPECT_EQ(status_text(files), "Moved 1 item to “work”");
    EXPECT_EQ(directory(files), folder.string());
}

// A file row lies just below a folder row: a short move from the top edge of the file row ends
// over the folder, so only a drag moves the file.
TEST_F(Drag, SixPixelsIsAClickSevenIsADrag)
{
    struct Case {
        double distance;
        bool moved;
    };
    for (auto c : { Case { 6, false }, Case { 7, true } }) {
        SCOPED_TRACE(c.distance);
        Sandbox box;
        auto folder = box.folder("work");
        box.folder("work/docs");
        box.file("work/a.txt", "a");
        FilesProcess files(box, { .args = { folder.string() } });
        files.wait_ready();

        auto bounds = row_bounds(files, "a.txt");
        double const x = (bounds[0].get<double>() + bounds[2].get<double>()) / 2;
        double const top = bounds[1].get<double>() + 1;
        drag(files, { x, top }, { { x, top - c.distance } });
        EXPECT_EQ(fs::exists(folder / "docs" / "a.txt"), c.moved);
        EXPECT_EQ(fs::exists(folder / "a.txt"), !c.moved);
        if (!c.moved) {
            EXPECT_EQ(files.snapshot()["selected_names"], json::array({ "a.txt" }));
        }
        EXPECT_EQ(exit_problems(files.finish()), "");
    }
}

TEST_F(Drag, PressInASelectionCollapsesItButDragsTheWholeSelection)
{
    auto folder = sandbox.folder("work");
    sandbox.folder("work/dest");
    sandbox.folder("work/docs");
    sandbox.file("work/a.txt", "a");
    sandbox.file("work/b.txt", "b");
    auto& files = start_ready({ folder.string() });

    // docs, a.txt and b.txt selected; a plain press on a.txt keeps only a.txt selected.
    click_row(files, "docs");
    auto [bx, by] = row_centre(files, "b.txt");
    press(files, bx, by, "primary", { "shift" });
    ASSERT_EQ(files.snapshot()["selected_names"], json::array({ "docs", "a.txt", "b.txt" }));
    auto from = row_centre(files, "a.txt");
    press(files, from.first, from.second);
    EXPECT_EQ(files.snapshot()["selected_names"], json::array({ "a.txt" }));

    // Re-select and drag from a.txt onto dest: all three move.
    click_row(files, "docs");
    press(files, bx, by, "primary", { "shift" });
    auto onto = row_centre(files, "dest");
    drag(files, from, { { from.first, from.second - 20 }, onto });
    EXPECT_EQ(names_in(folder), std::vector<std::string> { "dest" });
    EXPECT_EQ(names_in(folder / "dest"), (std::vector<std::string> { "a.txt", "b.txt", "docs" }));
    EXPECT_EQ(status_text(files), "Moved 3 items to “dest”");
}

TEST_F(Drag, ReleaseOverADraggedFolderMovesNothing)
{
    auto folder = sandbox.folder("work");
    sandbox.folder("work/docs");
    sandbox.folder("work/music");
    auto& files = start_ready({ folder.string() });

    // Selected by keys: a press on docs right after a click on it would be a double click.
    files.key("ArrowDown");
    files.key("ArrowDown", { "shift" });
    auto music = row_centre(files, "music");
    ASSERT_EQ(files.snapshot()["selected_names"], json::array({ "docs", "music" }));
    auto from = row_centre(files, "docs");
    drag(files, from, { { from.first + 30, from.second }, music });
    EXPECT_EQ(names_in(folder), (std::vector<std::string> { "docs", "music" }));
    EXPECT_EQ(names_in(folder / "music"), std::vector<std::string> {});
    EXPECT_EQ(names_in(folder / "docs"), std::vector<std::string> {});

    // The folder itself as its own target is no drop either.
    files.key("Escape");
    from = row_centre(files, "docs");
    drag(files, from, { { from.first + 30, from.second }, { from.first + 60, from.second } });
    EXPECT_EQ(names_in(folder / "docs"), std::vector<std::string> {});
    EXPECT_EQ(names_in(folder), (std::vector<std::string> { "docs", "music" }));
    EXPECT_EQ(directory(files), folder.string());
}

}
}
