// Everyday file-system work through the mount behaves as on a plain folder, and survives a restart.
#include "mounted_workspace.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace workspace_test {
namespace {

namespace fs = std::filesystem;

// Returns 0 on success or the errno of renameat2, so results can be compared directly with the
// expected codes in a case table. RENAME_NOREPLACE makes an existing target an error instead of
// replacing it.
int rename_noreplace(fs::path const& from, fs::path const& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

using WorkspaceFiles = OneWorkspace;

TEST_F(WorkspaceFiles, CreatesWritesReadsAndTruncates)
{
    auto const file = m_ws.path("notes.txt");
    ASSERT_TRUE(write_file(file, "first line\n"));
    EXPECT_EQ(read_file(file), "first line\n");
    // With O_APPEND the write goes after the existing line, whatever the offset.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "second\n", 7), 7);
    ::close(fd);
    fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // A one-byte pwrite at offset 0 replaces 'f' with 'F' in place and truncates nothing.
    ASSERT_EQ(::pwrite(fd, "F", 1, 0), 1);
    ::close(fd);
    EXPECT_EQ(read_file(file), "First line\nsecond\n");
    // Cutting the file to 5 bytes keeps "First" and drops the rest.
    ASSERT_EQ(::truncate(file.c_str(), 5), 0);
    EXPECT_EQ(read_file(file), "First");
    EXPECT_EQ(fs::file_size(file), 5u);
    // Rewriting it with a shorter text (an opening O_TRUNC) leaves none of the old bytes.
    ASSERT_TRUE(write_file(file, "ab"));
    EXPECT_EQ(read_file(file), "ab");
    // 3 << 20 is 3 MiB. The value i * 7919 % 251 repeats every 251 bytes (251 is prime and does
    // not divide 7919), so the pattern never lines up with power-of-two blocks; a shifted or
    // repeated block would not compare equal. It also contains zero bytes, for example at i = 0.
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7919 % 251);
    ASSERT_TRUE(write_file(m_ws.path("big.bin"), big));
    EXPECT_EQ(read_file(m_ws.path("big.bin")), big);
    // Exclusive creation refuses an existing name.
    EXPECT_LT(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644), 0);
    // The failing open must report EEXIST, not some other error.
    EXPECT_EQ(errno, EEXIST);
}

TEST_F(WorkspaceFiles, RenamesAndRemovesLikeAPlainFolder)
{
    ASSERT_TRUE(write_file(m_ws.path("a.txt"), "a"));
    ASSERT_TRUE(write_file(m_ws.path("b.txt"), "b"));
    fs::create_directories(m_ws.path("dir/sub"));
    ASSERT_TRUE(write_file(m_ws.path("dir/sub/deep.txt"), "deep"));
    // Each operation runs while the array is built, in order, so later cases see the effects of
    // earlier ones. a.txt becomes c.txt, c.txt then replaces b.txt, and dir/sub moves away, which
    // leaves dir empty for its final rmdir.
    struct Case {
        char const* what;
        int result;
        int expected;
    } const cases[] = {
        { "no-replace onto an existing file", rename_noreplace(m_ws.path("a.txt"), m_ws.path("b.txt")), EEXIST },
        { "no-replace to a free name", rename_noreplace(m_ws.path("a.txt"), m_ws.path("c.txt")), 0 },
        { "plain rename replaces", ::rename(m_ws.path("c.txt").c_str(), m_ws.path("b.txt").c_str()) == 0 ? 0 : errno, 0 },
        { "folder into its own child", ::rename(m_ws.path("dir").c_str(), m_ws.path("dir/sub/x").c_str()) == 0 ? 0 : errno, EINVAL },
        { "folder onto a file", ::rename(m_ws.path("dir").c_str(), m_ws.path("b.txt").c_str()) == 0 ? 0 : errno, ENOTDIR },
        { "move a folder", ::rename(m_ws.path("dir/sub").c_str(), m_ws.path("moved").c_str()) == 0 ? 0 : errno, 0 },
        { "rmdir of a full folder", ::rmdir(m_ws.path("moved").c_str()) == 0 ? 0 : errno, ENOTEMPTY },
        { "unlink of a folder", ::unlink(m_ws.path("dir").c_str()) == 0 ? 0 : errno, EISDIR },
        { "rmdir of an empty folder", ::rmdir(m_ws.path("dir").c_str()) == 0 ? 0 : errno, 0 },
        { "hard links are refused", ::link(m_ws.path("b.txt").c_str(), m_ws.path("l.txt").c_str()) == 0 ? 0 : errno, EPERM },
        { "FIFOs are refused", ::mkfifo(m_ws.path("fifo").c_str(), 0644) == 0 ? 0 : errno, EPERM },
        { "names that are not UTF-8", write_file(m_ws.path("bad\xff.txt"), "x") ? 0 : errno, EILSEQ },
        { "folders with names that are not UTF-8", ::mkdir(m_ws.path("bad\xc3(").c_str(), 0755) == 0 ? 0 : errno, EILSEQ },
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    // b.txt holds "a" because a.txt went to c.txt and c.txt then replaced b.txt.
    EXPECT_EQ(read_file(m_ws.path("b.txt")), "a");
    EXPECT_EQ(read_file(m_ws.path("moved/deep.txt")), "deep");
    EXPECT_FALSE(fs::exists(m_ws.path("a.txt")));
    // dir is gone only because the unlink failed and the later rmdir of the emptied folder
    // succeeded.
    EXPECT_FALSE(fs::exists(m_ws.path("dir")));
}

TEST_F(WorkspaceFiles, KeepsModesTimesAndLinksAcrossARestart)
{
    ASSERT_TRUE(write_file(m_ws.path("script.sh"), "#!/bin/sh\n"));
    ASSERT_EQ(::chmod(m_ws.path("script.sh").c_str(), 0750), 0);
    // times[0] is the access time and times[1] the modification time; the nanosecond part checks
    // that full precision is kept.
    timespec const times[2] = { { 1000, 0 }, { 1'700'000'000, 123456789 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, m_ws.path("script.sh").c_str(), times, 0), 0);
    ASSERT_EQ(::symlink("script.sh", m_ws.path("link").c_str()), 0);
    fs::create_directories(m_ws.path("a/b/c"));
    ASSERT_TRUE(write_file(m_ws.path("a/b/c/leaf"), "leaf"));
    // A full stop and start, so the checks below read what the store kept, not what the running
    // daemon holds in memory.
    ASSERT_EQ(m_ws.stop(), 0);
    ASSERT_TRUE(m_ws.start());
    struct stat st {};
    ASSERT_EQ(::stat(m_ws.path("script.sh").c_str(), &st), 0);
    // The mask keeps the permission bits, including setuid, setgid and sticky, and drops the
    // file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'700'000'000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(st.st_atim.tv_sec, 1000);
    EXPECT_EQ(fs::read_symlink(m_ws.path("link")), "script.sh");
    EXPECT_EQ(read_file(m_ws.path("link")), "#!/bin/sh\n");
    EXPECT_EQ(read_file(m_ws.path("a/b/c/leaf")), "leaf");
}

TEST_F(WorkspaceFiles, PermissionsAreEnforcedForOtherUsers)
{
    ASSERT_TRUE(write_file(m_ws.path("private.txt"), "secret"));
    ASSERT_EQ(::chmod(m_ws.path("private.txt").c_str(), 0600), 0);
    // The mount root is made traversable by others, so only the file's own 0600 mode can block the
    // open.
    ASSERT_EQ(::chmod(m_ws.mount().c_str(), 0755), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        // The group must change before the user, because after setuid the child can no longer call
        // setgid. Exit code 2 marks a failure to drop privileges, which the parent counts as a
        // failure too.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        int fd = ::open(m_ws.path("private.txt").c_str(), O_RDONLY);
        ::_exit(fd < 0 && errno == EACCES ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only exit code 0 passes, meaning the open failed with exactly EACCES.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an unprivileged user must not read a 0600 file";
}

}
}
