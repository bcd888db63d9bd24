// Invocations at the root widget: operation kinds, untrusted payloads and their refusals, the
// published resources, the terminal, and the Trash-only commands.
#include "e2e/input_fixture.hpp"

namespace files_e2e {
namespace {

using Dispatch = InputE2E;

// What a refused invocation must leave alone.
json visible_state(FilesProcess& files)
{
    // Pulls six fields from one snapshot into a JSON array, so a single equality check catches a
    // refused call that changed anything visible: the folder, the listing order, the selection,
    // the view or the sort.
    auto s = files.snapshot();
    return { s["directory"], s["order_hash"], s["selected_indices"], s["view_mode"], s["sort_by"], s["sort_order"] };
}

// Sends every folder command twice with a wrong kind first, then once with its own kind. Each
// wrong kind must be answered as handled, with the kind error, and must leave the visible state as
// it was. Each right kind must then reach the state its predicate expects.
TEST_F(Dispatch, FolderCommandsRunOnlyWithTheirOwnKind)
{
    // Starting in work/sub gives "up" a parent to reach. It also gives "back" and "forward" a
    // history to walk after "up".
    auto sub = sandbox.folder("work/sub");
    sandbox.file("work/sub/.hidden");
    // With .hidden and a.txt in the folder, the "hidden" case expects 2 entries, which counts both
    // files.
    sandbox.file("work/sub/a.txt");
    auto& files = start_ready({ sub.string() });

    // An operation name, the kind it must be sent with, and a check on the snapshot taken once it
    // has run.
    struct Case {
        char const* operation;
        int kind;
        std::function<bool(json const&)> done; // on the snapshot after the right kind
    };
    // Commands whose effect the snapshot does not show are only required to run without an error.
    auto any = [](json const&) { return true; };
    // Builds a predicate that compares one snapshot key with a string. It captures the two
    // pointers by value, so the lambda stays usable after field returns.
    auto field = [](char const* key, char const* value) {
        return [=](json const& s) { return s[key] == value; };
    };
    // The second loop runs these cases in order, and later checks depend on earlier ones. "up"
    // moves from work/sub to work, "back" returns to sub, and "forward" goes to work again. "list"
    // comes after "grid", which leaves view_mode at List for the check after the loop.
    Case const cases[] = {
        { "grid", 2, field("view_mode", "Grid") },
        { "list", 2, field("view_mode", "List") },
        { "sort-size", 2, field("sort_by", "Size") },
        { "sort-type", 2, field("sort_by", "Type") },
        { "sort-modified", 2, field("sort_by", "Modified") },
        { "sort-name", 2, field("sort_by", "Name") },
        { "sort-descending", 2, field("sort_order", "Descending") },
        { "sort-ascending", 2, field("sort_order", "Ascending") },
        { "hidden", 2, [](json const& s) { return s["entry_count"] == 2; } },
        { "zoom-in", 2, any },
        { "zoom-out", 2, any },
        { "add-favorite", 1, any },
        { "remove-favorite", 1, any },
        { "undo-trash", 1, any },
        { "up", 2, [&](json const& s) { return s["directory"] == home("work"); } },
        { "back", 2, [&](json const& s) { return s["directory"] == sub.string(); } },
        { "forward", 2, [&](json const& s) { return s["directory"] == home("work"); } },
    };
    // Every case, plus three commands that this test only sends with wrong kinds.
    std::vector<std::pair<char const*, int>> operations;
    for (auto const& c : cases)
        operations.emplace_back(c.operation, c.kind);
    // Run below or elsewhere with their own kind: they open a sheet, a program, or need the Trash.
    for (auto extra : { std::pair { "shortcuts", 2 }, { "terminal", 1 }, { "empty-trash", 1 } })
        operations.push_back(extra);
    auto const before = visible_state(files);
    for (auto const& [operation, kind] : operations) {
        SCOPED_TRACE(operation);
        // The wrong kinds are 0 and whichever of 1 and 2 is not the command's own. For example,
        // "grid" (kind 2) is sent with 0 and 1, and "terminal" (kind 1) with 0 and 2.
        for (int wrong : { 0, kind == 1 ? 2 : 1 }) {
            auto answer = folder_command(files, operation, wrong);
            EXPECT_EQ(answer["handled"], true);
            EXPECT_EQ(answer.value("error", ""), "file command has an invalid operation kind");
        }
    }
    // The state is compared only once, after all the wrong-kind calls. This proves that none of
    // them, including terminal and empty-trash, changed anything.
    EXPECT_EQ(visible_state(files), before);

    for (auto const& c : cases) {
        SCOPED_TRACE(c.operation);
        // The check runs on the snapshot returned by wait_ready, so navigation commands are judged
        // on the settled folder.
        auto answer = folder_command(files, c.operation, c.kind);
        EXPECT_EQ(answer["handled"], true);
        EXPECT_FALSE(answer.contains("error")) << answer.dump();
        EXPECT_TRUE(c.done(files.wait_ready())) << files.snapshot().dump();
    }

    // Only the command's own kind runs it: 7 is no navigation. An unknown operation is not this widget's.
    EXPECT_EQ(folder_command(files, "grid", 7).value("error", ""), "file command has an invalid operation kind");
    EXPECT_EQ(files.snapshot()["view_mode"], "List");
    // An unknown operation is not refused with an error. It is reported as not handled, so the
    // invocation can go elsewhere.
    EXPECT_EQ(folder_command(files, "frobnicate", 2)["handled"], false);
    // With its own kind, "shortcuts" opens a sheet, and the accessibility root becomes
    // files.sheet.
    EXPECT_FALSE(folder_command(files, "shortcuts", 2).contains("error"));
    EXPECT_EQ(files.a11y().value("id", ""), "files.sheet");
}

// These addresses are sent with a kind other than the one that runs them elsewhere in this file:
// open with 2, rename, new-folder and paste with 1, refresh as an effect of kind 1. One address
// has no handler at all. Each must be answered with exactly {handled: false}, not with an error.
// Neither the visible state nor the files on disk may change.
TEST_F(Dispatch, AddressesAnsweredOnlyWithTheirOwnKind)
{
    sandbox.file("a.txt");
    auto& files = start_ready();
    // The id of a.txt is the payload that open and rename would act on if they ran.
    auto const id = entry_id(sandbox.home() / "a.txt");
    struct Case {
        char const* address;
        int kind;
        json payload;
    };
    Case const cases[] = {
        { "files.open", 1, id },
        { "files.open", 0, id },
        { "files.new-folder", 2, "Made" },
        { "files.new-folder", 0, "Made" },
        { "files.paste", 2, nullptr },
        { "files.rename", 2, json::array({ id, "b.txt" }) },
        { "files.refresh", 2, nullptr },
        { "files.no-such-address", 1, nullptr },
    };
    auto const before = visible_state(files);
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + std::to_string(c.kind));
        EXPECT_EQ(files.invoke(c.address, c.kind, c.payload), json({ { "handled", false } }));
    }
    EXPECT_EQ(visible_state(files), before);
    // a.txt keeps its name, and no "Made" folder appeared.
    EXPECT_EQ(names_in(sandbox.home()), std::vector<std::string> { "a.txt" });
}

// Feeds malformed, stale or conflicting payloads to many addresses. Each must get its own refusal
// text, or be reported as not handled, without touching the view, the selection or the disk.
TEST_F(Dispatch, UntrustedPayloadsGetTheirRefusalAndChangeNothing)
{
    auto folder = sandbox.folder("work");
    sandbox.folder("work/docs");
    sandbox.file("work/a.txt", "a");
    sandbox.file("work/c.txt", "c");
    // gone.txt exists only so that its entry id can be taken before the file is removed.
    auto gone = sandbox.file("work/gone.txt", "g");
    auto& files = start_ready({ folder.string() });
    auto const a = entry_id(folder / "a.txt");
    auto const vanished = entry_id(gone);
    fs::remove(gone);
    // F5 reloads the listing, so the id taken from gone.txt now names an entry that is no longer
    // listed.
    files.key("F5");
    // Selecting c.txt gives the refusals a selection to leave alone, since visible_state includes
    // the selected indices.
    click_row(files, "c.txt");

    struct Case {
        char const* address;
        int kind;
        json payload;
        std::string error;
    };
    std::string const invalid_kind = "file command has an invalid operation kind";
    // Each expected error belongs to one specific check. A non-array or null folder payload lacks
    // the command. An array with no id lacks the resource. A stale id is no longer visible. A
    // taken name or ".." is refused before any rename happens. A blank folder name is refused.
    // Paste with nothing copied is refused. An empty expected error means the operation is not
    // this widget's.
    Case const cases[] = {
        { "files.folder-command", 2, 5, "missing file command" },
        { "files.folder-command", 2, nullptr, "missing file command" },
        { "files.entry-command", 1, "copy", "missing file command" },
        { "files.entry-command", 1, json::array(), "missing file resource" },
        { "files.entry-command", 1, json::array({ "copy" }), "missing file resource" },
        { "files.entry-command", 1, json::array({ "copy", vanished }), "file entry is no longer visible" },
        { "files.entry-command", 1, json::array({ "copy", "files.entry:zz" }), "file entry is no longer visible" },
        { "files.entry-command", 2, json::array({ "copy", a }), invalid_kind },
        { "files.entry-command", 0, json::array({ "trash", a }), invalid_kind },
        { "files.entry-command", 1, json::array({ "properties", a }), invalid_kind },
        { "files.entry-command", 1, json::array({ "frobnicate", a }), "" },
        { "files.entry-command", 2, json::array({ "history", a }), "file operation could not be applied" },
        { "files.open", 2, 42, "file location is no longer available" },
        { "files.open", 2, vanished, "file location is no longer available" },
        { "files.rename", 1, json::array(), "missing file resource" },
        { "files.rename", 1, json::array({ a }), "missing new file name" },
        { "files.rename", 1, json::array({ vanished, "x.txt" }), "file entry is no longer visible" },
        { "files.rename", 1, json::array({ a, "c.txt" }), "“c.txt” already exists" },
        { "files.rename", 1, json::array({ a, ".." }), "Names cannot contain “/”" },
        { "files.new-folder", 1, "   ", "Enter a folder name" },
        { "files.new-folder", 1, "x/y", "Names cannot contain “/”" },
        { "files.paste", 1, nullptr, "The clipboard is empty" },
        { "files.reveal-record", 2, "not-a-uuid", "invalid collaborative record id" },
        { "files.new-from-template", 1, "files.template:00", "the template is no longer available" },
        { "files.share-link", 1, vanished, "file entry is no longer visible" },
    };
    // Taken after the setup clicks, so the refusals are compared with the state that includes the
    // c.txt selection.
    auto const before = visible_state(files);
    auto const on_disk = names_in(folder);
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.payload.dump());
        auto answer = files.invoke(c.address, c.kind, c.payload);
        // An empty error: the operation is not this widget's.
        EXPECT_EQ(answer["handled"], !c.error.empty()) << answer.dump();
        EXPECT_EQ(answer.value("error", ""), c.error);
        // Checked after every case, so a case that changes the view fails at that case rather than
        // at the end.
        EXPECT_EQ(visible_state(files), before);
    }
    // No file was renamed, created or removed, docs received nothing, and no rename field was
    // opened.
    EXPECT_EQ(names_in(folder), on_disk);
    EXPECT_EQ(names_in(folder / "docs"), std::vector<std::string> {});
    EXPECT_EQ(find_node(files.a11y(), "files.rename_input"), nullptr);
}

// Rename and new-folder succeed when sent as kind 1 actions. Afterwards the listing is reloaded
// with no selection, no rename field and no status message. The old id is then stale, while a
// fresh id for the new name works.
TEST_F(Dispatch, RenameAndNewFolderActionsOnlyReload)
{
    auto folder = sandbox.folder("work");
    sandbox.file("work/a.txt", "a");
    auto& files = start_ready({ folder.string() });
    auto const a = entry_id(folder / "a.txt");

    // The name is given with surrounding spaces, and the file on disk is named b.txt without them.
    auto answer = files.invoke("files.rename", 1, json::array({ a, "  b.txt " }));
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(names_in(folder), std::vector<std::string> { "b.txt" });

    answer = files.invoke("files.new-folder", 1, "Reports");
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(names_in(folder), (std::vector<std::string> { "Reports", "b.txt" }));
    auto s = files.snapshot();
    // Two entries, Reports and b.txt, and the selection is empty.
    EXPECT_EQ(s["entry_count"], 2);
    EXPECT_EQ(s["selected_indices"], json::array());
    EXPECT_EQ(find_node(files.a11y(), "files.rename_input"), nullptr);
    EXPECT_EQ(status_text(files), "");

    // The old id named a.txt; that entry is gone now.
    answer = files.invoke("files.entry-command", 1, json::array({ "copy", a }));
    EXPECT_EQ(answer.value("error", ""), "file entry is no longer visible");
    // A copy by the fresh id succeeds, reports one item in the status line, and selects b.txt.
    answer = files.invoke("files.entry-command", 1, json::array({ "copy", entry_id(folder / "b.txt") }));
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(status_text(files), "Copied 1 item");
    EXPECT_EQ(files.snapshot()["selected_names"], json::array({ "b.txt" }));
    // Pasting into the same folder keeps both files, and the copy gets the name "b 2.txt".
    // wait_idle is needed because the paste finishes in the background.
    EXPECT_FALSE(files.invoke("files.paste", 1, nullptr).contains("error"));
    wait_idle(files);
    EXPECT_EQ(names_in(folder), (std::vector<std::string> { "Reports", "b 2.txt", "b.txt" }));
}

// Runs the program twice with different PATH values. The first PATH holds no terminal, so the
// command reports why it failed and stays in the folder. The second holds a script that records
// its argument count and working folder.
TEST_F(Dispatch, TerminalStartsFromTheSearchPathInTheCurrentFolder)
{
    auto empty_bin = sandbox.folder("empty-bin");
    auto bin = sandbox.folder("bin");
    auto marker = sandbox.root() / "terminal-ran";
    // The script writes "$# $PWD" into the marker file. That records how many arguments it got and
    // where it ran.
    auto script = sandbox.file("bin/terminal", "#!/bin/sh\necho \"$# $PWD\" > '" + marker.string() + "'\n");
    // owner_all makes the script executable, so a lookup through PATH can run it.
    fs::permissions(script, fs::perms::owner_all);
    auto work = sandbox.folder("work");

    {
        auto& files = start({ .args = { work.string() }, .env = { { "PATH", empty_bin.string() } } });
        files.wait_ready();
        auto answer = folder_command(files, "terminal", 1);
        EXPECT_EQ(answer.value("error", ""), "could not open terminal: No such file or directory");
        EXPECT_EQ(directory(files), work.string());
        // The first process is quit before the second starts in the same sandbox.
        quit(files);
    }
    auto& files = start({ .args = { work.string() }, .env = { { "PATH", bin.string() } } });
    files.wait_ready();
    auto answer = folder_command(files, "terminal", 1);
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    // The terminal runs as a separate program, so this polls for the marker for up to 200 × 10 ms
    // = 2 s.
    for (int i = 0; i < 200 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(10ms);
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    // "0 " means no arguments were passed, and the path shows the script ran in the folder shown.
    EXPECT_EQ(line, "0 " + work.string());
}

// The folder resource reports paste as unavailable until something is copied. Outside the Trash it
// offers no Trash actions. It lists only the first 128 of 200 entries, yet every entry can still
// be looked up and commanded.
TEST_F(Dispatch, FolderResourceTracksClipboardAndCapsEntriesAt128)
{
    auto folder = sandbox.folder("many");
    for (int i = 0; i < 200; ++i) {
        char name[16];
        // The names f000.txt to f199.txt are zero-padded, so their order by name matches their
        // number.
        std::snprintf(name, sizeof name, "f%03d.txt", i);
        sandbox.file(std::string("many/") + name);
    }
    auto& files = start_ready({ folder.string() });

    auto root = folder_resource(files);
    EXPECT_EQ(root["kind"], "files.folder");
    EXPECT_EQ(root["id"], "files.folder:" + locator(folder.native()));
    auto const* paste = action(root, "paste");
    ASSERT_NE(paste, nullptr);
    // Before any copy, paste is unavailable, with a code and a message.
    EXPECT_EQ((*paste)["availability"],
        json({ { "available", false }, { "code", "clipboard_empty" }, { "message", "Copy or cut files before pasting" } }));
    EXPECT_EQ(action(root, "empty-trash"), nullptr);
    EXPECT_EQ(action(root, "undo-trash"), nullptr);
    std::vector<json> entries;
    for (auto const& child : root["children"])
        if (child["kind"] == "files.entry")
            entries.push_back(child);
    // Only entries are counted; other child kinds are skipped. 128 of the 200 appear, from
    // f000.txt to f127.txt.
    ASSERT_EQ(entries.size(), 128u);
    EXPECT_EQ(entries.front()["id"], entry_id(folder / "f000.txt"));
    EXPECT_EQ(entries.back()["label"], "f127.txt");

    // f199.txt lies beyond the 128 listed entries but is still found by lookup.
    auto last = files.result({ { "op", "lookup" }, { "resource", entry_id(folder / "f199.txt") } });
    ASSERT_TRUE(last.is_object()) << last.dump();
    EXPECT_EQ(last["label"], "f199.txt");
    // A lookup of an id that names no entry returns null.
    EXPECT_EQ(files.result({ { "op", "lookup" }, { "resource", "files.entry:0000" } }), nullptr);

    // Entry 200 answers commands too, and copying it makes paste available.
    auto answer = files.invoke("files.entry-command", 1, json::array({ "copy", entry_id(folder / "f199.txt") }));
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    root = folder_resource(files);
    // Once available, the availability object holds only the flag.
    EXPECT_EQ((*action(root, "paste"))["availability"], json({ { "available", true } }));
}

// Outside the Trash, empty-trash, restore and purge are not handled. Inside it, trashing again is
// refused, restore puts a file back, and empty-trash clears both the Trash files and their info
// records.
TEST_F(Dispatch, EmptyTrashAndRestoreOnlyInTheTrash)
{
    auto folder = sandbox.folder("work");
    sandbox.file("work/a.txt", "a");
    sandbox.file("work/b.txt", "b");
    auto& files = start_ready({ folder.string() });
    auto const a = entry_id(folder / "a.txt");

    EXPECT_EQ(folder_command(files, "empty-trash", 1)["handled"], false);
    EXPECT_EQ(files.invoke("files.entry-command", 1, json::array({ "restore", a }))["handled"], false);
    EXPECT_EQ(files.invoke("files.entry-command", 1, json::array({ "purge", a }))["handled"], false);
    for (char const* name : { "a.txt", "b.txt" }) {
        auto answer = files.invoke("files.entry-command", 1, json::array({ "trash", entry_id(folder / name) }));
        EXPECT_FALSE(answer.contains("error")) << answer.dump();
    }
    // Trashing works with kind 1 from an ordinary folder, and both files land in the Trash files
    // folder.
    ASSERT_EQ(names_in(trash_files()), (std::vector<std::string> { "a.txt", "b.txt" }));

    auto trash = trash_files();
    // Open with kind 2 and a place id navigates into the Trash folder itself.
    auto answer = files.invoke("files.open", 2, "files.place:" + locator(trash.native()));
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    ASSERT_EQ(files.wait_ready()["directory"], trash.string());
    auto root = folder_resource(files);
    ASSERT_NE(action(root, "empty-trash"), nullptr);

    answer = files.invoke("files.entry-command", 1, json::array({ "trash", entry_id(trash / "a.txt") }));
    // An item already in the Trash cannot be trashed again.
    EXPECT_EQ(answer.value("error", ""), "Use the separately confirmed permanent-delete action for items already in Trash");
    answer = files.invoke("files.entry-command", 1, json::array({ "restore", entry_id(trash / "a.txt") }));
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    // Restore returns a.txt to the folder it was trashed from.
    EXPECT_EQ(names_in(folder), std::vector<std::string> { "a.txt" });

    answer = folder_command(files, "empty-trash", 1);
    EXPECT_EQ(answer["handled"], true);
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    // Only b.txt was left. Emptying removes it from both the files and the info folders, and the
    // listing becomes empty.
    EXPECT_EQ(names_in(trash_files()), std::vector<std::string> {});
    EXPECT_EQ(names_in(trash_info()), std::vector<std::string> {});
    EXPECT_EQ(files.snapshot()["entry_count"], 0);
}


// Effect invocations carry an invocation number. Each one here either finishes in its answer or is
// refused. None is reported as pending, and a later effect is still handled.
TEST_F(Dispatch, EffectInvocationsCompleteAtOnceOrAreRefused)
{
    sandbox.file("a.txt");
    auto& files = start_ready();
    auto effect = [&](char const* address, int kind, json payload, uint64_t invocation) {
        return files.result({ { "op", "invoke_effect" }, { "address", address }, { "kind", kind },
            { "payload", std::move(payload) }, { "invocation", invocation } });
    };
    auto answer = effect("files.refresh", 1, nullptr, 5);
    EXPECT_EQ(answer["handled"], true);
    EXPECT_FALSE(answer.contains("pending")) << answer.dump();
    // Asking for completion of invocation 5 answers {done: false}. This is the answer the test
    // requires for an invocation that was not left pending.
    EXPECT_EQ(files.result({ { "op", "completion" }, { "invocation", 5 } }), json({ { "done", false } }));

    EXPECT_EQ(effect("files.paste", 1, nullptr, 6).value("error", ""), "The clipboard is empty");
    // Open sent as an effect of kind 1 is not handled at all.
    EXPECT_EQ(effect("files.open", 1, "x", 7)["handled"], false);
    // A remote operation sent with kind 2 is refused. With kind 1 the payload is checked next, and
    // a missing account id gets its own error.
    EXPECT_EQ(effect("files.remote-dav", 2, json::array({ "browse", "acct" }), 8).value("error", ""),
        "remote file operations must be effect actions");
    EXPECT_EQ(effect("files.remote-dav", 1, json::array({ "browse" }), 9).value("error", ""), "missing remote account id");
    // Nothing was left pending by any of them.
    EXPECT_EQ(effect("files.refresh", 1, nullptr, 10)["handled"], true);
}

}
}
