/*
 * Makes ZIPs with create_zip and then checks them three ways: by scanning the raw local headers
 * for name, flags, method and timestamp, by running the external unzip and bsdtar testers, and by
 * reading them back with extract_archive. Failure tests install an FsSeam subclass through
 * ScopedFsSeam. They check that a failed creation leaves no partial file and changes no existing
 * file, including files already named like the temporary ".part" file. The last test reads a ZIP
 * of a 10,000-level folder through read_zip_names, using a pread callback.
 */
#include "archive_fixtures.hpp"
#include "fileops/archive/archive_browse.hpp"
#include "fileops/archive/archive_extract.hpp"
#include "fileops/archive/zip_create.hpp"
#include "fileops/archive/zip_names.hpp"
#include "fileops/fs_seam.hpp"
#include "support/temp_dir.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace fileops = file_explorer::fileops;
using file_explorer::model::RawPath;
using namespace archive_fixtures;

namespace {

int run_tool(std::string const& command)
{
    // Output is discarded. The result is the tool's exit code, or -1 when the shell did not exit
    // normally.
    int const status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::uint16_t u16_at(std::string const& bytes, std::size_t at)
{
    // Little endian: the bytes 0x21 0x00 give 0x0021.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Every local file header of a ZIP: (name, flags, method, time, date).
struct LocalHeader {
    std::string name;
    std::uint16_t flags, method, time, date;
};
std::vector<LocalHeader> local_headers(std::string const& bytes)
{
    std::vector<LocalHeader> out;
    std::string const signature("PK\x03\x04", 4);
    // The field offsets follow the ZIP local header layout: flags at 6, method at 8, time at 10,
    // date at 12, name length at 26 and name at 30. The search resumes 4 bytes past each match.
    for (auto at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
        auto const name_length = u16_at(bytes, at + 26);
        out.push_back({ bytes.substr(at + 30, name_length), u16_at(bytes, at + 6), u16_at(bytes, at + 8),
            u16_at(bytes, at + 10), u16_at(bytes, at + 12) });
    }
    return out;
}

}

TEST(ZipCreate, FoldersFilesAndWhatIsLeftOut)
{
    files_test::TempDir dir;
    dir.write("src/notes.txt", std::string(20000, 'n'));
    dir.write("src/sub/deep.txt", "deep");
    dir.mkdir("src/empty");
    dir.write("caf\xC3\xA9.txt", "utf-8 name");
    std::filesystem::create_symlink("notes.txt", dir / "src/link");
    std::filesystem::create_symlink(dir / "src", dir / "folder-link");
    std::filesystem::create_symlink(dir / "caf\xC3\xA9.txt", dir / "file-link");
    ::mkfifo((dir / "src/pipe").c_str(), 0644);

    auto const target = dir / "out.zip";
    auto const made = fileops::create_zip(
        { RawPath(dir / "src"), RawPath(dir / "caf\xC3\xA9.txt"), RawPath(dir / "file-link"), RawPath(dir / "folder-link") },
        RawPath(target));
    ASSERT_TRUE(made) << made.error();
    // The temporary ".part" file is renamed to the target, or removed, once creation succeeds.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.zip.part"));

    auto const headers = local_headers(read_file(target));
    std::set<std::string> names;
    for (auto const& h : headers) {
        names.insert(h.name);
        // 0x0021 decodes as DOS year offset 0, month 1, day 1. Every entry gets this same fixed
        // earliest DOS timestamp with time 0, instead of the file's own time.
        EXPECT_EQ(h.date, 0x0021) << h.name;
        EXPECT_EQ(h.time, 0) << h.name;
        if (!h.name.ends_with('/')) {
            // Method 8 is deflate. Folder entries are left out of this check.
            EXPECT_EQ(h.method, 8) << h.name;
        }
        // Bit 11 is the UTF-8 name flag. It must be set exactly for the only name holding
        // non-ASCII bytes.
        EXPECT_EQ((h.flags & 0x0800) != 0, h.name.find('\xC3') != std::string::npos) << h.name;
    }
    // The top-level link to a folder is followed; links inside folders and the top-level link to a file are not.
    EXPECT_EQ(names, (std::set<std::string> { "src/", "src/notes.txt", "src/sub/", "src/sub/deep.txt", "src/empty/",
                         "caf\xC3\xA9.txt", "folder-link/", "folder-link/notes.txt", "folder-link/sub/",
                         "folder-link/sub/deep.txt", "folder-link/empty/" }));
    EXPECT_EQ(run_tool("unzip -t '" + target.string() + "'"), 0);
    EXPECT_EQ(run_tool("bsdtar -tf '" + target.string() + "'"), 0);

    // What we write, we read back.
    auto const back = fileops::extract_archive(RawPath(target), RawPath(dir / "back"));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(read_file(dir / "back/src/notes.txt"), std::string(20000, 'n'));
    EXPECT_EQ(read_file(dir / "back/caf\xC3\xA9.txt"), "utf-8 name");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "back/src/empty"));
}

TEST(ZipCreate, FailuresLeaveNoPartialFile)
{
    files_test::TempDir dir;
    dir.write("a.txt", "a");
    auto const target = dir / "t.zip";
    // A source with no file name, such as "/", is refused with this message, and no target is
    // created.
    EXPECT_EQ(fileops::create_zip({ RawPath(dir / "a.txt"), RawPath("/") }, RawPath(target)).error(),
        "path has no file name");
    EXPECT_EQ(fileops::create_zip({ RawPath(dir / "missing") }, RawPath(target)).error(), "No such file or directory");
    // A target that appeared meanwhile is never replaced.
    dir.write("t.zip", "someone else's");
    EXPECT_FALSE(fileops::create_zip({ RawPath(dir / "a.txt") }, RawPath(target)));
    EXPECT_EQ(read_file(target), "someone else's");
    EXPECT_EQ(tree_of(dir.path()), (std::set<std::string> { "a.txt", "t.zip" }));
}

namespace {

class FailingFsync : public fileops::FsSeam {
public:
    // Every fsync fails with EIO, so the close-time flush of the new ZIP fails. The expected
    // message is the EIO error text, and the tree shows that neither the ZIP nor a ".part" file
    // was left behind.
    int fsync(fileops::FsStep, int) override
    {
        errno = EIO;
        return -1;
    }
};

}

TEST(ZipCreate, AFailedFlushIsAFailure)
{
    files_test::TempDir dir;
    dir.write("a.txt", "a");
    FailingFsync seam;
    fileops::ScopedFsSeam scoped(seam);
    auto const made = fileops::create_zip({ RawPath(dir / "a.txt") }, RawPath(dir / "a.zip"));
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "Input/output error");
    EXPECT_EQ(tree_of(dir.path()), (std::set<std::string> { "a.txt" }));
}

TEST(ZipCreate, AnExistingPartFileIsNeverOpened)
{
    // A browser's download in progress may be named "notes.zip.part": it and every hard link to it
    // keep their bytes, whether the ZIP is made or fails.
    files_test::TempDir dir;
    dir.write("notes.txt", "n");
    auto const download = dir.write("notes.zip.part", "half a download");
    dir.write("notes 2.zip.part", "another one");
    std::filesystem::create_directory(dir / "elsewhere");
    std::filesystem::create_hard_link(download, dir / "elsewhere/link");

    // The failing creation runs first, and then the successful one. After both, the existing
    // ".part" files, and the hard link that shares one of them, must still hold their original
    // bytes.
    auto const failed = fileops::create_zip({ RawPath(dir / "missing") }, RawPath(dir / "notes.zip"));
    ASSERT_FALSE(failed);
    auto const made = fileops::create_zip({ RawPath(dir / "notes.txt") }, RawPath(dir / "notes.zip"));
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(read_file(download), "half a download");
    EXPECT_EQ(read_file(dir / "elsewhere/link"), "half a download");
    EXPECT_EQ(read_file(dir / "notes 2.zip.part"), "another one");
    EXPECT_EQ(tree_of(dir.path()), (std::set<std::string> { "notes.txt", "notes.zip", "notes.zip.part",
                                       "notes 2.zip.part", "elsewhere", "elsewhere/link" }));
    auto const back = fileops::extract_archive(RawPath(dir / "notes.zip"), RawPath(dir / "back"));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(read_file(dir / "back/notes.txt"), "n");
}

TEST(ZipCreate, ATenThousandLevelFolder)
{
    DeepScratch dir;
    // 10,000 nested levels are far deeper than a single path string may hold.
    make_chain(dir / "deep", 10'000);
    auto const made = fileops::create_zip({ RawPath(dir / "deep") }, RawPath(dir / "deep.zip"));
    ASSERT_TRUE(made) << made.error();
    // Some 200 MB of names: read where they are rather than all at once.
    int const fd = ::open((dir / "deep.zip").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto const read = [fd](std::uint64_t offset, void* out, std::size_t size) {
        return static_cast<long long>(::pread(fd, out, size, static_cast<off_t>(offset)));
    };
    auto const names = fileops::read_zip_names(read, std::filesystem::file_size(dir / "deep.zip"), 20'000);
    ::close(fd);
    // 10,002 entries are "deep/", then 10,000 "d/" folders, then the file "f". Parents are listed
    // before children, so the file comes last and its folder just before it.
    ASSERT_EQ(names.size(), 10'002u);
    std::string expected = "deep";
    for (int i = 0; i < 10'000; ++i)
        expected += "/d";
    EXPECT_EQ(names.back().name, expected + "/f");
    EXPECT_EQ(names[names.size() - 2].name, expected + "/");
}
