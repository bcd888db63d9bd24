// The storage commands through the explorer widget, over a workspace folder of plain files whose
// projections are written by hand, with a stand-in answering for the workspace service.
#include "files_app/file_explorer_widget.hpp"
#include "platform/ui/offscreen_renderer.hpp"
#include "support/temp_dir.hpp"
#include "tests/model/projection_fixtures.hpp"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>
#include <set>

using namespace file_explorer;
using files_app::FileExplorerWidget;
using nlohmann::json;

namespace {

// lsetxattr acts on the path itself without following a symlink, and a failure throws, so a broken
// fixture aborts the test.
void set_attribute(std::filesystem::path const& p, char const* name, std::string const& value)
{
    if (lsetxattr(p.c_str(), name, value.data(), value.size(), 0) != 0)
        throw std::runtime_error("lsetxattr failed");
}

std::string attribute(std::filesystem::path const& p, char const* name)
{
    char value[256];
    // At most 256 bytes are read; a missing attribute, a longer value or any other error all come
    // back as "(none)".
    ssize_t n = lgetxattr(p.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
}

// Starts from the shared availability fixture and overrides only residency, policy and transfer
// phase. For example, projection(resident, "pinned") gives a 4-byte resident, pinned and idle
// item.
json projection(json residency, std::string policy = "automatic", std::string phase = "idle")
{
    auto a = model_test::availability();
    a["residency"] = std::move(residency);
    a["policy"] = std::move(policy);
    // policy_inherited is set to false, so the policy reads as the item's own rather than one
    // taken from a parent folder.
    a["policy_inherited"] = false;
    a["transfer"]["phase"] = std::move(phase);
    return a;
}

// The 4 bytes match the "data" content that the fixture writes into each file.
json const resident = { { "state", "resident" }, { "bytes", 4 } };
json const not_resident = { { "state", "not_resident" } };

// A workspace folder with report.pdf (stored, automatic) and notes.txt (stored, automatic).
struct Workspace {
    // This is the home folder passed to the widget, kept apart from the workspace root.
    files_test::TempDir home;
    // This is the workspace folder; it is named in ZARN_WORKSPACE_ROOTS before the widget is
    // built.
    files_test::TempDir root;
    std::unique_ptr<FileExplorerWidget> widget;
    // Entries are full native paths, matched against path.native() inside the writer.
    std::set<std::string> unverified; // paths whose "evict" the service answers with EBUSY
    std::vector<std::string> requests;

    Workspace()
    {
        // The environment, the files and their projections are all in place before the widget is
        // built and navigates, so the first listing already sees them as workspace items.
        setenv("ZARN_WORKSPACE_ROOTS", root.path().c_str(), 1);
        for (auto name : { "notes.txt", "report.pdf" })
            set_attribute(root.write(name, "data"), "user.zarn.availability", projection(resident).dump());
        widget = std::make_unique<FileExplorerWidget>(std::nullopt, home.path());
        // The stand-in records the request on the item, as the service would see it, and answers.
        widget->controller().set_attribute_writer(
            [this](model::RawPath const& path, char const* name, std::string_view value) {
                // The request is recorded before the answer is chosen, so refused evictions still
                // show up in requests.
                requests.push_back(std::string(path.filename()) + " " + std::string(value));
                if (value == "evict" && unverified.contains(std::string(path.native())))
                    return EBUSY;
                // Any request that is not refused is written onto the plain file, so attribute()
                // can later read what the widget asked for.
                return model::set_own_attribute(path, name, value);
            });
        widget->controller().navigate(root.path());
    }
    // The variable is cleared again so that later tests in the process do not inherit the root.
    ~Workspace() { unsetenv("ZARN_WORKSPACE_ROOTS"); }

    files_app::ExplorerController& c() { return widget->controller(); }
    // A linear search by name that returns an empty id when no entry matches.
    std::string id_of(std::string const& name)
    {
        for (auto const& e : widget->state().entries)
            if (e.name == name)
                return files_app::entry_resource_id(e);
        return {};
    }
    // Kind 1 is the default used for storage effects. The tests show kind 2 accepted for
    // "availability" and refused for "keep-offline".
    platform::ui::InvokeAnswer entry_command(std::string const& operation, std::string const& name, int kind = 1)
    {
        return widget->invoke("files.entry-command", kind, json::array({ operation, id_of(name) }), {});
    }
    std::string status() const { return widget->state().status.value_or(""); }
    // Keeps a picture of the window when FILES_TEST_SHOTS names a folder.
    void shot(std::string const& name)
    {
        char const* folder = std::getenv("FILES_TEST_SHOTS");
        if (!folder)
            return;
        // A fixed 900×560 surface, so pictures from different runs line up.
        platform::ui::OffscreenRenderer renderer({ 900, 560 });
        auto surface = renderer.render_resilient(*widget);
        EXPECT_TRUE(platform::ui::write_png(surface.get(), std::filesystem::path(folder) / (name + ".png")));
    }
};

}

TEST(StorageFlow, FreeSpaceWithAnUnverifiedReplicaAsksAndConfirmsInOrder)
{
    Workspace w;
    w.unverified = { (w.root / "notes.txt").string(), (w.root / "report.pdf").string() };
    w.c().select_all();
    // Through the menu's row: every selected item, one status line, then the sheet for the busy ones.
    w.c().run_command(*files_app::find_command("free-local-space"), {});
    // One evict per selected item, in listing order, and both are sent before any sheet is shown.
    EXPECT_EQ(w.requests, (std::vector<std::string> { "notes.txt evict", "report.pdf evict" }));
    EXPECT_EQ(w.status(), "Safety could not be verified; confirmation is required");
    auto const* sheet = w.widget->sheet().sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title, "Remove an unverified local copy?");
    EXPECT_EQ(sheet->summary, "2 items are in use or have no verified copy elsewhere.");
    EXPECT_EQ(sheet->details.size(), 3u);
    ASSERT_TRUE(sheet->confirm);
    // The confirm action carries the refused paths, so confirming acts on exactly this list.
    auto const* eviction = std::get_if<files_app::DestructiveEviction>(&*sheet->confirm);
    ASSERT_NE(eviction, nullptr);
    EXPECT_EQ(eviction->paths, (std::vector<std::filesystem::path> { w.root / "notes.txt", w.root / "report.pdf" }));
    w.shot("destructive-eviction-sheet");

    // Enter confirms: "evict-destructive" to exactly the listed paths, in their order.
    platform::ui::Context ctx;
    // Cleared so that only the writes caused by Enter are compared.
    w.requests.clear();
    w.widget->handle_event(platform::ui::KeyEvent { "Enter", 0, true, false }, ctx);
    EXPECT_FALSE(w.widget->sheet().is_open());
    EXPECT_EQ(w.requests, (std::vector<std::string> { "notes.txt evict-destructive", "report.pdf evict-destructive" }));
    EXPECT_EQ(attribute(w.root / "report.pdf", "user.zarn.availability-control"), "evict-destructive");
    EXPECT_EQ(w.status(), "Removing the local copies of 2 items");
}

TEST(StorageFlow, DismissingTheSheetDropsTheList)
{
    Workspace w;
    w.unverified = { (w.root / "report.pdf").string() };
    // Only report.pdf is refused, so the sheet opens for that single item.
    ASSERT_TRUE(w.entry_command("free-local-space", "report.pdf").kind == platform::ui::InvokeAnswer::Kind::Handled);
    ASSERT_TRUE(w.widget->sheet().is_open());
    platform::ui::Context ctx;
    w.requests.clear();
    w.widget->handle_event(platform::ui::KeyEvent { "Escape", 0, true, false }, ctx);
    EXPECT_FALSE(w.widget->sheet().is_open());
    // Escape drops the list, so no evict-destructive write follows.
    EXPECT_TRUE(w.requests.empty());
}

TEST(StorageFlow, KeepOfflineReloadsAndTheStatusFollowsTheService)
{
    Workspace w;
    auto const report = w.root / "report.pdf";
    set_attribute(report, "user.zarn.availability", projection(not_resident).dump());
    // Enough items that the folder's own interval is longer than the shortest.
    for (int i = 0; i < 600; ++i)
        w.root.write("filler-" + std::to_string(i));
    w.c().refresh();
    ASSERT_GT(files_app::rescan_interval(w.widget->state().entries.size()), files_app::rescan_interval(0));
    auto answer = w.entry_command("keep-offline", "report.pdf");
    EXPECT_TRUE(answer.kind == platform::ui::InvokeAnswer::Kind::Handled);
    EXPECT_EQ(attribute(report, "user.zarn.pin"), "pinned");
    EXPECT_EQ(w.status(), "Keeping 1 item offline");

    // The service starts the download: the folder is rescanned at the shortest interval meanwhile.
    platform::ui::Context ctx;
    auto downloading = projection({ { "state", "partial" }, { "resident_bytes", 1 } }, "pinned", "downloading");
    downloading["transfer"]["progress"] = { { "completed_bytes", 1 }, { "total_bytes", 4 } };
    set_attribute(report, "user.zarn.availability", downloading.dump());
    // now is set exactly to the scheduled refresh, so sync performs a rescan and reads the new
    // projection.
    ctx.now = *w.widget->state().next_refresh;
    w.widget->sync(ctx);
    EXPECT_EQ(w.status(), "Keeping 1 item offline") << "not done yet";
    // While any transfer is in progress, the next rescan is scheduled at the shortest interval,
    // rescan_interval(0).
    EXPECT_EQ(*w.widget->state().next_refresh - ctx.now, files_app::rescan_interval(0));

    // Done: the badge's projection is the new one, and the status line says so.
    set_attribute(report, "user.zarn.availability", projection(resident, "pinned").dump());
    ctx.now = *w.widget->state().next_refresh;
    w.widget->sync(ctx);
    EXPECT_EQ(w.status(), "report.pdf is now available offline");
    // Once the phase is idle again, the schedule returns to the interval for the current entry
    // count, here over 600.
    EXPECT_EQ(*w.widget->state().next_refresh - ctx.now, files_app::rescan_interval(w.widget->state().entries.size()))
        << "back to the folder's own interval once the transfer ended";
    auto const& entries = w.widget->state().entries;
    auto const it = std::ranges::find(entries, std::string("report.pdf"), &model::FileEntry::name);
    ASSERT_NE(it, entries.end());
    // The policy is parsed from the projection that was written by hand, not from the pin
    // attribute.
    EXPECT_EQ(it->availability->policy, model::StoragePolicy::Pinned);
}

TEST(StorageFlow, AvailabilitySheetOfTheInvokedEntryAndRefusals)
{
    Workspace w;
    ASSERT_TRUE(w.entry_command("availability", "report.pdf", 2).kind == platform::ui::InvokeAnswer::Kind::Handled);
    auto const* sheet = w.widget->sheet().sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title, "Availability — report.pdf");
    EXPECT_EQ(sheet->details.size(), 4u);
    // Storage commands are effects; a navigation kind is refused.
    EXPECT_EQ(w.entry_command("keep-offline", "report.pdf", 2).error, "file command has an invalid operation kind");
    // A file system that refuses the write: its error in the status, nothing else breaks.
    w.c().set_attribute_writer([](model::RawPath const&, char const*, std::string_view) { return EOPNOTSUPP; });
    ASSERT_TRUE(w.entry_command("retry-transfer", "report.pdf").kind == platform::ui::InvokeAnswer::Kind::Handled);
    // report.pdf's projection is in the idle phase, so nothing qualifies for a retry and no error
    // is shown.
    EXPECT_EQ(w.status(), "No selected item has a transfer to retry");
    ASSERT_TRUE(w.entry_command("keep-offline", "report.pdf").kind == platform::ui::InvokeAnswer::Kind::Handled);
    // The status names the path and the system's text for EOPNOTSUPP.
    EXPECT_EQ(w.status(), "Could not change offline storage: " + (w.root / "report.pdf").string()
            + ": Operation not supported");
}
