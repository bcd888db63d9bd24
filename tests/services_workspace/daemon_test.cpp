// Starting and stopping the daemon: what it refuses, and that it always leaves an unmounted folder.
#include "mounted_workspace.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace workspace_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Reads the whole file byte for byte; a file that cannot be opened yields an empty string.
std::string bytes_of(fs::path const& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WorkspaceDaemon, EndsOnSignalsAndUnmounts)
{
    // A fresh workspace for each signal: the daemon must exit with status 0, leave no FUSE mount
    // and log "unmounted", and a restart must still see the file.
    for (int signal : { SIGTERM, SIGINT }) {
        MountedWorkspace ws;
        ASSERT_TRUE(ws.start());
        ASSERT_TRUE(write_file(ws.path("kept.txt"), "kept"));
        EXPECT_EQ(ws.stop(signal), 0) << ws.log();
        EXPECT_FALSE(is_fuse_mount(ws.mount()));
        EXPECT_THAT(ws.log(), HasSubstr("unmounted"));
        ASSERT_TRUE(ws.start());
        EXPECT_EQ(read_file(ws.path("kept.txt")), "kept");
    }
}

TEST(WorkspaceDaemon, RefusesBadStartsWithAClearMessage)
{
    files_test::TempDir dir;
    auto const store = dir / "store";
    fs::create_directories(store);
    // The store-side cases use an empty mount point, so the store's fault is the only thing
    // refused.
    auto const empty = dir.mkdir("empty");
    dir.write("full/item", "x");
    // 4096 bytes that do not form an SQLite header give a catalog that cannot be opened.
    dir.write("damaged/catalog.sqlite", std::string(4096, 'z'));
    // A catalog written by a later program: version 9 in SQLite's header field "user_version".
    {
        // A real catalog is made by running a daemon once; it is copied only after stop so the
        // file is complete.
        MountedWorkspace ws;
        ASSERT_TRUE(ws.start());
        ws.stop();
        fs::create_directories(dir / "newer");
        fs::copy_file(ws.store() / "catalog.sqlite", dir / "newer/catalog.sqlite");
    }
    {
        std::fstream f(dir / "newer/catalog.sqlite", std::ios::in | std::ios::out | std::ios::binary);
        // Offset 60 of an SQLite database header holds the 4-byte big-endian user_version, so the
        // bytes 0, 0, 0, 9 set it to 9.
        f.seekp(60);
        char const version[4] = { 0, 0, 0, 9 };
        f.write(version, 4);
    }
    struct Case {
        char const* what;
        fs::path store;
        fs::path mount;
        char const* message;
    } const cases[] = {
        { "missing mount point", store, dir / "absent", "does not exist" },
        { "mount point not empty", store, dir / "full", "is not empty" },
        { "mount point is a file", store, dir / "full/item", "is not a folder" },
        { "damaged catalog", dir / "damaged", empty, "is damaged" },
        { "newer schema", dir / "newer", empty, "belongs to a newer schema (version 9" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto catalog = c.store / "catalog.sqlite";
        // Takes a snapshot of the catalog before the run. A missing catalog gives an empty
        // snapshot, which skips the unchanged-bytes check below.
        std::string const before = fs::exists(catalog) ? bytes_of(catalog) : std::string();
        auto done = run_to_end({ "serve", "--store", c.store.string(), "--mount", c.mount.string() });
        // Every refusal exits with status 1, logs its own message and mounts nothing.
        EXPECT_EQ(done.status, 1);
        EXPECT_THAT(done.log, HasSubstr(c.message));
        EXPECT_FALSE(is_fuse_mount(c.mount));
        if (!before.empty()) {
            EXPECT_EQ(bytes_of(catalog), before) << "a refused catalog must be left as it is";
        }
    }
}

TEST(WorkspaceDaemon, AStoreOfTheFirstCatalogSchemaGainsTheHistoryTables)
{
    MountedWorkspace ws;
    ASSERT_TRUE(ws.start());
    ASSERT_TRUE(write_file(ws.path("old.txt"), "old"));
    ASSERT_EQ(ws.stop(), 0);
    // What the first schema had: no conflicts, no restore intents, no grants, no sync.
    ASSERT_TRUE(downgrade_catalog(ws.store(), 1));
    ASSERT_TRUE(ws.start());
    EXPECT_EQ(read_file(ws.path("old.txt")), "old");
    // rfind with position 0 checks for a prefix: the reply must start with "conflict ", which
    // shows that the conflict table now exists.
    EXPECT_EQ(ws.control("record-conflict /old.txt --text theirs").rfind("conflict ", 0), 0u);
    ASSERT_EQ(ws.stop(), 0);
    ASSERT_TRUE(ws.start());
    // After a second restart, the history attribute still shows the conflict as "Open", so the
    // migrated tables persist.
    EXPECT_THAT(attribute(ws.path("old.txt"), "user.zarn.history").value_or(""), HasSubstr("\"Open\""));
}

TEST(WorkspaceDaemon, SecondDaemonOnTheSameStoreIsRefused)
{
    MountedWorkspace ws;
    ASSERT_TRUE(ws.start());
    files_test::TempDir other;
    // A second serve on a store that is already in use, mounted at a different empty folder.
    auto done = run_to_end({ "serve", "--store", ws.store().string(), "--mount", other.path().string() });
    EXPECT_EQ(done.status, 1);
    // The message names the pid of the running daemon, which keeps serving its mount afterwards.
    EXPECT_THAT(done.log, HasSubstr("is in use by another files-workspace (pid " + std::to_string(ws.pid())));
    EXPECT_FALSE(is_fuse_mount(other.path()));
    EXPECT_TRUE(write_file(ws.path("still.txt"), "works"));
}

}
}
