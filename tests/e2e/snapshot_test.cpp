// The snapshot as an automation driver reads it: order after sorting, the selection made with
// keys and clicks, the view mode and the item size, and the rectangles of the laid-out view.
#include "e2e/e2e_fixture.hpp"

#include <fstream>

namespace files_e2e {
namespace {

TEST_F(E2E, SnapshotFollowsSortingSelectionAndView)
{
    auto start = sandbox.folder("start");
    sandbox.folder("start/zeta");
    sandbox.file("start/small.txt", "1");
    sandbox.file("start/big.txt", std::string(5000, 'b'));
    sandbox.file("start/medium.txt", std::string(300, 'm'));
    auto& files = start_ready({ start.string() });

    auto by_name = files.snapshot();
    EXPECT_EQ(by_name["order_hash"],
        order_hash({ { "zeta", true }, { "big.txt", false }, { "medium.txt", false }, { "small.txt", false } }));
    ASSERT_TRUE(by_name["viewport_rect"].is_array());
    ASSERT_TRUE(by_name["content_rect"].is_array());
    auto const& root = by_name["root_rect"];
    EXPECT_EQ(root, json({ 0.0, 0.0, 1280.0, 800.0 }));
    // The viewport lies inside the window, right of the sidebar and below the toolbar.
    auto const& viewport = by_name["viewport_rect"];
    EXPECT_GT(viewport[0].get<double>(), 0);
    EXPECT_GT(viewport[1].get<double>(), 0);
    EXPECT_LE(viewport[2].get<double>(), 1280);
    EXPECT_LE(viewport[3].get<double>(), 800);

    files.invoke("files.folder-command", 2, "sort-size");
    files.invoke("files.folder-command", 2, "sort-descending");
    auto by_size = files.snapshot();
    EXPECT_EQ(by_size["sort_by"], "Size");
    EXPECT_EQ(by_size["sort_order"], "Descending");
    // Folders stay first in both directions.
    EXPECT_EQ(by_size["order_hash"],
        order_hash({ { "zeta", true }, { "big.txt", false }, { "medium.txt", false }, { "small.txt", false } }));
    files.invoke("files.folder-command", 2, "sort-ascending");
    EXPECT_EQ(files.snapshot()["order_hash"],
        order_hash({ { "zeta", true }, { "small.txt", false }, { "medium.txt", false }, { "big.txt", false } }));

    // Down, then Shift+Down twice: three rows selected, the cursor on the last.
    files.key("ArrowDown");
    files.key("ArrowDown", { "shift" });
    files.key("ArrowDown", { "shift" });
    auto selected = files.snapshot();
    EXPECT_EQ(selected["selected_indices"], json({ 0, 1, 2 }));
    EXPECT_EQ(selected["selected_names"], json({ "zeta", "small.txt", "medium.txt" }));
    EXPECT_EQ(selected["primary_index"], 2);
    files.key("Escape");
    auto cleared = files.snapshot();
    EXPECT_EQ(cleared["selected_indices"], json::array());
    EXPECT_TRUE(cleared["primary_index"].is_null());

    files.invoke("files.folder-command", 2, "grid");
    files.result({ { "op", "frame" } });
    auto grid = files.snapshot();
    EXPECT_EQ(grid["view_mode"], "Grid");
    EXPECT_EQ(grid["ready"], true);
    // The pointer the program last saw is reported back.
    files.result({ { "op", "input" }, { "event", { { "type", "pointer_move" }, { "x", 600 }, { "y", 400 } } } });
    EXPECT_EQ(files.snapshot()["last_cursor"], json({ 600.0, 400.0 }));
}

TEST_F(E2E, PrimaryScrollChangesTheItemSizeOneStepAtATime)
{
    auto start = sandbox.folder("start");
    sandbox.file("start/a.txt", "a");
    auto& files = start_ready({ start.string() });
    auto scroll = [&](double dy) {
        files.result({ { "op", "input" },
            { "event", { { "type", "scroll" }, { "dy", dy }, { "unit", "pixels" }, { "x", 600 }, { "y", 400 }, { "mods", { "ctrl" } } } } });
    };
    for (int i = 0; i < 8; ++i)
        scroll(40);
    // Growing stopped at the largest size and was written to the configuration folder.
    auto zoom = sandbox.config() / "zarn-files" / "zoom";
    std::ifstream in(zoom);
    std::string level;
    in >> level;
    EXPECT_EQ(level, "6");
    scroll(-40);
    std::ifstream again(zoom);
    again >> level;
    EXPECT_EQ(level, "5");
}

}
}
