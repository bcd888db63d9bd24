// Browsing inside a ZIP: it reads like a folder, and every command that would change files is
// refused with the read-only status, whichever way it comes.
#include "e2e/input_fixture.hpp"

#include <fstream>
#include <sstream>

namespace files_e2e {
namespace {

using ArchiveLocation = InputE2E;

std::string bytes_of(fs::path const& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(ArchiveLocation, InsideAZipChangingCommandsAreRefused)
{
    auto folder = sandbox.folder("work");
    auto zip = folder / "pack.zip";
    make_zip(zip, { { "inner/x.txt", "x" }, { "top.txt", "top" } });
    sandbox.file("work/other.txt", "o");
    auto const zip_bytes = bytes_of(zip);
    auto& files = start_ready({ folder.string() });

    // A file on the clipboard, to try pasting it into the archive.
    click_row(files, "other.txt");
    files.key("c", { "ctrl" });
    files.key("Escape");

    double_click_row(files, "pack.zip");
    auto s = files.wait_ready();
    ASSERT_EQ(s["directory"], zip.string());
    EXPECT_EQ(s["order_hash"], order_hash({ { "inner", true }, { "top.txt", false } }));
    std::string const read_only = "Archives are read-only until extracted";
    std::string const open_after = "Extract this archive to open or edit files inside it";
    EXPECT_EQ(status_text(files), read_only);

    struct Attempt {
        char const* what;
        std::function<void()> run;
    };
    Attempt const attempts[] = {
        { "copy", [&] { files.key("c", { "ctrl" }); } },
        { "cut", [&] { files.key("x", { "ctrl" }); } },
        { "paste", [&] { files.key("v", { "ctrl" }); } },
        { "delete", [&] { files.key("Delete"); } },
        { "new folder", [&] { files.key("N", { "ctrl", "shift" }); } },
        { "rename", [&] { files.key("F2"); } },
        { "terminal", [&] { folder_command(files, "terminal", 1); } },
        { "drag", [&] { drag_row_onto(files, "top.txt", "inner"); } },
    };
    for (auto const& attempt : attempts) {
        SCOPED_TRACE(attempt.what);
        // Opening a member puts another text in the status line first, so each refusal shows anew.
        files.key("Escape");
        files.key("ArrowDown");
        files.key("ArrowDown");
        ASSERT_EQ(files.snapshot()["selected_names"], json::array({ "top.txt" }));
        files.key("Enter");
        ASSERT_EQ(status_text(files), open_after);
        attempt.run();
        EXPECT_EQ(status_text(files), read_only);
        EXPECT_EQ(directory(files), zip.string());
        EXPECT_EQ(find_node(files.a11y(), "files.rename_input"), nullptr);
    }

    // Automation gets the same refusal as its error.
    auto answer = files.invoke("files.new-folder", 1, "Made");
    EXPECT_EQ(answer.value("error", ""), read_only);
    answer = files.invoke("files.paste", 1, nullptr);
    EXPECT_EQ(answer.value("error", ""), read_only);
    answer = files.invoke("files.entry-command", 1, json::array({ "copy", entry_id(zip / "top.txt") }));
    EXPECT_EQ(answer.value("error", ""), read_only);

    // The menu offers nothing that would change the archive.
    files.key("Escape");
    pointer(files, "pointer_move", 700, 500);
    auto [x, y] = row_centre(files, "top.txt");
    pointer(files, "pointer_move", x, y);
    press(files, x, y, "secondary");
    auto labels = menu_labels(files);
    EXPECT_FALSE(labels.empty());
    for (char const* absent : { "Cut", "Copy", "Paste", "Move to Trash", "New Folder", "Rename" })
        EXPECT_EQ(std::find(labels.begin(), labels.end(), absent), labels.end()) << absent;
    files.key("Escape");

    // Folders inside still open; the archive and the folder around it are untouched.
    double_click_row(files, "inner");
    EXPECT_EQ(files.wait_ready()["directory"], (zip / "inner").string());
    EXPECT_EQ(bytes_of(zip), zip_bytes);
    EXPECT_EQ(names_in(folder), (std::vector<std::string> { "other.txt", "pack.zip" }));
    EXPECT_EQ(names_in(trash_files()), std::vector<std::string> {});
}

TEST_F(ArchiveLocation, AReplacedArchiveIsReadAgainByTheRescan)
{
    auto folder = sandbox.folder("work");
    auto zip = folder / "pack.zip";
    make_zip(zip, { { "a.txt", "a" } });
    auto& files = start_ready({ zip.string() });
    EXPECT_EQ(files.snapshot()["entry_count"], 1);

    // Written aside and renamed over, as programs replace archives; the rescan notices the change.
    auto replacement = folder / "next.zip";
    make_zip(replacement, { { "a.txt", "a" }, { "b.txt", "b" } });
    fs::rename(replacement, zip);
    auto s = files.wait_for([](json const& s) { return s["entry_count"] == 2; });
    EXPECT_EQ(s["order_hash"], order_hash({ { "a.txt", false }, { "b.txt", false } }));
}

}
}
