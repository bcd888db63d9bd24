/*
 * Runs the trash service against a second volume, a small tmpfs mounted inside the test folder,
 * and checks which trash folder each removal lands in. SetUp mounts the volume and writes the
 * matching lines of the process's mountinfo to the fixture's mountinfo file, so the service sees
 * the volume. TearDown unmounts it before the fixture cleans up. The tests cover the per-user
 * .Trash-<uid> folder, the shared .Trash/<uid> folder, a per-user folder owned by another uid,
 * info paths that would lead off the volume, and use alongside the trash-cli commands.
 */
#include "trash_fixture.hpp"

#include "platform/services/trash/trash_info.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/mount.h>

using namespace trash_test;

namespace {

// A tmpfs mounted in the temporary folder: a second volume with its own trash. The mountinfo
// the service reads is the real one, cut down to this mount (its name has a space, which the
// kernel writes as an octal escape).
class VolumeTrash : public TrashFixture {
protected:
    void SetUp() override
    {
        TrashFixture::SetUp();
        m_volume = mkdir("vol mnt");
        // On failure the assert ends SetUp early, so m_mounted stays false and TearDown skips the
        // unmount.
        ASSERT_EQ(::mount("tmpfs", m_volume.c_str(), "tmpfs", 0, "size=4m,mode=0755"), 0)
            << "cannot mount a tmpfs for the volume trash tests (needs root): " << std::strerror(errno);
        m_mounted = true;
        std::ifstream in("/proc/self/mountinfo");
        std::string line, mine;
        // The escaped mount point is matched with its trailing space, so a mount point that merely
        // starts with the same text is not kept.
        while (std::getline(in, line))
            if (line.find("/vol\\040mnt ") != std::string::npos)
                mine += line + '\n';
        ASSERT_FALSE(mine.empty());
        write_file(m_mountinfo, mine);
    }
    void TearDown() override
    {
        if (m_mounted) {
            // A lazy unmount detaches the volume even if a file on it is still open.
            EXPECT_EQ(::umount2(m_volume.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
        TrashFixture::TearDown();
    }

    std::string vol(std::string const& name) const { return m_volume + "/" + name; }
    // The per-user trash sits at the volume top, named after the uid; shared_trash is the uid
    // folder inside a shared .Trash.
    std::string own_trash() const { return vol(".Trash-" + std::to_string(::getuid())); }
    std::string shared_trash() const { return vol(".Trash/" + std::to_string(::getuid())); }

    std::string m_volume;
    bool m_mounted = false;
};

TEST_F(VolumeTrash, ItemsGoToTheVolumeTrashWithRelativePaths)
{
    ::mkdir(vol("sub").c_str(), 0755);
    write_file(vol("sub/a b%.txt"), "data");
    ASSERT_TRUE(m_trash.move_to_trash({ vol("sub/a b%.txt") }));
    struct stat st {};
    ASSERT_EQ(::lstat(own_trash().c_str(), &st), 0);
    // The per-user folder is created with owner-only access, 0700, and the home trash gets
    // nothing.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(items_in(home_trash()).empty());

    auto items = items_in(own_trash());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].original_path, vol("sub/a b%.txt"));
    auto info = platform::services::parse_trash_info(read_file(items[0].id));
    ASSERT_TRUE(info);
    // The info file stores the path relative to the volume top, with its space and percent sign,
    // while the listed original_path is absolute again.
    EXPECT_EQ(info->path, "sub/a b%.txt");

    ::rmdir(vol("sub").c_str());
    ASSERT_TRUE(m_trash.restore(items));
    EXPECT_EQ(read_file(vol("sub/a b%.txt")), "data");
}

TEST_F(VolumeTrash, SharedTrashOnlyWhenStickyAndReal)
{
    struct Case {
        char const* label;
        void (*prepare)(std::string const& volume);
        bool shared;
    };
    Case const cases[] = {
        { "sticky", [](std::string const& v) { ::mkdir((v + "/.Trash").c_str(), 01777); ::chmod((v + "/.Trash").c_str(), 01777); }, true },
        { "not sticky", [](std::string const& v) { ::mkdir((v + "/.Trash").c_str(), 0777); ::chmod((v + "/.Trash").c_str(), 0777); }, false },
        { "symlink", [](std::string const& v) {
             ::mkdir((v + "/elsewhere").c_str(), 01777);
             ::chmod((v + "/elsewhere").c_str(), 01777);
             ASSERT_EQ(::symlink("elsewhere", (v + "/.Trash").c_str()), 0);
         }, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        c.prepare(m_volume);
        write_file(vol("f"), c.label);
        ASSERT_TRUE(m_trash.move_to_trash({ vol("f") }));
        std::string const used = c.shared ? shared_trash() : own_trash();
        EXPECT_TRUE(exists(used + "/files/f"));
        // The shared uid folder may exist only in the sticky case; emptying the trash and removing
        // the folders at the end of each case gives the next case a bare volume.
        EXPECT_EQ(c.shared, exists(shared_trash()));
        ASSERT_EQ(items_in(used).size(), 1u);
        ASSERT_TRUE(m_trash.empty());
        std::filesystem::remove_all(vol(".Trash"));
        std::filesystem::remove_all(vol("elsewhere"));
        std::filesystem::remove_all(own_trash());
    }
}

TEST_F(VolumeTrash, ItemsInAnUnsafeSharedTrashAreNotListed)
{
    ::mkdir(vol(".Trash").c_str(), 0777); // not sticky: others could have planted anything
    // Even a well-formed info file in a non-sticky shared trash yields no listed item.
    plant(shared_trash(), "planted", "[Trash Info]\nPath=planted\n");
    EXPECT_TRUE(items_in(shared_trash()).empty());
}

TEST_F(VolumeTrash, ForeignOwnTrashIsRefused)
{
    ::mkdir(own_trash().c_str(), 0700);
    plant(own_trash(), "theirs", "[Trash Info]\nPath=theirs\n");
    // Handing the folder to another uid hides its items and makes a new removal fail with an error
    // naming the ownership rule; chown to another uid needs root, like the mount.
    ASSERT_EQ(::chown(own_trash().c_str(), 12345, 12345), 0);
    EXPECT_TRUE(items_in(own_trash()).empty());

    write_file(vol("mine"), "m");
    auto moved = m_trash.move_to_trash({ vol("mine") });
    ASSERT_FALSE(moved);
    EXPECT_NE(moved.error().find("not a folder owned by you"), std::string::npos) << moved.error();
    EXPECT_EQ(read_file(vol("mine")), "m"); // left where it was, not copied anywhere
    EXPECT_TRUE(items_in(home_trash()).empty());
}

TEST_F(VolumeTrash, HostilePathsNeverLeadOffTheVolume)
{
    std::string const outside = mkdir("outside");
    ASSERT_EQ(::symlink(outside.c_str(), vol("link").c_str()), 0);
    std::string const absolute_target = path("outside/absolute");
    // Three planted info files: an absolute path, one climbing out with .., and one through a
    // symlink that leads outside the volume.
    plant(own_trash(), "absolute", "[Trash Info]\nPath=" + absolute_target + "\n");
    plant(own_trash(), "dotdot", "[Trash Info]\nPath=../../outside/dotdot\n");
    plant(own_trash(), "through-link", "[Trash Info]\nPath=link/made/through-link\n");

    auto items = items_in(own_trash());
    ASSERT_EQ(items.size(), 3u);
    for (auto const& item : items) {
        SCOPED_TRACE(item.name);
        // Each restore is refused and leaves both the trashed file and its info file in place.
        EXPECT_FALSE(m_trash.restore({ item }));
        EXPECT_TRUE(exists(own_trash() + "/files/" + item.name));
        EXPECT_TRUE(exists(item.id));
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside));
}

TEST_F(VolumeTrash, TrashCliSharesTheVolumeTrash)
{
    ASSERT_EQ(std::system("command -v trash-put trash-list > /dev/null"), 0)
        << "trash-cli is not installed (apt-get install trash-cli)";
    write_file(vol("theirs"), "t");
    // trash-put stores into the same per-user volume trash, so this service lists and restores the
    // item.
    ASSERT_EQ(std::system(("trash-put '" + vol("theirs") + "'").c_str()), 0);
    auto items = items_in(own_trash());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].original_path, vol("theirs"));
    ASSERT_TRUE(m_trash.restore(items));
    EXPECT_EQ(read_file(vol("theirs")), "t");

    write_file(vol("ours"), "o");
    ASSERT_TRUE(m_trash.move_to_trash({ vol("ours") }));
    std::string listed;
    if (FILE* pipe = ::popen("trash-list 2>/dev/null", "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            listed.append(buffer, n);
        ::pclose(pipe);
    }
    // trash-list must show the item this service trashed as a line ending in a space, the absolute
    // path and a newline.
    EXPECT_NE(listed.find(" " + vol("ours") + "\n"), std::string::npos) << listed;
}

}
