// A daemon killed at any moment keeps every completed write; the next start recovers the store.
#include "mounted_workspace.hpp"

#include "model/projection_readers.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <thread>

namespace workspace_test {
namespace {

namespace fs = std::filesystem;
namespace model = file_explorer::model;
using namespace std::chrono_literals;

// Builds a distinct text for each index, whose padding grows with i % 7 in steps of 3000 bytes and
// whose letter cycles with i % 26. For example, i = 8 gives "file 8 " followed by 3000 'i'
// characters, and i = 7 gives just "file 7 ".
std::string content_of(int i) { return "file " + std::to_string(i) + " " + std::string(std::size_t(i % 7) * 3000, char('a' + i % 26)); }

TEST(WorkspaceCrash, SigkillDuringWritesLosesNoCompletedWrite)
{
    MountedWorkspace ws;
    ASSERT_TRUE(ws.start());
    fs::create_directories(ws.path("burst"));
    std::atomic<int> completed { 0 };
    std::atomic<bool> stop { false };
    // Two writers: every file whose close returned is complete and must survive.
    std::vector<std::thread> writers;
    // Each writer appends only to its own list, so no lock is needed; the lists are read only
    // after both threads have joined.
    std::vector<std::vector<int>> done(2);
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w] {
            // Writer 0 takes the even indices and writer 1 the odd ones, so the two never write
            // the same name. A failed write, such as one cut off by the kill, ends the thread
            // without recording that index.
            for (int i = w; !stop; i += 2) {
                if (!write_file(ws.path("burst/f" + std::to_string(i)), content_of(i)))
                    return;
                done[std::size_t(w)].push_back(i);
                ++completed;
            }
        });
    }
    // Waiting for 60 completed files means the kill lands in the middle of a burst that already
    // has completed work to check.
    while (completed < 60)
        std::this_thread::sleep_for(1ms);
    // The kill comes before stop is set, so the writers are still running and a write can be cut
    // off halfway.
    ws.stop(SIGKILL);
    stop = true;
    for (auto& t : writers)
        t.join();

    ASSERT_TRUE(ws.start()) << "the store opens after the crash";
    int checked = 0;
    for (auto const& list : done) {
        for (int i : list) {
            auto const path = ws.path("burst/f" + std::to_string(i));
            EXPECT_EQ(read_file(path), content_of(i)) << path;
            model::Digest32 digest {};
            auto const c = content_of(i);
            // The expected SHA-256 of the content is compared with the hash that the store's
            // projection reports for the file's recorded version.
            crypto_hash_sha256(digest.data(), reinterpret_cast<unsigned char const*>(c.data()), c.size());
            EXPECT_EQ(model::read_content_hash(path), digest) << "a version records the completed content of " << path;
            ++checked;
        }
    }
    // At least 60 files were recorded before the kill, and each one was checked.
    EXPECT_GE(checked, 60);
    // The mount works again.
    ASSERT_TRUE(write_file(ws.path("after.txt"), "after"));
    EXPECT_EQ(read_file(ws.path("after.txt")), "after");
}

}
}
