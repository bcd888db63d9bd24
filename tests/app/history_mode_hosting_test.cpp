// The explorer hosting the history mode: while open it has the window to itself (drawing, input,
// accessibility, controls), and Escape gives the window back.
#include "files_app/file_explorer_widget.hpp"
#include "platform/ui/automation/automation_ops.hpp"
#include "platform/ui/history/history_mode.hpp"
#include "platform/ui/offscreen_renderer.hpp"
#include "support/temp_dir.hpp"
#include "tests/ui_history/fake_transport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace file_explorer;
using namespace platform::ui;

namespace {

// Depth-first; returns true at the first node that matches.
bool has_node(AccessibilityNode const& node, std::function<bool(AccessibilityNode const&)> const& wanted)
{
    if (wanted(node))
        return true;
    for (auto const& child : node.children)
        if (has_node(child, wanted))
            return true;
    return false;
}

// find_resource searches the resource tree, children included, by id.
bool has_resource(std::vector<Resource> const& tree, std::string_view id) { return find_resource(tree, id) != nullptr; }

}

TEST(HistoryModeHosting, CoversTheWindowUntilEscape)
{
    // Empties the workspace roots so that only the temporary home is in play.
    setenv("ZARN_WORKSPACE_ROOTS", "", 1);
    files_test::TempDir home;
    for (auto name : { "a", "b", "c" })
        home.mkdir(name);
    files_app::FileExplorerWidget w(std::nullopt, home.path());
    OffscreenRenderer renderer({ 900, 600 });
    renderer.render_resilient(w);
    // File rows are the nodes whose id starts with "file_row:"; they are present before history
    // opens.
    auto is_row = [](AccessibilityNode const& n) { return n.id.starts_with("file_row:"); };
    ASSERT_TRUE(has_node(accessibility_tree(w), is_row));

    // The snapshot check below expects three versions from this fake transport.
    auto transport = std::make_shared<history_test::FakeTransport>(3);
    auto& source = w.controller().history_source();
    // Targets folder a; open() then puts the mode over the window.
    source.set_target({ "t", (home.path() / "a").native(), "record", transport });
    source.open();
    renderer.render_resilient(w);
    auto snapshot = *w.automation_snapshot();
    ASSERT_EQ(snapshot["history_mode"]["open"], true);
    EXPECT_EQ(snapshot["history_mode"]["versions"].size(), 3u);
    // While the mode is open the file rows leave the accessibility tree, and the history resource
    // and its controls appear.
    EXPECT_FALSE(has_node(accessibility_tree(w), is_row));
    EXPECT_TRUE(has_resource(w.resources(), "zarn.history"));
    EXPECT_TRUE(w.lookup_resource("zarn.history.restore-button").has_value());

    // Keys and invocations reach the mode, not the file view beneath it.
    Context& ctx = renderer.context();
    // ArrowDown moves the history selection to 1, and the file view's selection stays empty.
    w.handle_event(KeyEvent { "ArrowDown", ModNone, true, false }, ctx);
    snapshot = *w.automation_snapshot();
    EXPECT_EQ(snapshot["history_mode"]["selected_index"], 1);
    EXPECT_TRUE(snapshot["selected_indices"].empty());
    // The mode handles select with an "index" argument.
    auto answer = w.invoke("zarn.history.select", OperationNavigation, nullptr, ActionArgs(nlohmann::json { { "index", 2 } }));
    EXPECT_EQ(answer.kind, InvokeAnswer::Kind::Handled);
    // A file view control is not reached while the mode is open.
    EXPECT_EQ(w.invoke("zarn.ui.control.invoke", OperationEffect, "files.retry", {}).kind,
        InvokeAnswer::Kind::NotHandled);

    // Escape closes the mode. After a render the rows come back and the history resource is gone.
    w.handle_event(KeyEvent { "Escape", ModNone, true, false }, ctx);
    renderer.render_resilient(w);
    EXPECT_EQ((*w.automation_snapshot())["history_mode"]["open"], false);
    EXPECT_FALSE(has_resource(w.resources(), "zarn.history"));
    EXPECT_TRUE(has_node(accessibility_tree(w), is_row));
}
