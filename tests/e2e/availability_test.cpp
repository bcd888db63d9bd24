// Storage actions on a workspace folder of plain files whose projections the test writes by hand,
// standing in for the workspace service: the menu, the control writes, the badges' descriptions
// following the new projections, transfer progress and the availability sheet. Set
// FILES_E2E_SHOTS to a folder to keep pictures of the menu, the sheet and the badges.
#include "e2e/input_fixture.hpp"

#include <sys/xattr.h>

namespace files_e2e {
namespace {

// Builds a hand-written availability record for one file. Only residency, policy, transfer phase
// and policy_inherited vary. Replicas are always two reachable and one durable, which gives the
// labels' "Durably replicated" and the sheet's "Replicas: 2 reachable, 1 durable". Progress,
// errors and freshness start as null, so a test that wants progress sets it itself.
json projection(json residency, std::string policy = "automatic", std::string phase = "idle", bool inherited = false)
{
    return json { { "schema_version", 1 }, { "record_id", "r" }, { "current_version", nullptr },
        { "residency", std::move(residency) },
        { "transfer", { { "phase", std::move(phase) }, { "progress", nullptr }, { "last_error", nullptr },
                          { "last_error_at_ms", nullptr }, { "error_truncated", false } } },
        { "policy", std::move(policy) }, { "policy_inherited", inherited },
        { "replicas", { { "state", "known" }, { "reachable", 2 }, { "durable", 1 } } },
        { "freshness", { { "metadata_observed_at_ms", nullptr }, { "local_verified_at_ms", nullptr },
                           { "replicas_observed_at_ms", nullptr } } } };
}

// Four bytes matches the "data" content each workspace file is created with, so the sheet reads
// "Stored on this device (4 bytes)".
json const resident = { { "state", "resident" }, { "bytes", 4 } };
json const not_resident = { { "state", "not_resident" } };

// Each test gets the folder "ws" under the sandbox home, filled by start_workspace. The program is
// told it is a workspace root through ZARN_WORKSPACE_ROOTS.
class Availability : public InputE2E {
protected:
    fs::path root() const { return sandbox.home() / "ws"; }

    static void project(fs::path const& p, json const& value)
    {
        // The record is stored as JSON text in the file's user.zarn.availability attribute, which
        // the program reads as the service's projection. Being lsetxattr, a symlink itself would
        // get the attribute rather than its target.
        auto const text = value.dump();
        ASSERT_EQ(lsetxattr(p.c_str(), "user.zarn.availability", text.data(), text.size(), 0), 0) << p;
    }
    static std::string attribute(fs::path const& p, char const* name)
    {
        char value[128];
        // Any failure to read gives "(none)", whether the attribute is absent or longer than the
        // 128-byte buffer. Tests compare against that text to prove no control write happened.
        ssize_t n = lgetxattr(p.c_str(), name, value, sizeof value);
        return n < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(n));
    }
    static std::string row_label(FilesProcess& files, std::string const& name)
    {
        // The accessibility tree is fetched anew on every call, so polling this inside wait_for
        // sees labels change after a rescan.
        auto tree = files.a11y();
        auto const* row = find_node(tree, "file_row:" + name);
        return row ? row->value("label", "") : "(no row)";
    }
    static void shot(FilesProcess& files, std::string const& name)
    {
        // Pictures are only rendered when FILES_E2E_SHOTS names a folder. Otherwise this does
        // nothing, so tests run the same without it.
        if (char const* folder = std::getenv("FILES_E2E_SHOTS")) {
            fs::create_directories(folder);
            files.result({ { "op", "render" }, { "path", (fs::path(folder) / (name + ".png")).string() } });
        }
    }

    // With the service's EBUSY answer to "evict" for items marked unverified.
    FilesProcess& start_workspace(bool service_shim = false)
    {
        sandbox.folder("ws");
        // report.pdf starts not resident, notes.txt resident with automatic policy, and kept.txt
        // pinned with the pin inherited, as if from a parent folder.
        project(sandbox.file("ws/report.pdf", "data"), projection(not_resident));
        project(sandbox.file("ws/notes.txt", "data"), projection(resident));
        project(sandbox.file("ws/kept.txt", "data"), projection(resident, "pinned", "idle", true));
        Launch launch { .args = { root().string() }, .env = { { "ZARN_WORKSPACE_ROOTS", root().string() } } };
        if (service_shim) {
            // The shim is preloaded into the program so that "evict" on files marked
            // user.test.unverified is answered with EBUSY.
            launch.env["LD_PRELOAD"] = FILES_SERVICE_SHIM;
            // The sanitizer runtime then is not the first library; that is intended here.
            char const* asan = std::getenv("ASAN_OPTIONS");
            // Appended after a colon, so any sanitizer options already in the environment are
            // kept.
            launch.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
        }
        auto& files = start(std::move(launch));
        files.wait_for([](json const& s) { return s["ready"] == true; });
        return files;
    }
};

TEST_F(Availability, KeepOfflineThroughTheMenuAndTheServiceActing)
{
    auto& files = start_workspace();
    auto const report = root() / "report.pdf";
    // The not-resident projection reads "Online only". The size uses a no-break space before the
    // unit.
    EXPECT_EQ(row_label(files, "report.pdf"), "File, 4\u00A0B. Online only. Durably replicated");

    click_row(files, "report.pdf");
    auto [x, y] = row_centre(files, "report.pdf");
    pointer(files, "pointer_move", x, y);
    press(files, x, y, "secondary");
    auto labels = menu_labels(files);
    auto const from = std::ranges::find(labels, "Keep Offline");
    ASSERT_NE(from, labels.end()) << json(labels).dump();
    // "Retry Download" must come immediately after "Keep Offline", not just somewhere in the menu.
    EXPECT_EQ(std::vector<std::string>(from, from + 2), (std::vector<std::string> { "Keep Offline", "Retry Download" }));
    EXPECT_NE(std::ranges::find(labels, "Availability…"), labels.end());
    shot(files, "availability-menu");
    choose(files, "Keep Offline");

    // Choosing the item writes the pin request as the file's user.zarn.pin attribute; nothing else
    // stands in for the service here.
    EXPECT_EQ(attribute(report, "user.zarn.pin"), "pinned");
    EXPECT_EQ(status_text(files), "Keeping 1 item offline");

    // The service downloads: progress shows within one rescan.
    auto downloading = projection({ { "state", "partial" }, { "resident_bytes", 2 } }, "pinned", "downloading");
    // Two of four bytes done is what the label shows as "50% transferred".
    downloading["transfer"]["progress"] = { { "completed_bytes", 2 }, { "total_bytes", 4 } };
    project(report, downloading);
    // The snapshot is ignored; the wait only ends once a rescan has re-read the new projection and
    // the row label has changed.
    files.wait_for([&](json const&) {
        return row_label(files, "report.pdf") == "File, 4\u00A0B. Downloading. 50% transferred. Kept offline. Durably replicated";
    });
    shot(files, "availability-badges-downloading");
    // The grid picture is only wanted with shots enabled. The view is switched back to the list
    // afterwards so the following label checks read list rows.
    if (std::getenv("FILES_E2E_SHOTS")) {
        folder_command(files, "grid");
        shot(files, "availability-badges-downloading-grid");
        folder_command(files, "list");
    }

    project(report, projection(resident, "pinned"));
    // Going from downloading to resident while pinned is reported once in the status line.
    files.wait_for([&](json const&) { return status_text(files) == "report.pdf is now available offline"; });
    EXPECT_EQ(row_label(files, "report.pdf"), "File, 4\u00A0B. Available offline. Kept offline. Durably replicated");
    shot(files, "availability-badges-after");
}

TEST_F(Availability, ActionsSheetAndInertParentPin)
{
    auto& files = start_workspace();
    auto const notes = root() / "notes.txt";
    // A parent's pin: the menu says so and runs nothing; the action is not published.
    click_row(files, "kept.txt");
    auto [x, y] = row_centre(files, "kept.txt");
    pointer(files, "pointer_move", x, y);
    press(files, x, y, "secondary");
    auto labels = menu_labels(files);
    // Because the pin is inherited, the menu shows an inert item in place of "Use Automatic
    // Storage".
    EXPECT_NE(std::ranges::find(labels, "Pinned by Parent Folder"), labels.end()) << json(labels).dump();
    EXPECT_EQ(std::ranges::find(labels, "Use Automatic Storage"), labels.end());
    shot(files, "availability-menu-parent-pin");
    choose(files, "Pinned by Parent Folder");
    // Choosing the inert item writes no pin attribute on the file.
    EXPECT_EQ(attribute(root() / "kept.txt", "user.zarn.pin"), "(none)");
    auto answer = files.invoke("files.entry-command", 1, json::array({ "automatic-storage", entry_id(root() / "kept.txt") }));
    // The command is still reported as handled. Its only effect is the explanatory status text
    // checked next.
    EXPECT_EQ(answer.value("handled", false), true) << answer.dump();
    EXPECT_EQ(status_text(files), "No direct offline pin can be changed here");

    // Free local space through the action, then the sheet of one entry.
    answer = files.invoke("files.entry-command", 1, json::array({ "free-local-space", entry_id(notes) }));
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    // Freeing space is a control write of "evict" in user.zarn.availability-control; the
    // projection itself is left as written.
    EXPECT_EQ(attribute(notes, "user.zarn.availability-control"), "evict");
    EXPECT_EQ(status_text(files), "Freeing local space of 1 item");

    // Kind 2 on the "availability" command opens the sheet for that one entry.
    files.invoke("files.entry-command", 2, json::array({ "availability", entry_id(notes) }));
    auto tree = files.a11y();
    auto const* dialog = find_node(tree, [](json const& n) { return n.value("role", "") == "dialog"; });
    ASSERT_NE(dialog, nullptr) << tree.dump();
    EXPECT_EQ(dialog->value("label", ""), "Availability — notes.txt");
    // The sheet spells out every part of the projection: residency with bytes, policy, replica
    // counts and transfer phase.
    EXPECT_EQ(dialog->value("value", ""),
        "Stored on this device (4 bytes). Automatic storage. Replicas: 2 reachable, 1 durable. Transfer: idle");
    shot(files, "availability-sheet");
}

TEST_F(Availability, UnverifiedReplicasNeedTheDestructiveConfirmation)
{
    auto& files = start_workspace(true);
    for (auto name : { "a.txt", "b.txt", "c.txt" })
        project(sandbox.file(std::string("ws/") + name, "data"), projection(resident));
    for (auto name : { "c.txt", "a.txt" }) {
        auto const p = root() / name;
        // Only c and a are marked, in reverse listing order, to show that the confirmation lists
        // them in listing order anyway.
        ASSERT_EQ(lsetxattr(p.c_str(), "user.test.unverified", "1", 1, 0), 0);
    }
    // The three new files only join the listing after a refresh, so select-all covers them.
    files.invoke("files.refresh", 1, nullptr);
    files.key("a", { "ctrl" });
    files.key("ContextMenu");
    choose(files, "Free Local Space");

    // b was evicted; a and c wait for the confirmation, in listing order.
    EXPECT_EQ(attribute(root() / "b.txt", "user.zarn.availability-control"), "evict");
    // a got no control write yet: its EBUSY answer holds it back for the confirmation instead.
    EXPECT_EQ(attribute(root() / "a.txt", "user.zarn.availability-control"), "(none)");
    // While the sheet is open, the dialog is the explorer's node; the status waits behind it.
    auto tree = files.a11y();
    auto const* dialog = find_node(tree, [](json const& n) { return n.value("role", "") == "dialog"; });
    ASSERT_NE(dialog, nullptr) << tree.dump();
    EXPECT_EQ(dialog->value("label", ""), "Remove an unverified local copy?");
    // The count covers both held-back items, a and c.
    EXPECT_EQ(dialog->value("description", ""), "2 items are in use or have no verified copy elsewhere. Press Escape to close");
    EXPECT_EQ(dialog->value("value", ""),
        "No durable copy on another device could be confirmed.. Changes that exist only on this device may be lost.. "
        "Items kept offline are not affected.");
    shot(files, "availability-destructive-sheet");

    // Enter confirms the sheet, re-sending "evict-destructive" only for the held-back items. b
    // keeps its earlier "evict".
    files.key("Enter");
    EXPECT_EQ(attribute(root() / "a.txt", "user.zarn.availability-control"), "evict-destructive");
    EXPECT_EQ(attribute(root() / "c.txt", "user.zarn.availability-control"), "evict-destructive");
    EXPECT_EQ(attribute(root() / "b.txt", "user.zarn.availability-control"), "evict");
    EXPECT_EQ(status_text(files), "Removing the local copies of 2 items");
}

}
}
