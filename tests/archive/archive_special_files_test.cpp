// A FIFO, device or link where an archive or a file to compress is expected is answered at once:
// opening a FIFO for reading would otherwise wait for a writer, on the UI thread, forever.
#include "archive_fixtures.hpp"
#include "fileops/archive/archive_browse.hpp"
#include "fileops/archive/archive_extract.hpp"
#include "fileops/archive/zip_create.hpp"
#include "fileops/fs_seam.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace fileops = file_explorer::fileops;
using file_explorer::model::RawPath;
using namespace archive_fixtures;

TEST(ArchiveSpecialFiles, FifosNamedLikeArchivesAreRefusedAtOnce)
{
    files_test::TempDir dir;
    auto const real = write_zip(dir / "real.zip", { { .name = "f", .data = "1" } });
    std::filesystem::create_symlink(real, dir / "link.zip");
    for (char const* name : { "x.zip", "x.tar.gz", "x.tar", "link.zip" }) {
        auto const path = dir / name;
        if (!std::filesystem::is_symlink(path)) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        EXPECT_FALSE(fileops::locate_archive(RawPath(path / "inner"))) << name;
        platform::Result<std::vector<file_explorer::model::FileEntry>> listed;
        platform::Result<std::vector<std::string>> extracted;
        EXPECT_TRUE(answers_promptly(path, [&] { listed = fileops::list_archive_folder(RawPath(path), ""); })) << name;
        EXPECT_TRUE(answers_promptly(path, [&] { extracted = fileops::extract_archive(RawPath(path), RawPath(dir / "out")); }))
            << name;
        ASSERT_FALSE(listed) << name;
        ASSERT_FALSE(extracted) << name;
        EXPECT_EQ(listed.error(), "the archive is not a regular file") << name;
        EXPECT_EQ(extracted.error(), "the archive is not a regular file") << name;
    }
    // No temporary extraction folder was made for any of them.
    EXPECT_EQ(tree_of(dir.path()), (std::set<std::string> { "real.zip", "link.zip", "x.zip", "x.tar.gz", "x.tar" }));
}

namespace {

// Turns the named file into a FIFO right after its type was read as a regular file.
class SwapToFifo : public fileops::FsSeam {
public:
    int fstatat(fileops::FsStep step, int dirfd, char const* name, struct stat* st, int flags) override
    {
        int const result = FsSeam::fstatat(step, dirfd, name, st, flags);
        if (result == 0 && std::string_view(name) == "swap" && S_ISREG(st->st_mode)) {
            ::unlinkat(dirfd, name, 0);
            ::mkfifoat(dirfd, name, 0600);
        }
        return result;
    }
};

}

TEST(ArchiveSpecialFiles, CompressLeavesOutAFifoSwappedInAfterItsTypeWasRead)
{
    files_test::TempDir dir;
    dir.write("src/keep.txt", "kept");
    auto const swap = dir.write("src/swap", "was a file");
    ::mkfifo((dir / "src/pipe").c_str(), 0600);
    ::mkfifo((dir / "top-pipe").c_str(), 0600);
    platform::Result<void> made;
    SwapToFifo seam;
    // The seam is per thread, and the compress runs on the watchdog's thread.
    EXPECT_TRUE(answers_promptly(swap, [&] {
        fileops::ScopedFsSeam scoped(seam);
        made = fileops::create_zip({ RawPath(dir / "src"), RawPath(dir / "top-pipe") }, RawPath(dir / "out.zip"));
    }));
    ASSERT_TRUE(made) << made.error();
    auto const back = fileops::extract_archive(RawPath(dir / "out.zip"), RawPath(dir / "back"));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, std::vector<std::string> { "src/keep.txt" });
}
