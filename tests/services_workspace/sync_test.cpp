// Two devices sharing one replica: versions, new items, moves and deletions cross through the replica's
// logs; concurrent edits become a conflict on both sides; a device that was away catches up.
#include "mounted_workspace.hpp"

#include "model/projection_readers.hpp"
#include "model/uuid.hpp"
#include "dav_collection.hpp"
#include "workspace/identity.hpp"
#include "workspace/replica_log.hpp"
#include "workspace/replica_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace workspace_test {
namespace {

namespace fs = std::filesystem;
namespace model = file_explorer::model;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

bool present(fs::path const& path)
{
    struct stat st {};
    // lstat does not follow a final symlink, so any existing entry counts, and a missing entry or
    // a failed lookup counts as absent.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string binary_content(std::size_t size)
{
    // A deterministic byte pattern that varies with position, so bytes moved or dropped in transit
    // would change the comparison.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7919 + i / 251) & 0xff);
    return bytes;
}

DaemonOptions device(std::string name, fs::path const& replica)
{
    // Every device in these tests uses the same sync interval, 0, and drives each pass through the
    // "sync-now" control; the timer test below sets a different value.
    return DaemonOptions { .device = std::move(name), .replica_folder = replica, .extra = { "--sync-interval", "0" } };
}

// Two workspaces on one replica folder. m_replica is declared first, so it exists before both
// devices are built and is destroyed after them.
class TwoDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_a.start());
        ASSERT_TRUE(m_b.start());
    }

    // Publishes on `from`, then applies on `to`.
    void sync(MountedWorkspace& from, MountedWorkspace& to)
    {
        // One "sync-now" pass on each side, with `from` first so what it publishes is there when
        // `to` runs its pass; each reply is expected to begin with "published".
        EXPECT_THAT(from.control("sync-now"), StartsWith("published")) << from.log();
        EXPECT_THAT(to.control("sync-now"), StartsWith("published")) << to.log();
    }

    files_test::TempDir m_replica;
    MountedWorkspace m_a { device("laptop", m_replica.path()) };
    MountedWorkspace m_b { device("desktop", m_replica.path()) };
};

TEST_F(TwoDevices, AVersionWrittenOnOneAppearsOnTheOtherAndEditsComeBack)
{
    // 300,000 bytes, larger than a trivial write.
    std::string const content = binary_content(300'000);
    ASSERT_EQ(::mkdir(m_a.path("docs").c_str(), 0755), 0);
    ASSERT_TRUE(write_file(m_a.path("docs/plan.bin"), content));
    // Looked up on B before it exists: the kernel must not keep that answer.
    EXPECT_FALSE(present(m_b.path("docs")));
    sync(m_a, m_b);

    struct stat st {};
    // On failure the desktop's log is printed to show why the item did not arrive.
    ASSERT_EQ(::stat(m_b.path("docs/plan.bin").c_str(), &st), 0) << m_b.log();
    EXPECT_EQ(std::size_t(st.st_size), content.size());
    // The item arrives as projected: its metadata is present, but its content has not yet been
    // fetched.
    EXPECT_EQ(attribute(m_b.path("docs/plan.bin"), "user.zarn.sync"), "projected");
    auto history = model::read_history(m_b.path("docs/plan.bin").string());
    ASSERT_TRUE(history);
    ASSERT_EQ(history->versions.size(), 1u);
    auto const laptop = workspace::derived_device_key("laptop");
    // The first version's device key must be the laptop's key derived from its name.
    EXPECT_TRUE(std::equal(laptop.begin(), laptop.end(), history->versions[0].actor.device.begin()));
    EXPECT_EQ(read_file(m_b.path("docs/plan.bin")), content);
    // Both sides must use the same record id for the item.
    EXPECT_EQ(model::read_record_id(m_b.path("docs/plan.bin").string()), model::read_record_id(m_a.path("docs/plan.bin").string()));

    // The same entries met again (a copy of the laptop's log) change nothing.
    fs::path const laptop_log = fs::directory_iterator(m_replica.path() / "log")->path();
    fs::copy(laptop_log, m_replica.path() / "log" / std::string(32, 'a'));
    EXPECT_THAT(m_b.control("sync-now"), StartsWith("published"));
    history = model::read_history(m_b.path("docs/plan.bin").string());
    ASSERT_TRUE(history);
    EXPECT_EQ(history->versions.size(), 1u);
    EXPECT_TRUE(history->conflicts.empty());
    EXPECT_FALSE(present(m_b.path("docs 2"))) << "a folder already here is not made twice";

    // An edit on the desktop travels back and becomes the newest version, versions[0], with the
    // desktop's key.
    ASSERT_TRUE(write_file(m_b.path("docs/plan.bin"), "edited on the desktop"));
    sync(m_b, m_a);
    EXPECT_EQ(read_file(m_a.path("docs/plan.bin")), "edited on the desktop") << m_a.log();
    history = model::read_history(m_a.path("docs/plan.bin").string());
    ASSERT_TRUE(history);
    ASSERT_EQ(history->versions.size(), 2u);
    auto const desktop = workspace::derived_device_key("desktop");
    EXPECT_TRUE(std::equal(desktop.begin(), desktop.end(), history->versions[0].actor.device.begin()));
    EXPECT_TRUE(history->conflicts.empty());

    // Already applied entries are not applied twice.
    EXPECT_EQ(m_a.control("sync-now"), "published 0, applied 0");
}

TEST_F(TwoDevices, RenamesAndDeletionsPropagateUnlessTheOtherSideChangedTheItem)
{
    ASSERT_EQ(::mkdir(m_a.path("archive").c_str(), 0755), 0);
    for (auto name : { "moved.txt", "gone.txt", "edited-there.txt" })
        ASSERT_TRUE(write_file(m_a.path(name), name));
    sync(m_a, m_b);
    ASSERT_EQ(read_file(m_b.path("moved.txt")), "moved.txt");
    // The kernel holds B's answers for these names now.
    EXPECT_TRUE(present(m_b.path("gone.txt")));
    EXPECT_FALSE(present(m_b.path("archive/kept.txt")));

    // A moves one file, deletes two, and B meanwhile edits one of the deleted files, all before
    // the next sync.
    ASSERT_EQ(::rename(m_a.path("moved.txt").c_str(), m_a.path("archive/kept.txt").c_str()), 0);
    ASSERT_EQ(::unlink(m_a.path("gone.txt").c_str()), 0);
    ASSERT_EQ(::unlink(m_a.path("edited-there.txt").c_str()), 0);
    ASSERT_TRUE(write_file(m_b.path("edited-there.txt"), "changed on the desktop"));
    sync(m_a, m_b);

    EXPECT_FALSE(present(m_b.path("moved.txt")));
    EXPECT_EQ(read_file(m_b.path("archive/kept.txt")), "moved.txt");
    EXPECT_FALSE(present(m_b.path("gone.txt")));
    EXPECT_EQ(read_file(m_b.path("edited-there.txt")), "changed on the desktop") << "an edit outlives a deletion it did not see";
    // …and comes back to the side that deleted it.
    sync(m_b, m_a);
    EXPECT_EQ(read_file(m_a.path("edited-there.txt")), "changed on the desktop");
}

TEST_F(TwoDevices, ConcurrentEditsBecomeAConflictOnBothSidesAndOneResolutionSettlesBoth)
{
    // A base version is shared first so both sides' edits have the same parent.
    ASSERT_TRUE(write_file(m_a.path("notes.txt"), "base\n"));
    sync(m_a, m_b);
    ASSERT_EQ(read_file(m_b.path("notes.txt")), "base\n");
    // Both sides edit before either syncs, then syncs run in both directions so each side sees
    // both edits.
    ASSERT_TRUE(write_file(m_a.path("notes.txt"), "from the laptop\n"));
    ASSERT_TRUE(write_file(m_b.path("notes.txt"), "from the desktop\n"));
    sync(m_a, m_b);
    sync(m_b, m_a);

    std::string incoming_on_a;
    for (auto* ws : { &m_a, &m_b }) {
        auto history = model::read_history(ws->path("notes.txt").string());
        ASSERT_TRUE(history) << ws->log();
        ASSERT_EQ(history->conflicts.size(), 1u) << ws->log();
        EXPECT_EQ(history->conflicts[0].status, model::ConflictStatus::Open);
        EXPECT_EQ(history->versions.size(), 3u) << "base and both edits";
        // Each side keeps one head even with the conflict open, and each keeps its own edit in the
        // file.
        ASSERT_EQ(history->heads.size(), 1u);
        if (ws == &m_a)
            incoming_on_a = model::format_uuid(history->conflicts[0].versions.at(1));
    }
    EXPECT_EQ(read_file(m_a.path("notes.txt")), "from the laptop\n");
    EXPECT_EQ(read_file(m_b.path("notes.txt")), "from the desktop\n");

    auto history = model::read_history(m_a.path("notes.txt").string());
    // A resolve request with the UseOther strategy, written as JSON to the history-control
    // attribute and naming the conflict and the incoming version.
    nlohmann::json const request = { { "schema_version", 1 },
        { "operation",
            { { "operation", "resolve_conflict" }, { "conflict_id", model::format_uuid(history->conflicts[0].id) },
                { "strategy", "UseOther" }, { "version_id", incoming_on_a } } } };
    ASSERT_EQ(set_attribute(m_a.path("notes.txt"), "user.zarn.history-control", request.dump()), 0);
    // The laptop publishes the resolution and the desktop applies it, so both end up resolved,
    // with the same heads and the desktop's text.
    sync(m_a, m_b);
    EXPECT_EQ(read_file(m_a.path("notes.txt")), "from the desktop\n");

    history = model::read_history(m_b.path("notes.txt").string());
    ASSERT_TRUE(history);
    ASSERT_EQ(history->conflicts.size(), 1u);
    EXPECT_EQ(history->conflicts[0].status, model::ConflictStatus::Resolved) << m_b.log();
    ASSERT_TRUE(history->conflicts[0].resolution);
    EXPECT_EQ(history->conflicts[0].resolution->strategy, model::ConflictStrategy::UseOther);
    EXPECT_EQ(history->heads, model::read_history(m_a.path("notes.txt").string())->heads);
    EXPECT_EQ(read_file(m_b.path("notes.txt")), "from the desktop\n");
}

TEST_F(TwoDevices, ADeviceThatWasAwayCatchesUpWhenItStartsAndDamagedEntriesAreSkipped)
{
    // B is stopped cleanly before A writes and publishes.
    ASSERT_EQ(m_b.stop(), 0);
    ASSERT_TRUE(write_file(m_a.path("while-away.txt"), "written while the desktop was off"));
    ASSERT_THAT(m_a.control("sync-now"), StartsWith("published"));
    // Another store's log holding a damaged entry before a good one.
    fs::path const odd = m_replica.path() / "log" / std::string(32, 'f');
    fs::create_directories(odd);
    // The first entry stops partway through its JSON and the second is not JSON at all; both must
    // be skipped without blocking the desktop's catch-up.
    std::ofstream(odd / "000000000001.json") << "{\"schema\":1,\"op\":\"version\"";
    std::ofstream(odd / "000000000002.json") << "not even JSON";

    ASSERT_TRUE(m_b.start());
    // No request: the first pass runs when the daemon starts.
    std::string const expected = "written while the desktop was off";
    // Polls for up to 20 seconds until the file arrives, since the pass at start-up runs without
    // any request.
    auto const until = std::chrono::steady_clock::now() + 20s;
    while (read_file(m_b.path("while-away.txt")) != expected && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(read_file(m_b.path("while-away.txt")), expected) << m_b.log();
    // A file that arrived and was read still has one version.
    EXPECT_EQ(model::read_history(m_b.path("while-away.txt").string())->versions.size(), 1u) << "reading adds no version";
    EXPECT_THAT(m_b.log(), HasSubstr("is damaged; skipped"));
    EXPECT_THAT(m_b.control("sync-now"), StartsWith("published"));
}

TEST_F(TwoDevices, AVersionWhoseContentTheReplicaLacksWaitsAndAPinnedFolderFetchesWhatArrives)
{
    // The folder reaches B first so it can be pinned before the file inside it arrives.
    ASSERT_EQ(::mkdir(m_a.path("kept").c_str(), 0755), 0);
    sync(m_a, m_b);
    ASSERT_EQ(set_attribute(m_b.path("kept"), "user.zarn.pin", "pinned"), 0);
    ASSERT_TRUE(write_file(m_a.path("kept/report.txt"), "quarterly figures"));
    ASSERT_THAT(m_a.control("sync-now"), StartsWith("published"));
    fs::path const object = m_replica.path() / "objects" / workspace::to_hex(workspace::sha256("quarterly figures"));
    fs::path const aside = m_replica.path() / "aside";
    // Moving the content's object aside leaves the replica with the log entry but not its bytes.
    ASSERT_EQ(::rename(object.c_str(), aside.c_str()), 0);

    // B's pass must not create the item yet.
    EXPECT_THAT(m_b.control("sync-now"), StartsWith("published"));
    EXPECT_FALSE(present(m_b.path("kept/report.txt"))) << "never an item whose bytes cannot be fetched";
    ASSERT_EQ(::rename(aside.c_str(), object.c_str()), 0);
    // With the object back, the next pass applies the waiting entry, and the pin fetches its bytes
    // without the file being opened.
    EXPECT_THAT(m_b.control("sync-now"), HasSubstr("applied 1"));
    ASSERT_EQ(m_b.control("wait-idle"), "idle");
    EXPECT_EQ(attribute(m_b.path("kept/report.txt"), "user.zarn.sync"), "local") << "fetched without being opened";
    EXPECT_EQ(read_file(m_b.path("kept/report.txt")), "quarterly figures");
}

TEST_F(TwoDevices, AVersionOvertakenBeforeItsUploadStillReachesTheOtherHistory)
{
    // Both writes happen while the replica is unreachable, so the first version is overtaken by
    // the second before it can upload.
    ASSERT_EQ(m_a.control("replica-unreachable"), "replica unreachable");
    ASSERT_TRUE(write_file(m_a.path("log.txt"), "one"));
    ASSERT_TRUE(write_file(m_a.path("log.txt"), "two"));
    ASSERT_EQ(m_a.control("replica-reachable"), "replica reachable");
    sync(m_a, m_b);
    auto history = model::read_history(m_b.path("log.txt").string());
    ASSERT_TRUE(history) << m_b.log();
    // Both versions must still reach B's history, and B shows the later content.
    EXPECT_EQ(history->versions.size(), 2u);
    EXPECT_EQ(read_file(m_b.path("log.txt")), "two");
}

// Permission bits cross like content: the later change wins on both sides, so two devices that
// change them at once still agree. An item that arrives shows when it was edited, not when it came.
TEST_F(TwoDevices, PermissionsCrossAndAgreeAndArrivalsKeepTheirEditTime)
{
    for (auto name : { "run.sh", "both.txt" })
        ASSERT_TRUE(write_file(m_a.path(name), name));
    struct stat written {};
    // The modification time on A, compared below with what B shows.
    ASSERT_EQ(::stat(m_a.path("run.sh").c_str(), &written), 0);
    // Waiting more than a second makes the arrival time differ from the edit time by more than the
    // 0.5 s allowed below.
    std::this_thread::sleep_for(1100ms);
    sync(m_a, m_b);
    struct stat st {};
    ASSERT_EQ(::stat(m_b.path("run.sh").c_str(), &st), 0) << m_b.log();
    // Modification time in nanoseconds, so the difference can be compared to 500,000,000 ns.
    auto const ns = [](struct stat const& s) { return std::int64_t(s.st_mtim.tv_sec) * 1'000'000'000 + s.st_mtim.tv_nsec; };
    EXPECT_LT(ns(st) - ns(written), 500'000'000) << "the time of the edit, not of the arrival";

    // A changes both files, and B changes both.txt 5 ms later; after syncs in both directions
    // every side must hold run.sh at 0755 and both.txt at B's later 0640.
    ASSERT_EQ(::chmod(m_a.path("run.sh").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(m_a.path("both.txt").c_str(), 0600), 0);
    std::this_thread::sleep_for(5ms);
    ASSERT_EQ(::chmod(m_b.path("both.txt").c_str(), 0640), 0);
    sync(m_a, m_b);
    sync(m_b, m_a);
    for (auto* side : { &m_a, &m_b }) {
        ASSERT_EQ(::stat(side->path("run.sh").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u) << side->log();
        ASSERT_EQ(::stat(side->path("both.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << "the later change, on both sides";
    }
}

TEST(SyncTimer, ChangesFlowWithoutBeingAskedFor)
{
    files_test::TempDir replica;
    // The same device options, but with a non-zero sync interval so passes run on a timer.
    auto quick = [&](std::string name) {
        auto options = device(std::move(name), replica.path());
        options.extra = { "--sync-interval", "200" };
        return options;
    };
    MountedWorkspace a(quick("laptop"));
    MountedWorkspace b(quick("desktop"));
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    ASSERT_TRUE(write_file(a.path("draft.txt"), "first draft"));
    // Polls for up to 20 seconds, since no pass is requested.
    auto const until = std::chrono::steady_clock::now() + 20s;
    while (read_file(b.path("draft.txt")) != "first draft" && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(read_file(b.path("draft.txt")), "first draft") << b.log();
}

TEST(SyncUpgrade, AStoreFromBeforeSyncOffersWhatItHoldsOnceUpgraded)
{
    files_test::TempDir replica;
    MountedWorkspace a(device("laptop", replica.path()));
    ASSERT_TRUE(a.start());
    ASSERT_EQ(::mkdir(a.path("old").c_str(), 0755), 0);
    ASSERT_TRUE(write_file(a.path("old/kept.txt"), "kept from before"));
    // Waiting for idle before stopping ensures the file is fully committed in the store.
    ASSERT_EQ(a.control("wait-idle"), "idle");
    ASSERT_EQ(a.stop(), 0);
    // The catalog as the schema before sync left it, with nothing published yet.
    ASSERT_TRUE(downgrade_catalog(a.store(), 3));
    fs::remove_all(replica.path() / "log");
    ASSERT_TRUE(a.start());
    // After the upgrade, the laptop's first pass must publish what it already holds so a new
    // device can receive it.
    ASSERT_THAT(a.control("sync-now"), StartsWith("published"));
    MountedWorkspace b(device("desktop", replica.path()));
    ASSERT_TRUE(b.start());
    ASSERT_THAT(b.control("sync-now"), StartsWith("published"));
    EXPECT_EQ(read_file(b.path("old/kept.txt")), "kept from before") << b.log();
}

TEST(ReplicaDocuments, FolderBackendWritesWholeDocumentsAndRefusesOddNames)
{
    files_test::TempDir dir;
    auto replica = workspace::open_folder_replica(dir.path());
    ASSERT_TRUE(replica);
    ASSERT_TRUE((*replica)->put_document("log/abc/000000000001.json", "{}"));
    ASSERT_TRUE((*replica)->put_document("log/abc/000000000002.json", "[]"));
    EXPECT_EQ((*replica)->get_document("log/abc/000000000002.json"), "[]");
    // Listing returns the immediate children under a prefix, with folders marked by a trailing
    // slash and files in name order.
    EXPECT_EQ((*replica)->list_documents("log/"), (std::vector<std::string> { "abc/" }));
    EXPECT_EQ((*replica)->list_documents("log/abc/"),
        (std::vector<std::string> { "000000000001.json", "000000000002.json" }));
    // A prefix with nothing under it lists as empty rather than failing.
    EXPECT_EQ((*replica)->list_documents("log/none/"), std::vector<std::string>());
    // Documents are written through the tmp folder, which must be empty once each write finishes.
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp")) << "no temporary file is left behind";
    // Names are refused when empty, absolute, or containing "..", an empty segment, or "."
    // segments.
    for (auto name : { "", "/etc/passwd", "log/../../x", "log//x", "./x", "log/." })
        EXPECT_FALSE((*replica)->put_document(name, "x")) << name;
}

TEST(ReplicaLog, EntriesRoundTripAndDamagedOnesAreRefused)
{
    workspace::LogEntry move { .op = workspace::LogOp::Move, .record = workspace::random_id(),
        .placement = workspace::Placement { workspace::random_id(), "new.txt" },
        .from = workspace::Placement { workspace::random_id(), "old.txt" } };
    move.device_name = "laptop";
    auto back = workspace::decode_entry(workspace::encode_entry(move));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->placement, move.placement);
    EXPECT_EQ(back->from, move.from);
    // A mode carrying the set-user-id bit comes back from decoding as 0755, with the set-id bits
    // removed.
    move.mode = 04755;
    EXPECT_EQ(workspace::decode_entry(workspace::encode_entry(move))->mode, 0755u) << "no set-id bits from elsewhere";
    // A mode change also carries a time; its op, mode and time must all survive the round trip.
    workspace::LogEntry mode { .op = workspace::LogOp::Mode, .record = move.record, .mode = 0700, .time_ms = 42 };
    back = workspace::decode_entry(workspace::encode_entry(mode));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->op, workspace::LogOp::Mode);
    EXPECT_EQ(back->mode, 0700u);
    EXPECT_EQ(back->time_ms, 42u);

    workspace::Version v { .id = workspace::random_id(), .record = move.record, .parents = { workspace::random_id() } };
    v.content = workspace::sha256("bytes");
    workspace::LogEntry version { .op = workspace::LogOp::Version, .record = move.record, .version = v, .size = 5 };
    back = workspace::decode_entry(workspace::encode_entry(version));
    ASSERT_TRUE(back && back->version);
    EXPECT_EQ(back->version->parents, v.parents);
    EXPECT_EQ(back->version->content, v.content);
    EXPECT_EQ(back->size, 5u);

    // `text` is the move entry encoded after its mode was set, the base for the damaged cases.
    auto text = workspace::encode_entry(move);
    // Parses an entry, applies one change, and writes it back, so each case differs from a valid
    // entry in a single field.
    auto altered = [](std::string const& entry, auto change) {
        auto j = nlohmann::json::parse(entry);
        change(j);
        return j.dump();
    };
    using Json = nlohmann::json;
    struct Case {
        char const* what;
        std::string text;
    };
    Case const cases[] = {
        { "cut short", text.substr(0, text.size() / 2) },
        { "not an object", "[]" },
        { "another schema", altered(text, [](Json& j) { j["schema"] = 2; }) },
        { "unknown operation", altered(text, [](Json& j) { j["op"] = "explode"; }) },
        { "a move without its origin", altered(text, [](Json& j) { j.erase("from"); }) },
        { "a name with a slash", altered(text, [](Json& j) { j["placement"]["name"] = "../x"; }) },
        { "a name that is not UTF-8", [&] {
             auto bad = text;
             // Edited as raw text, because dumping a JSON value that holds invalid UTF-8 throws in
             // nlohmann::json by default.
             bad.replace(bad.find("new.txt"), 3, "\xff\xfe\xfd");
             return bad;
         }() },
        { "the name \"..\"", altered(text, [](Json& j) { j["from"]["name"] = ".."; }) },
        { "a name of 256 bytes", altered(text, [](Json& j) { j["placement"]["name"] = std::string(256, 'n'); }) },
        { "a version without parents", altered(workspace::encode_entry(version), [](Json& j) { j["version"].erase("parents"); }) },
    };
    for (auto const& c : cases)
        EXPECT_FALSE(workspace::decode_entry(c.text)) << c.what;
    // A log name is twelve digits followed by .json and gives its number; names that are short,
    // contain a non-digit, are all zeros, or end in another extension are refused.
    EXPECT_EQ(workspace::log_sequence("000000000042.json"), 42);
    for (auto name : { "42.json", "00000000004x.json", "000000000000.json", "000000000042.tmp" })
        EXPECT_FALSE(workspace::log_sequence(name)) << name;
}

// One WebDAV collection is started for the whole suite, and the replica credentials are put in the
// environment around each test.
class WebDavSync : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_dav = DavCollection::start("shared"); }
    static void TearDownTestSuite() { s_dav.reset(); }
    void SetUp() override
    {
        ::setenv("FILES_WORKSPACE_REPLICA_USER", DavCollection::user, 1);
        ::setenv("FILES_WORKSPACE_REPLICA_PASSWORD", DavCollection::password, 1);
    }
    void TearDown() override
    {
        ::unsetenv("FILES_WORKSPACE_REPLICA_USER");
        ::unsetenv("FILES_WORKSPACE_REPLICA_PASSWORD");
    }

    static inline std::unique_ptr<DavCollection> s_dav;
};

TEST_F(WebDavSync, TwoDevicesShareOneCollection)
{
    std::string const url = s_dav->url();
    // Both devices use the collection's URL as their replica instead of a folder.
    MountedWorkspace a(DaemonOptions { .replica_url = url, .device = "laptop", .extra = { "--sync-interval", "0" } });
    MountedWorkspace b(DaemonOptions { .replica_url = url, .device = "desktop", .extra = { "--sync-interval", "0" } });
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    ASSERT_EQ(::mkdir(a.path("team").c_str(), 0755), 0);
    ASSERT_TRUE(write_file(a.path("team/minutes.txt"), "agreed"));
    ASSERT_THAT(a.control("sync-now"), StartsWith("published")) << a.log();
    ASSERT_THAT(b.control("sync-now"), StartsWith("published")) << b.log();
    EXPECT_EQ(read_file(b.path("team/minutes.txt")), "agreed");
    ASSERT_EQ(::rename(b.path("team/minutes.txt").c_str(), b.path("team/final.txt").c_str()), 0);
    ASSERT_THAT(b.control("sync-now"), StartsWith("published"));
    ASSERT_THAT(a.control("sync-now"), StartsWith("published"));
    EXPECT_EQ(read_file(a.path("team/final.txt")), "agreed");

    // A pass with nothing new reads each log's head, and lists no log.
    auto listings = [&] {
        auto const log = s_dav->apache->access_log();
        std::size_t n = 0;
        for (auto at = log.find("PROPFIND /dav/shared/log/"); at != std::string::npos; at = log.find("PROPFIND /dav/shared/log/", at + 1))
            n += log.compare(at, 30, "PROPFIND /dav/shared/log/ HTTP") != 0; // the folder of logs itself is listed
        return n;
    };
    auto const before = listings();
    // A pass with nothing new must not list any device's log, so the count stays the same.
    ASSERT_EQ(b.control("sync-now"), "published 0, applied 0");
    EXPECT_EQ(listings(), before);
}

}
}
