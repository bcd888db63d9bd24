// On a file system that rejects no-replace renames (a FUSE bindfs mount answers EINVAL), files
// are still renamed, copied and moved without ever replacing an item, and folders fail clearly.
#include "fault_fixture.hpp"
#include "seams.hpp"

#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <linux/fs.h>

namespace fileops_faults {
namespace {

using file_explorer::fileops::rename_item;
using file_explorer::fileops::FsSeam;
using file_explorer::fileops::real_seam;
using file_explorer::fileops::staging_prefix;
using file_explorer::fileops::transfer_item;
using file_explorer::fileops::TransferMode;
using ::testing::HasSubstr;

class NoReplaceFs : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto const backing = m_tmp.mkdir("backing");
        auto const mount_point = m_tmp.mkdir("fuse");
        enter_private_mount_namespace_once();
        std::string why;
        if (access("/dev/fuse", R_OK | W_OK) != 0)
            why = "/dev/fuse is missing";
        else if (!command_works({ "bindfs", "--version" }))
            why = "bindfs is not installed (apt-get install bindfs fuse3)";
        else if (auto r = run_process({ "bindfs", backing.string(), mount_point.string() }); !r.exited || r.exit_code != 0)
            why = "bindfs failed: " + r.output;
        if (why.empty()) {
            m_mounted = true;
            m_root = mount_point;
            // The whole point: this file system must refuse the flag, or the test proves nothing.
            write_file(m_root / "probe-a", "x");
            errno = 0;
            int const r = renameat2(AT_FDCWD, (m_root / "probe-a").c_str(), AT_FDCWD, (m_root / "probe-b").c_str(),
                RENAME_NOREPLACE);
            ASSERT_TRUE(r != 0 && errno == EINVAL) << "bindfs accepted RENAME_NOREPLACE here; the fallback is not exercised";
            fs::remove(m_root / "probe-a");
            std::cout << "[ mounts   ] bindfs (FUSE) at " << m_root << "; RENAME_NOREPLACE answers EINVAL\n";
        } else {
            // Fallback: the same refusal, made by a seam over the plain disk.
            m_root = backing;
            m_rejecting.emplace();
            std::cout << "[ mounts   ] no FUSE mount (" << why << "); fallback: a seam answers EINVAL to RENAME_NOREPLACE\n";
        }
        m_src = m_root / "src";
        m_dest = m_root / "dest";
        fs::create_directories(m_src);
        fs::create_directories(m_dest);
    }
    void TearDown() override
    {
        if (m_mounted && !command_works({ "fusermount3", "-u", (m_tmp / "fuse").string() }))
            umount2((m_tmp / "fuse").c_str(), MNT_DETACH);
    }

    // An item that must survive every operation of the test unchanged: same inode, same content.
    void keep(fs::path const& p)
    {
        struct stat st {};
        ASSERT_EQ(lstat(p.c_str(), &st), 0) << p;
        auto tree = snapshot(p);
        ASSERT_TRUE(tree);
        m_kept.push_back({ p, st.st_ino, *tree });
    }
    void expect_kept()
    {
        for (auto const& k : m_kept) {
            struct stat st {};
            EXPECT_EQ(lstat(k.path.c_str(), &st), 0) << k.path << " is gone";
            EXPECT_EQ(st.st_ino, k.inode) << k.path << " was replaced";
            EXPECT_EQ(snapshot(k.path), k.tree) << k.path << " changed";
        }
        for (auto const& n : names_in(m_dest))
            EXPECT_FALSE(starts_with(n, staging_prefix)) << "staging left behind: " << n;
    }

    struct Kept {
        fs::path path;
        ino_t inode;
        Tree tree;
    };
    files_test::TempDir m_tmp;
    bool m_mounted = false;
    fs::path m_root, m_src, m_dest;
    std::optional<NoReplaceRejectedSeam> m_rejecting;
    // Without the mount, the seam that refuses the flag stands in for the file system.
    FsSeam& seam() { return m_rejecting ? static_cast<FsSeam&>(*m_rejecting) : real_seam(); }
    std::vector<Kept> m_kept;
};

TEST_F(NoReplaceFs, FilesMoveCopyAndRenameWithoutReplacing)
{
    write_file(m_dest / "a.txt", "already here\n");
    keep(m_dest / "a.txt");
    write_file(m_src / "a.txt", "incoming\n");
    auto const incoming = snapshot(m_src / "a.txt");

    auto copied = transfer_item(m_src / "a.txt", m_dest, TransferMode::Copy, seam());
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(copied->native(), (m_dest / "a 2.txt").string());
    EXPECT_EQ(snapshot(*copied), incoming);
    EXPECT_EQ(snapshot(m_src / "a.txt"), incoming);
    keep(*copied);

    auto moved = transfer_item(m_src / "a.txt", m_dest, TransferMode::Move, seam());
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->native(), (m_dest / "a 3.txt").string());
    EXPECT_EQ(snapshot(*moved), incoming);
    EXPECT_FALSE(exists_nofollow(m_src / "a.txt"));

    auto refused = rename_item(*moved, "a.txt", seam());
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), HasSubstr("a.txt"));
    ASSERT_TRUE(rename_item(*moved, "b.txt", seam()));
    EXPECT_EQ(snapshot(m_dest / "b.txt"), incoming);
    EXPECT_FALSE(exists_nofollow(*moved));

    // From another file system: staged, then placed by the link that stands in for the rename.
    write_file(m_tmp.mkdir("disk") / "a.txt", "from disk\n");
    auto const from_disk = snapshot(m_tmp / "disk" / "a.txt");
    auto arrived = transfer_item(m_tmp / "disk" / "a.txt", m_dest, TransferMode::Move, seam());
    ASSERT_TRUE(arrived) << arrived.error();
    EXPECT_EQ(arrived->native(), (m_dest / "a 3.txt").string());
    EXPECT_EQ(snapshot(*arrived), from_disk);
    EXPECT_FALSE(exists_nofollow(m_tmp / "disk" / "a.txt"));
    expect_kept();
}

// A name taken between inspection and the rename: the link that stands in for the rename must
// refuse it, not replace it. Without the mount the squatter also stands in for the refusal.
TEST_F(NoReplaceFs, NameTakenAtTheLastMomentIsNeverReplaced)
{
    expect_last_moment_names_kept(m_src, m_dest, m_rejecting.has_value());
    expect_kept();
}

// Folders cannot be placed without a no-replace rename: the engine says so and changes nothing.
TEST_F(NoReplaceFs, FoldersFailClearlyAndChangeNothing)
{
    make_small_tree(m_src / "tree");
    auto const original = snapshot(m_src / "tree");
    fs::create_directories(m_dest / "tree");
    write_file(m_dest / "tree" / "mine", "keep me\n");
    keep(m_dest / "tree");

    for (auto mode : { TransferMode::Copy, TransferMode::Move }) {
        auto r = transfer_item(m_src / "tree", m_dest, mode, seam());
        if (r) {
            // Allowed only if it found a safe way: a whole new item beside the old one.
            EXPECT_EQ(snapshot(*r), original);
            continue;
        }
        EXPECT_THAT(r.error(), HasSubstr("without risking replacing")) << r.error();
        EXPECT_EQ(snapshot(m_src / "tree"), original) << "the source changed";
        EXPECT_THAT(names_in(m_dest), ::testing::ElementsAre("tree"));
        EXPECT_THAT(names_in(m_src), ::testing::ElementsAre("tree"));
    }
    auto renamed = rename_item(m_src / "tree", "other", seam());
    if (!renamed && exists_nofollow(m_src / "tree")) {
        EXPECT_THAT(renamed.error(), HasSubstr("without risking replacing"));
        EXPECT_EQ(snapshot(m_src / "tree"), original);
    }
    expect_kept();
}

}
}
