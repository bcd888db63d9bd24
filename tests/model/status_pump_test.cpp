/*
 * Tests StatusPump, which answers asks for the status of names relative to an open folder
 * descriptor. Each test runs on the threads, io_uring and calling-thread backends, the threads one
 * at two depths. Callers ask with an id and a name, collect while full() holds, then drain until
 * in_flight() is zero. Each answer is an (id, EntryStatus) pair checked against read_status. The
 * tests cover every ask answered once, teardown with asks still outstanding, and a background list
 * answered beside direct asks.
 */
#include "model/status_pump.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace file_explorer::model;
namespace fs = std::filesystem;

namespace {

using Backend = StatusPump::Backend;

// depth goes straight to the pump's constructor; the label names the instantiation.
struct PumpCase {
    char const* label;
    Backend backend;
    unsigned depth;
};

class StatusPumpTest : public ::testing::TestWithParam<PumpCase> { };

// More items than a slice and than the pump holds, so hand-overs and waits for room both happen;
// a folder, a link to it (not followed) and a name that is gone answer too.
TEST_P(StatusPumpTest, AnswersEveryAskOnceAsAFstatatWould)
{
    files_test::TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 700; ++i) {
        names.push_back("f" + std::to_string(i));
        // Sizes cycle through 0 to 12 bytes, so statuses differ from file to file.
        dir.write(names.back(), std::string(static_cast<std::size_t>(i % 13), 'x'));
    }
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink(dir / "sub", dir / "link");
    // gone is never created, so its answer must equal read_status for a missing name.
    for (char const* extra : { "sub", "link", "gone" })
        names.emplace_back(extra);
    int const fd = ::open(dir.path().c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<std::pair<std::uint32_t, EntryStatus>> answers;
    {
        // The pump lives in this block, so it is destroyed before the descriptor is closed below.
        StatusPump pump(fd, GetParam().depth, GetParam().backend);
        EXPECT_EQ(pump.uses_threads(), GetParam().backend == Backend::Threads);
        for (std::uint32_t id = 0; id < names.size(); ++id) {
            // ask is only called when there is room; blocking collects free it.
            while (pump.full())
                pump.collect(answers, true);
            pump.ask(id, names[id].c_str());
        }
        while (pump.in_flight() > 0)
            pump.collect(answers, true);
        // A last non-blocking collect picks up whatever is still held after in_flight() reaches
        // zero.
        pump.collect(answers, false);
    }
    ::close(fd);
    ASSERT_EQ(answers.size(), names.size());
    std::vector<int> seen(names.size(), 0);
    for (auto const& [id, status] : answers) {
        ASSERT_LT(id, names.size());
        ++seen[id];
        // Checked with a full path from the working directory, a lookup apart from the pump's
        // descriptor-relative one.
        EXPECT_EQ(status, read_status(AT_FDCWD, (dir / names[id]).c_str())) << names[id];
    }
    // Each id must be seen exactly once: no answer lost or doubled.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(names.size()));
}

// A listing cancelled mid-way drops its pump with asks outstanding: no hang, no answer written late.
TEST_P(StatusPumpTest, GoesAwayWithAsksInFlight)
{
    files_test::TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i) {
        names.push_back("g" + std::to_string(i));
        dir.write(names.back(), "x");
    }
    int const fd = ::open(dir.path().c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        StatusPump pump(fd, GetParam().depth, GetParam().backend);
        // Asking stops at the first full(), so asks are outstanding when the pump is destroyed;
        // the test passes if teardown returns.
        for (std::uint32_t id = 0; id < names.size() && !pump.full(); ++id)
            pump.ask(id, names[id].c_str());
        std::vector<std::pair<std::uint32_t, EntryStatus>> some;
        pump.collect(some, false);
    }
    ::close(fd);
}

// The threads work through a background list on their own while asks come in; each background
// item is answered once, and asks made meanwhile (some for the same items) are answered too.
TEST_P(StatusPumpTest, AnswersABackgroundListBesideAsks)
{
    files_test::TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 1500; ++i) {
        names.push_back("b" + std::to_string(i));
        dir.write(names.back(), std::string(static_cast<std::size_t>(i % 7), 'x'));
    }
    int const fd = ::open(dir.path().c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<std::uint32_t> background;
    for (std::uint32_t id = 0; id < names.size(); ++id)
        background.push_back(id);
    auto const name_of = [&](std::uint32_t id) { return names[id].c_str(); };
    std::vector<int> seen(names.size(), 0);
    std::size_t answered = 0;
    {
        StatusPump pump(fd, GetParam().depth, GetParam().backend);
        // Only the threads backend takes a background list; for the others the test ends here and
        // closes the descriptor itself, since the return skips the later close.
        bool const taken = pump.ask_in_background(background, name_of);
        EXPECT_EQ(taken, GetParam().backend == Backend::Threads);
        if (!taken) {
            ::close(fd);
            return;
        }
        EXPECT_FALSE(pump.ask_in_background(background, name_of)) << "a second list while the first is answered";
        std::vector<std::pair<std::uint32_t, EntryStatus>> answers;
        // Ids 1000 to 1099 are also in the background list, so each gets two answers, hence
        // names.size() + 100 in total.
        for (std::uint32_t id = 1000; id < 1100; ++id) {
            while (pump.full())
                pump.collect(answers, true);
            pump.ask(id, names[id].c_str());
        }
        // Asking for more answers than are left still ends, with all of them.
        while (pump.in_flight() > 0 || pump.background_left() > 0)
            pump.collect(answers, true, names.size() * 10);
        EXPECT_TRUE(pump.ask_in_background({}, name_of)) << "a new list once the first is answered";
        for (auto const& [id, status] : answers) {
            ASSERT_LT(id, names.size());
            ++seen[id];
            // The descriptor is still open here, so the expected status is read relative to it.
            EXPECT_EQ(status, read_status(fd, names[id].c_str())) << names[id];
        }
        answered = answers.size();
    }
    ::close(fd);
    EXPECT_EQ(answered, names.size() + 100);
    for (std::uint32_t id = 0; id < names.size(); ++id)
        EXPECT_EQ(seen[id], id >= 1000 && id < 1100 ? 2 : 1) << id;
}

INSTANTIATE_TEST_SUITE_P(Backends, StatusPumpTest,
    ::testing::Values(PumpCase { "threads", Backend::Threads, 256 }, PumpCase { "threads_shallow", Backend::Threads, 4 },
        PumpCase { "io_uring", Backend::IoUring, 16 }, PumpCase { "calling_thread", Backend::CallingThread, 256 }),
    [](auto const& info) { return std::string(info.param.label); });

}
