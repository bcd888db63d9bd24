// Removing and measuring trees: any depth, a folder moved away mid-walk, a link swapped in.
#include "platform/fs/fd.hpp"
#include "platform/fs/fs_error.hpp"
#include "platform/fs/tree_remove.hpp"
#include "platform/fs/tree_usage.hpp"
#include "support/deep_tree.hpp"
#include "support/hook_seam.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace pfs = platform::fs;
namespace stdfs = std::filesystem;
using files_test::Call;
using files_test::HookSeam;
using pfs::FsStep;

namespace {

pfs::Fd open_dir(stdfs::path const& p) { return pfs::Fd(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

mode_t mode_of(stdfs::path const& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}

// Far deeper than a path can name: the count and the removal walk without recursion and with a
// bounded number of descriptors.
TEST(Tree, TenThousandLevelsAreCountedAndRemoved)
{
    files_test::TempDir dir(files_test::deep_tree_base());
    auto const root = dir.mkdir("deep");
    ASSERT_TRUE(files_test::make_deep_chain(root, 10000, "bottom"));
    auto const chain = files_test::read_deep_chain(root);
    ASSERT_EQ(chain.levels, 10000);
    auto const parent = open_dir(root);

    EXPECT_EQ(pfs::disk_usage(pfs::real_seam(), parent.get(), "d"), chain.disk_usage);
    EXPECT_EQ(pfs::remove_tree(pfs::real_seam(), FsStep::StagingRemove, parent.get(), "d"), 0);
    EXPECT_TRUE(stdfs::is_empty(root));
}

// A folder moved elsewhere while the walk is below it: going back up through ".." would land in
// its new parent, so the walk stops there instead of deleting in the wrong place.
TEST(Tree, FolderMovedAwayMidWalkEndsTheRemoval)
{
    files_test::TempDir dir;
    auto const root = dir.mkdir("root");
    ASSERT_TRUE(files_test::make_deep_chain(root, 40, "x"));
    auto const elsewhere = dir.mkdir("elsewhere");
    dir.write("elsewhere/keep", "keep");
    HookSeam seam;
    bool moved = false;
    seam.before = [&](Call const& c) {
        if (c.op == "unlink" && c.name == "bottom" && !moved) {
            // Level 20 goes below "elsewhere", deeper than the descriptors the walk holds.
            stdfs::path level = root;
            for (int i = 0; i < 20; ++i)
                level /= "d";
            moved = ::rename(level.c_str(), (elsewhere / "d").c_str()) == 0;
        }
        return 0;
    };
    auto const parent = open_dir(dir.path());
    EXPECT_EQ(pfs::remove_tree(seam, FsStep::StagingRemove, parent.get(), "root"), pfs::folder_moved);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(stdfs::exists(elsewhere / "keep"));
    EXPECT_TRUE(stdfs::is_directory(elsewhere));
}

// Between reading a folder's status and making it writable, the folder is swapped for a link to
// another folder: the link's target keeps its mode and content.
TEST(Tree, LinkSwappedInIsNeverFollowedToChangeAMode)
{
    struct Row {
        char const* label;
        bool unprivileged; // an unreadable folder of ours takes the O_PATH route
    };
    for (auto const& row : { Row { "root, first open", false }, Row { "owner, handle open", true } }) {
        SCOPED_TRACE(row.label);
        files_test::TempDir dir;
        auto const trash = dir.mkdir("trash");
        auto const precious = dir.mkdir("precious");
        dir.write("precious/data", "mine");
        dir.mkdir("trash/victim");
        ::chmod((trash / "victim").c_str(), row.unprivileged ? 0000 : 0500);
        ::chmod(precious.c_str(), 0500);
        if (row.unprivileged)
            files_test::give_to_nobody(dir.path());
        auto const body = [&] {
            HookSeam seam;
            bool swapped = false;
            seam.before = [&](Call const& c) {
                bool const at = row.unprivileged ? (c.flags & O_PATH) != 0 : c.op == "open";
                if (at && c.name == "victim" && !swapped) {
                    // Within its folder: moving a closed folder elsewhere would need write access to it.
                    swapped = ::rename((trash / "victim").c_str(), (trash / "gone").c_str()) == 0
                        && ::symlink(precious.c_str(), (trash / "victim").c_str()) == 0;
                }
                return 0;
            };
            auto const parent = open_dir(trash);
            int const result = pfs::remove_tree(seam, FsStep::Trash, parent.get(), "victim");
            return std::string(swapped ? "swapped " : "not swapped ") + pfs::errno_text(result);
        };
        std::string const outcome = row.unprivileged ? files_test::run_unprivileged(body) : body();
        EXPECT_EQ(outcome, "swapped Success");
        EXPECT_EQ(mode_of(precious), 0500u) << "the link's target had its mode changed";
        EXPECT_TRUE(stdfs::exists(precious / "data"));
        EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(trash / "victim"))) << "the swapped-in link is still there";
        ::chmod(precious.c_str(), 0700);
    }
}

// Our own unreadable and read-only folders are emptied; a missing item counts as removed.
TEST(Tree, ClosedFoldersOfOursAreEmptied)
{
    files_test::TempDir dir;
    dir.write("t/closed/a", "a");
    dir.write("t/readonly/b", "b");
    ::chmod((dir / "t/readonly").c_str(), 0500);
    ::chmod((dir / "t/closed").c_str(), 0000);
    files_test::give_to_nobody(dir.path());
    std::string const outcome = files_test::run_unprivileged([&] {
        auto const parent = open_dir(dir.path());
        int const first = pfs::remove_tree(pfs::real_seam(), FsStep::Trash, parent.get(), "t");
        int const again = pfs::remove_tree(pfs::real_seam(), FsStep::Trash, parent.get(), "t");
        return pfs::errno_text(first) + "; " + pfs::errno_text(again);
    });
    EXPECT_EQ(outcome, "Success; Success");
    EXPECT_FALSE(stdfs::exists(dir / "t"));
}
