/*
 * Tests the storage-availability side of the explorer. It covers the rules that decide which
 * storage actions an entry allows, and request_storage and remove_local_copies, which turn a
 * selection into extended-attribute writes plus one status line. It also covers the real pin and
 * control writes on disk, the availability sheet, the storage menu, the published actions, and the
 * watches that announce when the service has acted. Entries come from entry() over projections
 * made by state(). FakeService records every write and answers with a per-path error number, so
 * each case can compare the exact writes, the status text and the busy list.
 */
#include "files_app/availability_actions.hpp"
#include "files_app/availability_sheet.hpp"
#include "files_app/command_table.hpp"
#include "files_app/explorer_menus.hpp"
#include "files_app/service_watch.hpp"
#include "model/control_requests.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cerrno>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace file_explorer;
using namespace file_explorer::model;
using files_app::StorageRequest;

namespace {

// The availability states the rules look at, by name.
AvailabilityProjection state(Residency residency, StoragePolicy policy = StoragePolicy::Automatic,
    bool inherited = false, TransferPhase phase = TransferPhase::Idle)
{
    // Defaults give the most common item: automatic storage, a pin not inherited from a parent,
    // and no transfer running. So state(resident) is an automatic, fully stored, idle file.
    AvailabilityProjection a;
    a.residency = residency;
    a.policy = policy;
    a.policy_inherited = inherited;
    a.transfer.phase = phase;
    return a;
}

// The name is the last path component, so "/w/report.pdf" gets "report.pdf", which the sheet title
// shows. A nullopt projection is an item without availability data: every rule is false for it and
// no sheet is built.
FileEntry entry(std::string path, std::optional<AvailabilityProjection> a, bool dir = false)
{
    FileEntry e;
    e.path = RawPath(path);
    e.name = std::string(e.path.filename());
    e.is_dir = dir;
    e.availability = std::move(a);
    return e;
}

// These byte counts come back in the sheet text: resident prints "(100 bytes)" and partial prints
// "Partly stored on this device (40 bytes)".
auto const resident = ResidencyResident { 100 };
auto const partial = ResidencyPartial { 40 };
auto const absent = ResidencyNotResident {};
auto const pinned = StoragePolicy::Pinned;
auto const automatic = StoragePolicy::Automatic;

// Records every write and answers with the error number chosen for its path (0 by default), as the
// workspace service would.
struct FakeService {
    // Writes are kept in call order, and the cases compare them as whole vectors, so order matters
    // as much as content.
    std::vector<std::string> writes; // "path name=value"
    // Maps a path to the error number its write returns; a path not listed succeeds with 0.
    std::map<std::string, int> answers;
    AttributeWriter writer()
    {
        // The writer captures this, so it must not outlive the FakeService it came from. The write
        // is recorded before the answer is looked up, so failed writes appear in writes too.
        return [this](RawPath const& path, char const* name, std::string_view value) {
            writes.push_back(std::string(path.native()) + " " + name + "=" + std::string(value));
            auto const it = answers.find(std::string(path.native()));
            return it == answers.end() ? 0 : it->second;
        };
    }
};

}

// Each row gives the expected results of the five predicates in the order keep, automatic_,
// parent, free, retry.
TEST(StorageRules, EligibilityByState)
{
    struct Case {
        char const* what;
        FileEntry e;
        bool keep, automatic_, parent, free, retry;
    } const cases[] = {
        { "no projection", entry("/w/a", std::nullopt), false, false, false, false, false },
        { "automatic, resident", entry("/w/a", state(resident)), true, false, false, true, false },
        { "automatic, partial", entry("/w/a", state(partial)), true, false, false, true, true },
        { "automatic, not resident", entry("/w/a", state(absent)), true, false, false, false, true },
        { "pinned", entry("/w/a", state(resident, pinned)), false, true, false, false, false },
        { "pinned by parent", entry("/w/a", state(resident, pinned, true)), false, false, true, false, false },
        { "folder", entry("/w/d", state(resident), true), true, false, false, false, false },
        { "downloading", entry("/w/a", state(partial, automatic, false, TransferPhase::Downloading)), true, false,
            false, false, false },
        { "uploading, resident", entry("/w/a", state(resident, automatic, false, TransferPhase::Uploading)), true,
            false, false, false, false },
        // An inherited flag without a pin still keeps the item from being freed here.
        { "inherited, automatic", entry("/w/a", state(partial, automatic, true)), true, false, true, false, true },
    };
    // In this table, only the automatic, resident, idle file may free space. Retry is expected
    // only for partly stored or absent items whose transfer is idle; a partial item that is
    // already downloading gets false.
    for (auto const& c : cases) {
        EXPECT_EQ(files_app::can_keep_offline(c.e), c.keep) << c.what;
        EXPECT_EQ(files_app::can_use_automatic(c.e), c.automatic_) << c.what;
        EXPECT_EQ(files_app::pinned_by_parent(c.e), c.parent) << c.what;
        EXPECT_EQ(files_app::can_free_space(c.e), c.free) << c.what;
        EXPECT_EQ(files_app::can_retry(c.e), c.retry) << c.what;
    }
}

// Seven fixed entries cover the states the requests care about. Each case names the request, the
// selection, the per-path answers, and the writes, status and busy paths expected back.
TEST(StorageRequests, WritesAndStatusPerCase)
{
    auto const a = entry("/w/a.txt", state(resident));
    auto const b = entry("/w/b.txt", state(resident, pinned));
    auto const parent = entry("/w/c.txt", state(resident, pinned, true));
    auto const folder = entry("/w/d", state(resident), true);
    auto const busy = entry("/w/e.txt", state(partial));
    auto const gone = entry("/w/f.txt", state(absent));
    // Resident but in the Verifying phase; the cases show it is neither evicted nor retried.
    auto const moving = entry("/w/g.txt", state(resident, automatic, false, TransferPhase::Verifying));
    struct Case {
        char const* what;
        StorageRequest request;
        std::vector<FileEntry const*> selected;
        std::map<std::string, int> answers;
        std::vector<std::string> writes;
        std::string status;
        // Paths whose eviction came back EBUSY; these are what a destructive removal would be
        // offered for.
        std::vector<std::filesystem::path> busy;
    } const cases[] = {
        { "keep offline skips the pinned one", StorageRequest::KeepOffline, { &a, &b }, {},
            { "/w/a.txt user.zarn.pin=pinned" }, "Keeping 1 item offline", {} },
        { "automatic storage unpins", StorageRequest::UseAutomatic, { &a, &b }, {},
            { "/w/b.txt user.zarn.pin=automatic" }, "Using automatic storage for 1 item", {} },
        { "a parent's pin is not changed here", StorageRequest::UseAutomatic, { &parent }, {}, {},
            "No direct offline pin can be changed here", {} },
        { "nothing to pin", StorageRequest::KeepOffline, { &b, &parent }, {}, {}, "No selected item needs an offline pin",
            {} },
        { "pinned, folder, busy transfer and absent items are never evicted", StorageRequest::FreeSpace,
            { &b, &parent, &folder, &moving, &gone }, {}, {}, "No selected item can release local space", {} },
        { "all evictions accepted", StorageRequest::FreeSpace, { &a, &busy }, {},
            { "/w/a.txt user.zarn.availability-control=evict", "/w/e.txt user.zarn.availability-control=evict" },
            "Freeing local space of 2 items", {} },
        { "busy and failed: the error is reported, the busy one waits", StorageRequest::FreeSpace, { &a, &busy, &moving, &b },
            { { "/w/a.txt", EBUSY }, { "/w/e.txt", EROFS } },
            { "/w/a.txt user.zarn.availability-control=evict", "/w/e.txt user.zarn.availability-control=evict" },
            "Could not free local space: /w/e.txt: Read-only file system", { "/w/a.txt" } },
        { "only busy: confirmation", StorageRequest::FreeSpace, { &a }, { { "/w/a.txt", EBUSY } },
            { "/w/a.txt user.zarn.availability-control=evict" },
            "Safety could not be verified; confirmation is required", { "/w/a.txt" } },
        { "retry: partly stored and absent, never the resident", StorageRequest::Retry, { &a, &busy, &gone }, {},
            { "/w/e.txt user.zarn.availability-control=retry", "/w/f.txt user.zarn.availability-control=retry" },
            "Retrying 2 transfers", {} },
        { "retry errors are joined, and every item is tried", StorageRequest::Retry, { &busy, &gone },
            { { "/w/e.txt", ENOENT }, { "/w/f.txt", EOPNOTSUPP } },
            { "/w/e.txt user.zarn.availability-control=retry", "/w/f.txt user.zarn.availability-control=retry" },
            "Could not retry the transfer: /w/e.txt: No such file or directory; /w/f.txt: Operation not supported", {} },
        { "nothing to retry", StorageRequest::Retry, { &a, &moving }, {}, {}, "No selected item has a transfer to retry",
            {} },
        { "a pin that fails", StorageRequest::KeepOffline, { &a }, { { "/w/a.txt", EBUSY } },
            { "/w/a.txt user.zarn.pin=pinned" }, "Could not change offline storage: /w/a.txt: Device or resource busy",
            {} },
    };
    // A new FakeService per case keeps writes from one case out of the next.
    for (auto const& c : cases) {
        FakeService service;
        service.answers = c.answers;
        // Ineligible items are skipped without a write, and a status is reported even when nothing
        // was written. Pin requests write user.zarn.pin as "pinned" or "automatic"; eviction and
        // retry write user.zarn.availability-control as "evict" or "retry".
        auto const out = files_app::request_storage(c.request, c.selected, service.writer());
        EXPECT_EQ(service.writes, c.writes) << c.what;
        EXPECT_EQ(out.status, c.status) << c.what;
        EXPECT_EQ(out.busy, c.busy) << c.what;
    }
}

TEST(StorageRequests, AThousandItemsAreEachWrittenOnceWithOneStatus)
{
    // All entries are built before any pointer is taken, because push_back may reallocate and
    // would leave earlier pointers dangling.
    std::vector<FileEntry> entries;
    for (int i = 0; i < 1000; ++i)
        entries.push_back(entry("/w/" + std::to_string(i), state(resident)));
    std::vector<FileEntry const*> selected;
    for (auto const& e : entries)
        selected.push_back(&e);
    FakeService service;
    auto const out = files_app::request_storage(StorageRequest::KeepOffline, selected, service.writer());
    EXPECT_EQ(service.writes.size(), 1000u);
    EXPECT_EQ(service.writes[999], "/w/999 user.zarn.pin=pinned");
    // Besides one write per item, this shows the count in the status is grouped with a comma.
    EXPECT_EQ(out.status, "Keeping 1,000 items offline");
}

// remove_local_copies writes "evict-destructive" for each path in the order given, so /w/z comes
// before /w/a without sorting.
TEST(StorageRequests, ConfirmedEvictionWritesTheListInOrder)
{
    FakeService service;
    std::vector<std::filesystem::path> const paths { "/w/z", "/w/a" };
    auto out = files_app::remove_local_copies(paths, service.writer());
    EXPECT_EQ(service.writes, (std::vector<std::string> { "/w/z user.zarn.availability-control=evict-destructive",
                                  "/w/a user.zarn.availability-control=evict-destructive" }));
    EXPECT_EQ(out.status, "Removing the local copies of 2 items");
    // Busy is no special case once confirmed.
    service.answers["/w/a"] = EBUSY;
    out = files_app::remove_local_copies(paths, service.writer());
    EXPECT_EQ(out.status, "Could not free local space: /w/a: Device or resource busy");
    EXPECT_TRUE(out.busy.empty());
}

// With a count of 1 the summary uses the singular "1 item is".
TEST(StorageRequests, DestructiveSheetTexts)
{
    auto const texts = files_app::destructive_eviction_texts(1);
    EXPECT_EQ(texts.title, "Remove an unverified local copy?");
    EXPECT_EQ(texts.summary, "1 item is in use or has no verified copy elsewhere.");
    EXPECT_EQ(texts.details, (std::vector<std::string> { "No durable copy on another device could be confirmed.",
                                 "Changes that exist only on this device may be lost.",
                                 "Items kept offline are not affected." }));
}

// The real attribute writes, on a file system that takes user attributes.
TEST(ControlWrites, WriteTheExactTextOnTheItemAndNeverThroughALink)
{
    files_test::TempDir dir;
    auto const file = dir.write("report.pdf", "x");
    // write_pin with true stores "pinned". lgetxattr reads the attribute of the path itself, not
    // of a link target.
    ASSERT_TRUE(write_pin(RawPath(file), true));
    char value[64] = {};
    ssize_t n = lgetxattr(file.c_str(), "user.zarn.pin", value, sizeof value);
    // Clamping n to 0 turns a failed read (-1) into an empty string instead of passing a negative
    // length to the string constructor.
    ASSERT_EQ(std::string(value, std::max<ssize_t>(n, 0)), "pinned");
    // The same buffer is reused; n bounds the string, so bytes left over from the earlier read do
    // not matter.
    ASSERT_TRUE(write_availability_command(RawPath(file), AvailabilityCommand::EvictDestructive));
    n = lgetxattr(file.c_str(), "user.zarn.availability-control", value, sizeof value);
    EXPECT_EQ(std::string(value, std::max<ssize_t>(n, 0)), "evict-destructive");

    auto const target = dir.write("target.pdf", "x");
    auto const link = dir / "link.pdf";
    std::filesystem::create_symlink(target, link);
    // Writing a pin through a symbolic link must fail. The lgetxattr of -1 on the target then
    // confirms nothing reached the file behind the link.
    auto const through = write_pin(RawPath(link), false);
    EXPECT_FALSE(through);
    EXPECT_EQ(lgetxattr(target.c_str(), "user.zarn.pin", value, sizeof value), -1) << "written through the link";

    // For a missing file, the error carries both ENOENT and its system text.
    auto const vanished = write_availability_command(RawPath(dir / "gone.pdf"), AvailabilityCommand::Retry);
    ASSERT_FALSE(vanished);
    EXPECT_EQ(vanished.error().error_number, ENOENT);
    EXPECT_EQ(vanished.error().description, "No such file or directory");
}

// Each sheet has four detail lines in a fixed order: residency, storage policy, replicas, and
// transfer state or recorded error.
TEST(AvailabilitySheet, FourLinesPerState)
{
    auto with_error = state(partial);
    // When an error text and its time are recorded, the fourth line shows the text exactly as
    // stored instead of "Transfer: idle".
    with_error.transfer.last_error = "Peer went away: ECONNRESET (3 retries)";
    with_error.transfer.last_error_at_ms = 1;
    // The largest unsigned 64-bit size prints as 9,223,372,036,854,775,807, the largest signed
    // 64-bit value, so the count is capped. The same case shows an inherited pin as "Kept offline
    // by a parent folder".
    auto huge = state(ResidencyResident { std::numeric_limits<std::uint64_t>::max() }, pinned, true,
        TransferPhase::Uploading);
    // Known replicas print as "3 reachable, 1 durable"; without them the line reads "Replicas not
    // verified yet".
    huge.replicas = ReplicasKnown { 3, 1 };
    struct Case {
        char const* what;
        AvailabilityProjection a;
        std::vector<std::string> lines;
    } const cases[] = {
        { "online only", state(absent),
            { "Not stored on this device", "Automatic storage", "Replicas not verified yet", "Transfer: idle" } },
        { "recorded error shown as it is", with_error,
            { "Partly stored on this device (40 bytes)", "Automatic storage", "Replicas not verified yet",
                "Peer went away: ECONNRESET (3 retries)" } },
        { "largest counts capped", huge,
            { "Stored on this device (9,223,372,036,854,775,807 bytes)", "Kept offline by a parent folder",
                "Replicas: 3 reachable, 1 durable", "Transfer: uploading" } },
        { "pinned here", state(resident, pinned),
            { "Stored on this device (100 bytes)", "Kept offline", "Replicas not verified yet", "Transfer: idle" } },
    };
    // The title is "Availability — " plus the entry name. The sheet never offers a confirm action.
    for (auto const& c : cases) {
        auto const sheet = files_app::availability_sheet(entry("/w/report.pdf", c.a));
        ASSERT_TRUE(sheet) << c.what;
        EXPECT_EQ(sheet->title, "Availability — report.pdf") << c.what;
        EXPECT_EQ(sheet->details, c.lines) << c.what;
        EXPECT_FALSE(sheet->confirm) << c.what;
    }
    EXPECT_FALSE(files_app::availability_sheet(entry("/w/plain", std::nullopt)));
}

TEST(StorageMenu, EntriesInOrderWithTheInertParentPin)
{
    std::vector<FileEntry> const entries { entry("/w/a", state(resident)), entry("/w/b", state(resident, pinned)),
        entry("/w/c", state(partial, pinned, true)), entry("/w/plain", std::nullopt) };
    // Indices refer to the fixed entries: 0 automatic, 1 pinned, 2 pinned by parent and partly
    // stored, 3 without availability data. Labels are message ids, and entries without a command
    // get " (inert)" appended.
    auto menu_for = [&](std::vector<std::size_t> selected, std::optional<std::size_t> primary) {
        files_app::MenuContext ctx { .location = "/w", .entries = entries, .selected = selected, .primary = primary };
        std::vector<std::string> out;
        for (auto const& e : files_app::build_entry_menu(ctx)) {
            if (e.separator)
                out.push_back("-");
            else
                out.push_back(e.command ? e.label : e.label + " (inert)");
        }
        return out;
    };
    // Returns the items from the first "from" up to but not including "to". It returns empty when
    // "from" is missing or "to" comes first, and runs to the end when only "to" is missing.
    auto slice = [](std::vector<std::string> const& menu, std::string const& from, std::string const& to) {
        auto b = std::ranges::find(menu, from);
        auto e = std::ranges::find(menu, to);
        return b < e ? std::vector<std::string>(b, e) : std::vector<std::string> {};
    };
    // A pinned and an unpinned item: both pin entries, after a separator, before the menu goes on.
    EXPECT_EQ(slice(menu_for({ 0, 1 }, 0), "files-archive-compress", "files-menu-new-folder"),
        (std::vector<std::string> { "files-archive-compress", "-", "files-keep-offline", "files-use-automatic-storage",
            "files-free-local-space", "-" }));
    // Only a parent's pin: the inert line, and retry for the partly stored item; one primary adds
    // the sheet after Properties.
    EXPECT_EQ(slice(menu_for({ 2 }, 2), "files-archive-compress", "files-menu-new-folder"),
        (std::vector<std::string> { "files-archive-compress", "-", "files-pinned-by-parent (inert)",
            "files-retry-download", "files-menu-properties", "files-availability-title-short", "-" }));
    // Nothing with availability: no separator, no storage entries, no sheet.
    EXPECT_EQ(slice(menu_for({ 3 }, 3), "files-archive-compress", "files-menu-new-folder"),
        (std::vector<std::string> { "files-archive-compress", "files-menu-properties", "-" }));
}

// entry_resource publishes the entry's actions; ids keeps the files.entry-command ones as
// "id:command:kind". The retry action's id is retry-download, but its command payload is
// retry-transfer.
TEST(StorageActions, PublishedAsTheEntryStateAllows)
{
    std::vector<FileEntry> const entries { entry("/w/a", state(partial)), entry("/w/b", state(resident, pinned, true)) };
    files_app::ResourceContext ctx { .location = "/w", .entries = entries };
    auto ids = [&](FileEntry const& e) {
        std::vector<std::string> out;
        for (auto const& action : files_app::entry_resource(ctx, e, true).actions)
            if (action.address == "files.entry-command")
                out.push_back(action.id + ":" + action.payload[0].get<std::string>() + ":" + std::to_string(action.kind));
        return out;
    };
    auto const a = ids(entries[0]);
    // Starting at the availability action skips the actions published before it. If that action is
    // missing, tail is empty and the comparison fails.
    auto const tail = std::vector<std::string>(std::ranges::find(a, "availability:availability:2"), a.end());
    EXPECT_EQ(tail, (std::vector<std::string> { "availability:availability:2", "keep-offline:keep-offline:1",
                        "free-local-space:free-local-space:1", "retry-download:retry-transfer:1" }));
    auto const b = ids(entries[1]);
    // For an item pinned only by a parent, the sheet action is the last one published, with no
    // keep-offline, free-space or retry action after it.
    EXPECT_EQ(b.back(), "availability:availability:2") << "a parent's pin publishes no storage action";
}

TEST(ServiceWatch, AnnouncesWhenTheServiceHasActed)
{
    files_app::ServiceWatches watches;
    // The fourth field is the transfer error seen when the request was made; none here.
    watches.watch({ "/w/report.pdf", StorageRequest::KeepOffline, false, std::nullopt });
    std::vector<FileEntry> entries { entry("/w/report.pdf", state(absent)) };
    // take_finished returns nothing while the watched item has not yet reached the requested
    // state. KeepOffline needs the item pinned, fully stored and no longer downloading.
    EXPECT_EQ(watches.take_finished(entries), std::nullopt);
    // Pinned but still downloading: not yet.
    entries[0].availability = state(partial, pinned, false, TransferPhase::Downloading);
    EXPECT_EQ(watches.take_finished(entries), std::nullopt);
    entries[0].availability = state(resident, pinned);
    EXPECT_EQ(watches.take_finished(entries), "report.pdf is now available offline");
    // A watch that has announced is removed.
    EXPECT_TRUE(watches.empty());

    // A new transfer error is the service's answer too; an error recorded before the request is not.
    auto failed = state(partial);
    failed.transfer.last_error = "old";
    entries[0].availability = failed;
    // "old" was already the error when the retry was requested, so finding it again is not an
    // answer; only a different text finishes the watch.
    watches.watch({ "/w/report.pdf", StorageRequest::Retry, false, std::string("old") });
    EXPECT_EQ(watches.take_finished(entries), std::nullopt);
    entries[0].availability->transfer.last_error = "host unreachable";
    EXPECT_EQ(watches.take_finished(entries), "report.pdf: host unreachable");

    // Several at once are counted; vanished items are forgotten silently.
    watches.watch({ "/w/a", StorageRequest::FreeSpace, false, std::nullopt });
    watches.watch({ "/w/b", StorageRequest::FreeSpace, false, std::nullopt });
    watches.watch({ "/w/gone", StorageRequest::FreeSpace, false, std::nullopt });
    std::vector<FileEntry> const freed { entry("/w/a", state(absent)), entry("/w/b", state(absent)) };
    // Two finished FreeSpace watches give one counted message. The watch for /w/gone, whose path
    // is not among the entries, is dropped without any message.
    EXPECT_EQ(watches.take_finished(freed), "2 items no longer take space on this device");
    EXPECT_TRUE(watches.empty());
}
