#include "archive_fixtures.hpp"
#include "fileops/archive/archive_browse.hpp"
#include "fileops/archive/archive_extract.hpp"
#include "fileops/archive/zip_create.hpp"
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
    int const status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::uint16_t u16_at(std::string const& bytes, std::size_t at)
{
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
    EXPECT_FALSE(std::filesystem::exists(dir / "out.zip.part"));

    auto const headers = local_headers(read_file(target));
    std::set<std::string> names;
    for (auto const& h : headers) {
        names.insert(h.name);
        EXPECT_EQ(h.date, 0x0021) << h.name;
        EXPECT_EQ(h.time, 0) << h.name;
        if (!h.name.ends_with('/')) {
            EXPECT_EQ(h.method, 8) << h.name;
        }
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
