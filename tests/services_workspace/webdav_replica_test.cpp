// A WebDAV collection (Apache httpd with mod_dav) as the replica: uploads land there, an evicted
// file comes back from it byte for byte, and bad credentials stop the daemon at start.
#include "mounted_workspace.hpp"

#include "dav_collection.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <sstream>

namespace workspace_test {
namespace {

namespace fs = std::filesystem;

// Returns the SHA-256 of the bytes as 64 hex digits, the name under which the replica stores an
// uploaded object in its objects folder.
std::string hex_sha256(std::string_view bytes)
{
    unsigned char d[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(d, reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    std::string hex(2 * sizeof d, '0');
    // The string already holds 64 characters. sodium_bin2hex also writes a closing NUL, so it is
    // given size + 1, which fits the terminator slot std::string keeps.
    sodium_bin2hex(hex.data(), hex.size() + 1, d, sizeof d);
    return hex;
}

std::string slurp(fs::path const& path)
{
    // Reads the whole file in binary. A missing file gives an empty string, so the comparison
    // fails rather than throws.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class WebDavReplica : public ::testing::Test {
protected:
    // One collection serves both tests; resetting it in TearDownTestSuite releases it after the
    // last one.
    static void SetUpTestSuite() { s_dav = DavCollection::start("replica"); }
    static void TearDownTestSuite() { s_dav.reset(); }
    // The user is the same for every test. Each test sets its own password, and TearDown clears
    // both so no later test inherits them.
    void SetUp() override { ::setenv("FILES_WORKSPACE_REPLICA_USER", DavCollection::user, 1); }
    void TearDown() override
    {
        ::unsetenv("FILES_WORKSPACE_REPLICA_USER");
        ::unsetenv("FILES_WORKSPACE_REPLICA_PASSWORD");
    }

    static std::string url() { return s_dav->url(); }

    static inline std::unique_ptr<DavCollection> s_dav;
};

TEST_F(WebDavReplica, UploadsAndFetchesBackByteForByte)
{
    ::setenv("FILES_WORKSPACE_REPLICA_PASSWORD", DavCollection::password, 1);
    MountedWorkspace ws(DaemonOptions { .replica_url = url() });
    ASSERT_TRUE(ws.start());
    std::string content;
    // 300,000 bytes cycling through a to z.
    for (int i = 0; i < 300000; ++i)
        content += char('a' + i % 26);
    ASSERT_TRUE(write_file(ws.path("plan.txt"), content));
    // Waits until the daemon reports idle, so the upload is finished before the server's folder is
    // read.
    ASSERT_EQ(ws.control("wait-idle"), "idle");
    EXPECT_EQ(slurp(s_dav->folder() / "objects" / hex_sha256(content)), content);

    // The server's copy is durable, so freeing the local one needs no confirmation.
    ASSERT_EQ(set_attribute(ws.path("plan.txt"), "user.zarn.availability-control", "evict"), 0) << ws.log();
    // Once evicted, the file reports projected; reading it fetches the content back from the
    // server and marks it local.
    EXPECT_EQ(attribute(ws.path("plan.txt"), "user.zarn.sync"), "projected");
    EXPECT_EQ(read_file(ws.path("plan.txt")), content);
    EXPECT_EQ(attribute(ws.path("plan.txt"), "user.zarn.sync"), "local");
}

TEST_F(WebDavReplica, WrongPasswordStopsTheDaemonWithItsReason)
{
    ::setenv("FILES_WORKSPACE_REPLICA_PASSWORD", "wrong", 1);
    files_test::TempDir dir;
    fs::create_directories(dir / "mount");
    auto done = run_to_end({ "serve", "--store", (dir / "store").string(), "--mount", (dir / "mount").string(),
        "--replica", url() });
    // Bad credentials end the daemon with a nonzero status, and its log gives the reason.
    EXPECT_NE(done.status, 0);
    EXPECT_NE(done.log.find("refused the credentials"), std::string::npos) << done.log;
}

}
}
