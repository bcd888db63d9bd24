// Commands of the table as users and invokers meet them: Copy Location, names given with an
// invocation, what the Trash refuses, the template submenu built when chosen.
#include "e2e/input_fixture.hpp"

namespace files_e2e {
namespace {

using Commands = InputE2E;

// The location as the path bar shows it after pasting the system clipboard into it.
std::string pasted_into_path_bar(FilesProcess& files)
{
    files.key("l", { "ctrl" });
    files.key("a", { "ctrl" });
    files.key("v", { "ctrl" });
    auto tree = files.a11y();
    auto const* editor = find_node(tree, "files.path_input");
    return editor ? editor->value("value", "") : tree.dump();
}

TEST_F(Commands, CopyLocationPutsTheSelectedPathsOnTheSystemClipboard)
{
    auto work = sandbox.folder("work");
    auto docs = sandbox.folder("work/docs");
    sandbox.file("work/a.txt");
    auto& files = start_ready({ work.string() });

    // The entry menu offers it right after Copy.
    click_row(files, "docs");
    auto [x, y] = row_centre(files, "docs");
    press(files, x, y, "secondary");
    auto labels = menu_labels(files);
    auto copy = std::find(labels.begin(), labels.end(), "Copy");
    ASSERT_NE(copy, labels.end());
    EXPECT_EQ(*std::next(copy), "Copy Location");
    choose(files, "Copy Location");
    EXPECT_EQ(pasted_into_path_bar(files), docs.string());
    files.key("Enter");
    EXPECT_EQ(files.wait_ready()["directory"], docs.string());

    // The entry action selects its entry alone and copies its path.
    files.invoke("files.folder-command", 2, "up");
    files.wait_ready();
    auto answer = files.invoke("files.entry-command", 1, json::array({ "copy-location", entry_id(work / "a.txt") }));
    EXPECT_EQ(answer, json({ { "handled", true }, { "result", nullptr } }));
    EXPECT_EQ(files.snapshot()["selected_names"], json::array({ "a.txt" }));
    EXPECT_EQ(pasted_into_path_bar(files), (work / "a.txt").string());
    files.key("Escape");
}

}
}
