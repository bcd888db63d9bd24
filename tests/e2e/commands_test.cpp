// Commands of the table as users and invokers meet them: Copy Location, names given with an
// invocation, what the Trash refuses, the template submenu built when chosen.
#include "e2e/input_fixture.hpp"

namespace files_e2e {
namespace {

using Commands = InputE2E;

// The location as the path bar shows it after pasting the system clipboard into it.
std::string pasted_into_path_bar(FilesProcess& files)
{
    // Ctrl+L opens the field, Ctrl+A selects its text so the paste replaces it, and Ctrl+V pastes
    // the system clipboard. The field is left open, so callers press Enter or Escape next; with no
    // field the tree dump is returned so a failure shows what was shown instead.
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
    // The entry directly after Copy must be Copy Location.
    EXPECT_EQ(*std::next(copy), "Copy Location");
    choose(files, "Copy Location");
    EXPECT_EQ(pasted_into_path_bar(files), docs.string());
    // Enter on the pasted text opens docs, so the clipboard held a usable location.
    files.key("Enter");
    EXPECT_EQ(files.wait_ready()["directory"], docs.string());

    // The entry action selects its entry alone and copies its path.
    files.invoke("files.folder-command", 2, "up");
    files.wait_ready();
    // The entry action takes the entry id alone and answers handled with a null result.
    auto answer = files.invoke("files.entry-command", 1, json::array({ "copy-location", entry_id(work / "a.txt") }));
    EXPECT_EQ(answer, json({ { "handled", true }, { "result", nullptr } }));
    // The action first makes a.txt the only selection.
    EXPECT_EQ(files.snapshot()["selected_names"], json::array({ "a.txt" }));
    EXPECT_EQ(pasted_into_path_bar(files), (work / "a.txt").string());
    files.key("Escape");
}


TEST_F(Commands, TheTextArgumentValueNamesTheItem)
{
    auto work = sandbox.folder("work");
    sandbox.file("work/a.txt");
    auto& files = start_ready({ work.string() });
    // Builds an invoke request carrying an extra argument named value, next to the usual payload.
    auto with_value = [&](char const* address, json payload, json value) {
        return files.result({ { "op", "invoke" }, { "address", address }, { "kind", 1 }, { "payload", payload },
            { "args", { { "value", value } } } });
    };
    // The value names the new folder, Custom, instead of the payload's default.
    auto answer = with_value("files.new-folder", "New Folder", "Custom");
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    // The payload carries the current name a.txt; the value gives the new name b.txt.
    answer = with_value("files.rename", json::array({ entry_id(work / "a.txt"), "a.txt" }), "b.txt");
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    // The new name may come from the argument alone.
    answer = with_value("files.rename", json::array({ entry_id(work / "b.txt") }), "c.txt");
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(names_in(work), (std::vector<std::string> { "Custom", "c.txt" }));

    // An argument that does not fit the action is refused and changes nothing.
    answer = with_value("files.new-folder", "New Folder", 5);
    EXPECT_EQ(answer.value("error", ""), "the argument \"value\" must be a text");
    // An empty name is refused as well, and both refusals leave the names unchanged.
    answer = with_value("files.rename", json::array({ entry_id(work / "c.txt") }), "");
    EXPECT_EQ(answer.value("error", ""), "the argument \"value\" must not be empty");
    EXPECT_EQ(names_in(work), (std::vector<std::string> { "Custom", "c.txt" }));
}

TEST_F(Commands, TheTrashTakesNoNewItems)
{
    auto work = sandbox.folder("work");
    sandbox.folder("work/box");
    sandbox.file("work/a.txt", "a");
    sandbox.file("work/keep.txt", "k");
    auto& files = start_ready({ work.string() });
    // Both entries go to the Trash, so the Trash holds a file and a folder.
    for (char const* name : { "a.txt", "box" })
        files.invoke("files.entry-command", 1, json::array({ "trash", entry_id(work / name) }));
    // Copying keep.txt puts something on the clipboard, so a refused paste is not merely empty.
    files.invoke("files.entry-command", 1, json::array({ "copy", entry_id(work / "keep.txt") }));
    auto const trash = trash_files();
    files.invoke("files.open", 2, "files.place:" + locator(trash.native()));
    ASSERT_EQ(files.wait_ready()["directory"], trash.string());
    // Recorded so the end of the test can prove no refusal changed the Trash.
    auto const held = names_in(trash);
    auto const info = names_in(trash_info());
    ASSERT_EQ(held, (std::vector<std::string> { "a.txt", "box" }));

    std::string const refused = "Items in the Trash can only be restored or deleted";
    struct Case {
        char const* address;
        json payload;
    };
    // Making, pasting, renaming and compressing inside the Trash must each give the same refusal.
    Case const cases[] = {
        { "files.new-folder", "Made" },
        { "files.paste", nullptr },
        { "files.rename", json::array({ entry_id(trash / "a.txt"), "b.txt" }) },
        { "files.entry-command", json::array({ "compress", entry_id(trash / "a.txt") }) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(files.invoke(c.address, 1, c.payload).value("error", ""), refused);
    }

    // Keys and a drop onto a trashed folder get the same refusal in the status line.
    struct Attempt {
        char const* what;
        std::function<void()> run;
    };
    Attempt const attempts[] = {
        { "rename", [&] { files.key("F2"); } },
        { "new folder", [&] { files.key("N", { "ctrl", "shift" }); } },
        { "paste", [&] { files.key("v", { "ctrl" }); } },
        { "drop", [&] { drag_row_onto(files, "a.txt", "box"); } },
    };
    for (auto const& attempt : attempts) {
        SCOPED_TRACE(attempt.what);
        // A click, Escape and a second click give every attempt the same start, with a.txt freshly
        // selected.
        click_row(files, "a.txt");
        files.key("Escape");
        click_row(files, "a.txt");
        attempt.run();
        EXPECT_EQ(status_text(files), refused);
        // A refused rename must not leave its rename field open.
        EXPECT_EQ(find_node(files.a11y(), "files.rename_input"), nullptr);
    }
    EXPECT_EQ(names_in(trash), held);
    // The refused drop left box empty.
    EXPECT_EQ(names_in(trash / "box"), std::vector<std::string> {});
    EXPECT_EQ(names_in(trash_info()), info);
}

TEST_F(Commands, TheTemplateSubmenuIsBuiltWhenChosen)
{
    auto work = sandbox.folder("work");
    auto templates = sandbox.root() / "tpl";
    fs::create_directories(templates);
    // One template only, so removing it below leaves none.
    std::ofstream(templates / "Letter.odt") << "letter";
    auto& files = start({ .args = { work.string() }, .env = { { "XDG_TEMPLATES_DIR", templates.string() } } });
    files.wait_ready();
    auto open_entry_menu = [&] {
        // A point in the empty part of the view, since work has no entries, so the menu opened is
        // the one for the folder.
        pointer(files, "pointer_move", 700, 500);
        press(files, 700, 500, "secondary");
    };

    // The last template goes while the menu is open: choosing New File then opens nothing.
    open_entry_menu();
    // The template goes after the menu is open but before New File is chosen; since the submenu is
    // read when chosen, nothing is offered and nothing is made.
    fs::remove(templates / "Letter.odt");
    choose(files, "New File");
    EXPECT_TRUE(open_menu(files).is_null()) << open_menu(files).dump();
    EXPECT_EQ(names_in(work), std::vector<std::string> {});

    // One that comes while the menu is open is offered.
    std::ofstream(templates / "Memo.txt") << "m";
    open_entry_menu();
    // Note appears after the menu opened, yet both it and Memo are offered, because templates are
    // read when New File is chosen.
    std::ofstream(templates / "Note.txt") << "n";
    choose(files, "New File");
    auto menu = open_menu(files);
    auto const* sub = find_node(menu, [](json const& n) { return n.value("id", "") == "files.menu.sub1"; });
    ASSERT_NE(sub, nullptr) << menu.dump();
    EXPECT_EQ(menu_labels(*sub), (std::vector<std::string> { "New Memo", "New Note" }));
    // One Escape closes the submenu and the second closes the menu.
    files.key("Escape");
    files.key("Escape");
}

TEST_F(Commands, RefusalsAnswerInPlainEnglishWhileTheStatusIsTranslated)
{
    auto work = sandbox.folder("work");
    make_zip(work / "pack.zip", { { "a.txt", "a" } });
    // A German locale, so status texts come translated.
    auto& files = start({ .args = { (work / "pack.zip").string() }, .env = { { "LANG", "de_DE.UTF-8" } } });
    files.wait_ready();
    auto answer = files.invoke("files.new-folder", 1, "Made");
    // The invoke answer carries the untranslated English text while the status line below shows
    // the German one.
    EXPECT_EQ(answer.value("error", ""), "Archives are read-only until extracted");
    EXPECT_EQ(status_text(files), "Archive sind bis zum Entpacken schreibgeschützt");
}

}
}
