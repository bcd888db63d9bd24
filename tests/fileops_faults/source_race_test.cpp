// Moves between two file systems under pressure: a program writing into the source while it is
// copied and deleted, and a tree nested deeper than any path can name.
#include "fault_fixture.hpp"

#include "fileops/transfer.hpp"
#include "support/deep_tree.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

namespace fileops_faults {
namespace {

using file_explorer::fileops::quarantine_prefix;
using file_explorer::fileops::staging_prefix;
using file_explorer::fileops::transfer_item;
using file_explorer::fileops::TransferMode;

// Moves a 3000-file tree to a second mount while another thread keeps creating files in the
// source. The move may fail, but only with the "source changed" message. Either way no file
// written before or during the move may be missing from both sides, and no staging or quarantine
// name may remain.
TEST(SourceRace, FilesWrittenIntoTheSourceDuringAMoveAreNeverLost)
{
    files_test::TempDir tmp;
    // The second mount makes the move cross file systems, where a plain rename cannot work, so the
    // tree must be copied and the source removed.
    auto other = ScratchMount::create(tmp / "other", 64 * 1024);
    ASSERT_TRUE(other) << "no second file system could be mounted; this test needs root and tmpfs or a loop device";
    files_test::TempDir src_dir(files_test::deep_tree_base());
    fs::path const source = src_dir / "tree";
    fs::create_directories(source / "sub");
    // Odd i go into sub and even i into the top, for example f1 in sub and f0 at the top, so both
    // levels are copied while the writer adds files only at the top.
    for (int i = 0; i < 3000; ++i)
        write_file(source / (i % 2 ? "sub" : "") / ("f" + std::to_string(i)), pattern(64, unsigned(i)));

    // The writer holds the folder open, as a program writing into it does, so it reaches the
    // source even after the move has set it aside under another name.
    int const folder = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::atomic<bool> done = false;
    std::vector<std::string> written;
    std::thread writer([&] {
        for (int n = 0; !done; ++n) {
            std::string const name = "w" + std::to_string(n);
            // O_EXCL with a new number each round keeps every name unique; a failed create is not
            // recorded, and the loop simply tries the next number.
            int const fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                continue;
            bool const ok = ::write(fd, name.data(), name.size()) == ssize_t(name.size());
            close(fd);
            // Only names whose whole contents were written are counted, so every name in written
            // is a file the writer really produced.
            if (ok)
                written.push_back(name);
            usleep(200);
        }
    });
    auto const result = transfer_item(source, other->path(), TransferMode::Move);
    // done is set only after transfer_item returns, so the writer races the whole move; joining
    // before reading written keeps the vector from being read while the thread still appends to
    // it.
    done = true;
    writer.join();
    close(folder);

    ASSERT_FALSE(written.empty()) << "the writer never wrote; the race did not happen";
    // A failed move must name the changed source, and the checks below still apply.
    if (!result) {
        EXPECT_THAT(result.error(), ::testing::HasSubstr("the source changed during the move"));
    }
    std::vector<std::string> lost;
    for (auto const& name : written) {
        // A written file may end up in either place, and it counts as lost only when it is in
        // neither the source nor the moved tree.
        if (!exists_nofollow(source / name) && !exists_nofollow(other->path() / "tree" / name))
            lost.push_back(name);
    }
    EXPECT_THAT(lost, ::testing::IsEmpty()) << lost.size() << " of " << written.size() << " written files were lost";
    // A quarantine name left in the source's parent means the set-aside source was neither
    // restored nor removed.
    for (auto const& name : names_in(src_dir.path()))
        EXPECT_FALSE(starts_with(name, quarantine_prefix)) << "source left aside: " << name;
    for (auto const& name : names_in(other->path()))
        EXPECT_FALSE(starts_with(name, staging_prefix)) << "staging left behind: " << name;
    // Every original file is at the destination or still at the source.
    int missing = 0;
    // Same layout as at creation: i = 7 gives sub/f7 and i = 8 gives f8.
    for (int i = 0; i < 3000; ++i) {
        std::string const rel = std::string(i % 2 ? "sub/" : "") + "f" + std::to_string(i);
        missing += !exists_nofollow(source / rel) && !exists_nofollow(other->path() / "tree" / rel);
    }
    EXPECT_EQ(missing, 0);
    std::cout << "[ race     ] " << written.size() << " files written during the move; "
              << (result ? "moved" : result.error()) << "\n";
}

// Moves a chain of 10000 nested folders to the second mount; the chain is nested deeper than any
// path can name, yet the move must reproduce every level and the bottom name.
TEST(SourceRace, TenThousandLevelsMoveBetweenFileSystems)
{
    files_test::TempDir tmp;
    auto other = ScratchMount::create(tmp / "other", 256 * 1024);
    ASSERT_TRUE(other) << "no second file system could be mounted; this test needs root and tmpfs or a loop device";
    files_test::TempDir src_dir(files_test::deep_tree_base());
    fs::create_directories(src_dir / "deep");
    ASSERT_TRUE(files_test::make_deep_chain(src_dir / "deep", 10000, "deepest"));

    auto const moved = transfer_item(src_dir / "deep", other->path(), TransferMode::Move);
    ASSERT_TRUE(moved) << moved.error();
    auto const chain = files_test::read_deep_chain(*moved);
    EXPECT_EQ(chain.levels, 10000);
    EXPECT_EQ(chain.bottom, "deepest");
    // After the move the source base is empty: no deep folder is left and no quarantined copy of
    // it either. The destination holds only deep, with no staging folder beside it.
    EXPECT_THAT(names_in(src_dir.path()), ::testing::IsEmpty()) << "the source or its quarantine is left";
    EXPECT_THAT(names_in(other->path()), ::testing::ElementsAre("deep"));
}

}
}
