// Version history through a real mount: the projection's bounds, the history reads on an open file,
// and checked restores with their undo, redo and refusals.
#include "mounted_workspace.hpp"

#include "model/projection_readers.hpp"
#include "model/uuid.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

namespace workspace_test {
namespace {

namespace fs = std::filesystem;
namespace model = file_explorer::model;
using Json = nlohmann::json;

// Rewrites the first bytes in place (no O_TRUNC), so each call is exactly one version.
void overwrite(fs::path const& path, std::string_view text)
{
    // No O_TRUNC: pwrite at offset 0 replaces the leading bytes in place. Each caller passes text
    // of the same length as the current content, such as "edit 00" followed by "edit 01", so the
    // whole content changes.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    // A fatal assertion here returns only from this helper; the calling test carries on.
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), ssize_t(text.size()));
    ASSERT_EQ(::close(fd), 0);
}

// Makes a random version-4 UUID, used for new intent ids and for ids that match no stored record.
std::string fresh_uuid()
{
    model::Uuid id {};
    randombytes_buf(id.data(), id.size());
    // Sets the high nibble of byte 6 to 4 (the version) and the top two bits of byte 8 to 10 (the
    // variant).
    id[6] = std::uint8_t((id[6] & 0x0f) | 0x40);
    id[8] = std::uint8_t((id[8] & 0x3f) | 0x80);
    return model::format_uuid(id);
}

// An open descriptor of a file, closed at the end.
struct Open {
    // If the open fails, fd is -1 and every later attribute call on it fails.
    explicit Open(fs::path const& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) { }
    ~Open() { ::close(fd); }
    Open(Open const&) = delete;
    Open& operator=(Open const&) = delete;
    // A missing attribute gives a JSON null; text that is present but not JSON makes Json::parse
    // throw.
    Json read(std::string const& name) const
    {
        auto value = fd_attribute(fd, name);
        return value ? Json::parse(*value) : Json();
    }
    // Returns 0 when the attribute can be read, otherwise the errno that fd_attribute left behind.
    int error_of(std::string const& name) const { return fd_attribute(fd, name) ? 0 : errno; }
    // The Ok payload of the review attribute, which restore sends back so the request is tied to
    // the file's state at that moment.
    Json review() const { return read("user.fep.history-review")["result"]["Ok"]; }
    int restore(std::string const& intent, Json const& operation) const
    {
        // The review is read again on each call, so a request built here carries the current
        // review.
        Json request = { { "schema_version", 1 }, { "intent_id", intent }, { "review", review() }, { "operation", operation } };
        return fd_set_attribute(fd, "user.fep.history-restore", request.dump());
    }
    // Outcomes are looked up by intent id, so the same intent can be queried again later, even
    // after a restart.
    Json result(std::string const& intent) const { return read("user.fep.history-result." + intent)["outcome"]; }
    int fd;
};

// Returns 0 when no history can be read, which is the state the poll below waits to leave.
std::uint64_t total_versions(fs::path const& path)
{
    auto history = model::read_history(path);
    return history ? history->total_versions : 0;
}

// A shell's redirect closes its first descriptor before anything is written through the copy it
// keeps; a `touch` writes nothing at all. Neither leaves an empty version ahead of the real ones.
TEST(WorkspaceHistory, ANewFileStartsWithOneVersion)
{
    MountedWorkspace ws;
    ASSERT_TRUE(ws.start());
    auto const redirected = ws.path("redirected.txt");
    // Mimics a shell redirect: open with O_TRUNC, keep a dup, and close the original before any
    // byte is written.
    int fd = ::open(redirected.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    int const kept = ::dup(fd);
    ASSERT_EQ(::close(fd), 0);
    ASSERT_EQ(::write(kept, "ab\n", 3), 3);
    ASSERT_EQ(::close(kept), 0);
    // Two closes and one write produce exactly one version.
    EXPECT_EQ(total_versions(redirected), 1u);
    EXPECT_EQ(read_file(redirected), "ab\n");

    // The first version of an untouched new file comes with the kernel's release, just after close.
    auto const touched = ws.path("touched.txt");
    ASSERT_GE(fd = ::open(touched.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644), 0);
    ASSERT_EQ(::close(fd), 0);
    // Polls for up to 5 s in steps of 5 ms, because the release arrives from the kernel after
    // close has already returned.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (total_versions(touched) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(total_versions(touched), 1u);

    // Emptying a file is a change of content; opening an empty one with O_TRUNC is not.
    ASSERT_GE(fd = ::open(redirected.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC), 0);
    ASSERT_EQ(::close(fd), 0);
    EXPECT_EQ(total_versions(redirected), 2u);
    ASSERT_GE(fd = ::open(touched.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC), 0);
    ASSERT_EQ(::close(fd), 0);
    EXPECT_EQ(total_versions(touched), 1u);
}

TEST(WorkspaceHistory, PagesListVersionsNewestFirstAndReadTheirContent)
{
    MountedWorkspace ws;
    ASSERT_TRUE(ws.start());
    auto const file = ws.path("notes.txt");
    ASSERT_TRUE(write_file(file, "edit 00"));
    // Takes the count after the first write instead of assuming 1, so the check is exactly 12 more
    // than that.
    auto const before = total_versions(file);
    // Numbers below 10 get a leading zero, so every text is 7 bytes long and overwrite replaces
    // all of it.
    for (int i = 1; i <= 12; ++i)
        overwrite(file, "edit " + std::string(i < 10 ? "0" : "") + std::to_string(i));
    auto const total = total_versions(file);
    ASSERT_EQ(total, before + 12);

    auto history = model::read_history(file);
    ASSERT_TRUE(history) << attribute(file, "user.zarn.history").value_or("(none)");
    // The projection lists only 12 versions and flags that more exist.
    EXPECT_EQ(history->versions.size(), 12u);
    EXPECT_TRUE(history->versions_truncated);

    Open f(file);
    // A page of 12, newest first. Its first entry is the current revision and the only head, and
    // its frontier matches the one in the review.
    auto first = f.read("user.fep.history-page.12")["result"]["Ok"];
    ASSERT_EQ(first["kind"], "Page") << first;
    EXPECT_EQ(first["total_versions"], total);
    EXPECT_EQ(first["versions"].size(), 12u);
    EXPECT_EQ(first["current_revision"], first["versions"][0]["id"]);
    EXPECT_EQ(first["heads"], Json::array({ first["current_revision"] }));
    EXPECT_EQ(first["scope"]["frontier"], f.review()["frontier"]);
    ASSERT_TRUE(first["next_after"].is_string());
    // next_after is the id of the page's last entry; passing it as the cursor continues after that
    // version.
    EXPECT_EQ(first["next_after"], first["versions"][11]["id"]);
    // A page of up to 64 after the cursor returns the rest, and a null next_after marks the end.
    auto rest = f.read("user.fep.history-page.64." + first["next_after"].get<std::string>())["result"]["Ok"];
    EXPECT_EQ(rest["versions"].size(), total - 12);
    EXPECT_TRUE(rest["next_after"].is_null());
    std::set<std::string> ids;
    for (auto const* page : { &first, &rest })
        for (auto const& v : (*page)["versions"])
            ids.insert(v["id"].get<std::string>());
    // The union of both pages has exactly total ids, so the pages neither overlap nor leave a gap.
    EXPECT_EQ(ids.size(), total);

    // Version 10 counted from the newest is "edit 03".
    std::string const id = first["versions"][9]["id"];
    auto version = f.read("user.fep.history-version." + id)["result"]["Ok"];
    EXPECT_EQ(version["kind"], "Version");
    EXPECT_EQ(version["version"], first["versions"][9]);
    EXPECT_EQ(version["bytes"], 7);
    // The content attribute returns the raw bytes of that version, not JSON.
    EXPECT_EQ(fd_attribute(f.fd, "user.fep.history-content." + id), "edit 03");

    // Page sizes must be 1 to 64 and cursors must be UUIDs (EINVAL otherwise). Well-formed but
    // unknown ids give ENOENT, and an unknown intent's result gives ENODATA.
    struct Case {
        std::string name;
        int err;
    } const cases[] = {
        { "user.fep.history-page.0", EINVAL },
        { "user.fep.history-page.65", EINVAL },
        { "user.fep.history-page.x", EINVAL },
        { "user.fep.history-page.5.not-a-uuid", EINVAL },
        { "user.fep.history-page.5." + fresh_uuid(), ENOENT },
        { "user.fep.history-version." + fresh_uuid(), ENOENT },
        { "user.fep.history-content." + fresh_uuid(), ENOENT },
        { "user.fep.history-result." + fresh_uuid(), ENODATA },
    };
    for (auto const& c : cases)
        EXPECT_EQ(f.error_of(c.name), c.err) << c.name;
}

TEST(WorkspaceHistory, ContentOverItsBoundIsRefusedButTheVersionStillDescribed)
{
    MountedWorkspace ws;
    ASSERT_TRUE(ws.start());
    auto const file = ws.path("big.bin");
    // 49153 is one byte past 48 KiB (49152).
    ASSERT_TRUE(write_file(file, std::string(49153, 'x')));
    Open f(file);
    // A page of one returns just the newest version, the only one the file has.
    std::string const id = f.read("user.fep.history-page.1")["result"]["Ok"]["versions"][0]["id"];
    // The content read is refused with E2BIG, yet the version read below still reports the full
    // size.
    EXPECT_EQ(f.error_of("user.fep.history-content." + id), E2BIG);
    EXPECT_EQ(f.read("user.fep.history-version." + id)["result"]["Ok"]["bytes"], 49153);
}

TEST(WorkspaceHistory, RestoreUndoAndRedoEachAddAVersionAndSurviveARestart)
{
    MountedWorkspace ws;
    ASSERT_TRUE(ws.start());
    auto const file = ws.path("report.txt");
    ASSERT_TRUE(write_file(file, "first"));
    std::string v1;
    {
        Open f(file);
        // The descriptor is closed before the overwrites, so the open is scoped to reading v1.
        v1 = f.read("user.fep.history-page.1")["result"]["Ok"]["current_revision"];
    }
    overwrite(file, "secnd");
    overwrite(file, "third");
    auto const total = total_versions(file);

    std::string const restore = fresh_uuid(), undo = fresh_uuid(), redo = fresh_uuid();
    {
        Open f(file);
        // Restoring v1 applies at once: the content becomes "first" and one new version is added
        // with Restore provenance pointing at v1. compensates is null because this is not an undo.
        ASSERT_EQ(f.restore(restore, { { "operation", "restore" }, { "version_id", v1 } }), 0);
        auto outcome = f.result(restore);
        ASSERT_EQ(outcome["outcome"], "applied") << outcome;
        EXPECT_EQ(outcome["receipt"]["selected_version"], v1);
        EXPECT_TRUE(outcome["receipt"]["compensates"].is_null());
        EXPECT_EQ(read_file(file), "first");
        auto history = model::read_history(file);
        ASSERT_TRUE(history);
        EXPECT_EQ(history->total_versions, total + 1);
        EXPECT_EQ(history->versions[0].provenance.kind, model::FileProvenance::Kind::Restore);
        EXPECT_EQ(model::format_uuid(history->versions[0].provenance.restored_from), v1);
        // The receipt's restored_revision is the id of that new newest version.
        EXPECT_EQ(history->versions[0].id, outcome["receipt"]["restored_revision"]);

        // Reusing an intent id is refused with EALREADY and adds no version.
        EXPECT_EQ(f.restore(restore, { { "operation", "restore" }, { "version_id", v1 } }), EALREADY);
        // The undo names the restore intent and brings back "third"; the redo then names the undo
        // intent and brings back "first".
        ASSERT_EQ(f.restore(undo, { { "operation", "undo" }, { "restore_intent", restore } }), 0);
        EXPECT_EQ(f.result(undo)["outcome"], "applied");
        EXPECT_EQ(f.result(undo)["receipt"]["compensates"], restore);
        EXPECT_EQ(read_file(file), "third");
        ASSERT_EQ(f.restore(redo, { { "operation", "redo" }, { "undo_intent", undo } }), 0);
        EXPECT_EQ(f.result(redo)["outcome"], "applied");
        EXPECT_EQ(read_file(file), "first");
        // restore, undo and redo each add one version, giving total + 3.
        EXPECT_EQ(total_versions(file), total + 3) << "a restore never removes a version";
    }
    ASSERT_EQ(ws.stop(), 0);
    ASSERT_TRUE(ws.start());
    Open f(file);
    // Intent outcomes and used ids survive a restart: the undo still reads as applied, and its id
    // cannot be used again.
    EXPECT_EQ(f.result(undo)["outcome"], "applied");
    EXPECT_EQ(f.restore(undo, { { "operation", "undo" }, { "restore_intent", restore } }), EALREADY);
    EXPECT_EQ(read_file(file), "first");
}

TEST(WorkspaceHistory, RefusedAndStaleRestoresWriteNothing)
{
    MountedWorkspace ws;
    ASSERT_TRUE(ws.start());
    auto const file = ws.path("report.txt");
    ASSERT_TRUE(write_file(file, "first"));
    Open f(file);
    std::string const v1 = f.read("user.fep.history-page.1")["result"]["Ok"]["current_revision"];
    overwrite(file, "later");
    auto const total = total_versions(file);
    std::string const nil = "00000000-0000-0000-0000-000000000000";
    Json const review = f.review();
    Json const restore_v1 = { { "operation", "restore" }, { "version_id", v1 } };
    // Builds a request from any review, so old or altered reviews can be sent, unlike
    // Open::restore.
    auto request = [&](std::string const& intent, Json const& rev, Json const& op) {
        return Json { { "schema_version", 1 }, { "intent_id", intent }, { "review", rev }, { "operation", op } }.dump();
    };
    Json nil_record = review;
    nil_record["record_id"] = nil;
    Json extra_key = Json::parse(request(fresh_uuid(), review, restore_v1));
    extra_key["note"] = 1;
    // Each malformed request is refused with an errno before anything is written; the two checks
    // after the loop confirm that.
    struct Case {
        char const* what;
        std::string value;
        int err;
    } const cases[] = {
        { "nil intent", request(nil, review, restore_v1), EINVAL },
        { "nil version", request(fresh_uuid(), review, { { "operation", "restore" }, { "version_id", nil } }), EINVAL },
        { "nil record in the review", request(fresh_uuid(), nil_record, restore_v1), EINVAL },
        { "unknown operation", request(fresh_uuid(), review, { { "operation", "rewind" }, { "version_id", v1 } }), EINVAL },
        { "unknown key", extra_key.dump(), EINVAL },
        { "not JSON", "{\"schema_version\":1,", EINVAL },
        { "over 1024 bytes", request(fresh_uuid(), review, restore_v1) + std::string(1024, ' '), E2BIG },
    };
    for (auto const& c : cases)
        EXPECT_EQ(fd_set_attribute(f.fd, "user.fep.history-restore", c.value), c.err) << c.what;
    EXPECT_EQ(total_versions(file), total);
    EXPECT_EQ(read_file(file), "later");

    // A review taken before another edit no longer describes the file.
    overwrite(file, "newer");
    std::string const stale = fresh_uuid();
    // The stale request is accepted (0), but its outcome is review_required and the content stays
    // "newer".
    ASSERT_EQ(fd_set_attribute(f.fd, "user.fep.history-restore", request(stale, review, restore_v1)), 0);
    EXPECT_EQ(f.result(stale)["outcome"], "review_required");
    EXPECT_EQ(read_file(file), "newer");
    // An unknown version of a fresh review.
    std::string const unknown = fresh_uuid();
    // A fresh review with a version id the file never had gives not_visible.
    ASSERT_EQ(f.restore(unknown, { { "operation", "restore" }, { "version_id", fresh_uuid() } }), 0);
    EXPECT_EQ(f.result(unknown)["outcome"], "not_visible");
    // The only version added since total was taken is the "newer" overwrite; neither refused
    // restore wrote one.
    EXPECT_EQ(total_versions(file), total + 1);
}

TEST(WorkspaceHistory, HistoryOfAThousandVersionsOpensQuickly)
{
    // No replica and no fsync, so a thousand writes finish quickly.
    MountedWorkspace ws(DaemonOptions { .replica = false, .fsync = false });
    ASSERT_TRUE(ws.start());
    auto const file = ws.path("long.txt");
    ASSERT_TRUE(write_file(file, "v 0000"));
    for (int i = 1; i < 1000; ++i) {
        char text[8];
        // "v %04d" is 6 characters plus the terminator, which fits in text[8].
        std::snprintf(text, sizeof text, "v %04d", i);
        overwrite(file, text);
    }
    ASSERT_GE(total_versions(file), 1000u);
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); };
    // The clock covers opening the descriptor, reading the projection, taking the review and
    // reading a page of 50.
    auto const start = Clock::now();
    Open f(file);
    auto history = model::read_history(file);
    double const projection = since(start);
    auto review = f.review();
    auto const page_start = Clock::now();
    auto const raw = fd_attribute(f.fd, "user.fep.history-page.50");
    double const page_ms = since(page_start);
    ASSERT_TRUE(raw);
    auto page = Json::parse(*raw)["result"]["Ok"];
    auto const ms = since(start);
    std::printf("[ figure ] projection %.1f ms, page of 50 read %.1f ms (%zu bytes)\n", projection, page_ms, raw->size());
    ASSERT_TRUE(history);
    EXPECT_EQ(page["versions"].size(), 50u);
    EXPECT_FALSE(review.is_null());
    std::printf("[ figure ] opening the history of %llu versions (projection, review, first page of 50): %.1f ms\n",
        static_cast<unsigned long long>(history->total_versions), ms);
    // Well under 100 ms on an idle machine; the bound leaves room for a loaded one.
    EXPECT_LT(ms, 1000.0);
}

}
}
