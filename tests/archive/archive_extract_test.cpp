/*
 * Tests extract_archive, which unpacks a ZIP or TAR into a destination folder that must not yet
 * exist and returns the relative names of the regular files it wrote. The Extraction fixture puts
 * each archive beside the destination "out", and expect_refused compares the whole tree before and
 * after a run, so a refused archive must leave neither a partial destination nor a temporary
 * folder. The cases cover escaping names, size and entry limits, links, collisions, damaged
 * streams, a destination that appears during extraction through an FsSeam override, and temporary
 * names that are already taken.
 */
#include "archive_fixtures.hpp"
#include "fileops/archive/archive_extract.hpp"
#include "fileops/fs_seam.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace fileops = file_explorer::fileops;
using file_explorer::model::RawPath;
using namespace archive_fixtures;

namespace {

std::string const escapes = "archive entry escapes its destination";

// An archive beside its destination "out", and the tree before extraction for comparison.
struct Extraction {
    files_test::TempDir dir;
    // Initialised after dir, which is declared first, so the destination lies inside the temporary
    // folder.
    std::filesystem::path out = dir / "out";

    // A sibling of out that escaping names aim at; tests check that it is never created, or stays
    // empty when made beforehand.
    std::filesystem::path outside() const { return dir / "outside"; }

    platform::Result<std::vector<std::string>> run(std::filesystem::path const& archive) const
    {
        return fileops::extract_archive(RawPath(archive), RawPath(out));
    }
    // Fails with exactly error, and the folder holds what it held before.
    void expect_refused(std::filesystem::path const& archive, std::string const& error) const
    {
        // Taken before the run, so any file or folder the failed extraction leaves behind, a
        // temporary one included, shows up as a difference.
        auto const before = tree_of(dir.path());
        auto const result = run(archive);
        ASSERT_FALSE(result) << archive.filename();
        EXPECT_EQ(result.error(), error) << archive.filename();
        EXPECT_EQ(tree_of(dir.path()), before) << archive.filename();
    }
};

}

TEST(ArchiveExtract, ZipFilesAndFoldersLandInANewFolder)
{
    Extraction x;
    auto const zip = write_zip(x.dir / "a.zip", {
        { .name = "top/", .unix_mode = 040755 },
        { .name = "top/one.txt", .data = "one" },
        { .name = "top/deep/two.txt", .data = std::string(5000, 'z'), .deflate = true },
        { .name = "./three", .data = "" },
    });
    auto const result = x.run(zip);
    ASSERT_TRUE(result) << result.error();
    // The folder entry is not reported, and "./three" is reported as "three".
    EXPECT_EQ(*result, (std::vector<std::string> { "top/one.txt", "top/deep/two.txt", "three" }));
    EXPECT_EQ(read_file(x.out / "top/deep/two.txt"), std::string(5000, 'z'));
    EXPECT_EQ(tree_of(x.dir.path()),
        (std::set<std::string> { "a.zip", "out", "out/top", "out/top/one.txt", "out/top/deep", "out/top/deep/two.txt",
            "out/three" }));
    // The file's permission bits are 0666 with the process umask applied; the umask is read by
    // setting it and then setting it back.
    struct stat st {};
    ASSERT_EQ(::stat((x.out / "top/one.txt").c_str(), &st), 0);
    mode_t const mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(ArchiveExtract, HostileZipNamesAreRefusedAndLeaveNothing)
{
    Extraction x;
    std::string const absolute = (x.outside() / "abs").string();
    struct Case {
        std::string name;
        std::string error;
    };
    // Refused in turn: climbing out directly or after a folder, an absolute path, a name that is
    // empty once "./" is removed, and a component too long for the system, reported in the
    // system's own text.
    std::vector<Case> const cases = {
        { "../outside", escapes },
        { "a/../../outside", escapes },
        { absolute, escapes },
        { "./", "empty archive entry" },
        { std::string(300, 'n'), "File name too long" },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A good entry first, so the refusal comes after something was already written.
        auto const zip = write_zip(x.dir / ("hostile" + std::to_string(i) + ".zip"),
            { { .name = "fine.txt", .data = "ok" }, { .name = cases[i].name, .data = "evil" } });
        x.expect_refused(zip, cases[i].error);
    }
    // No case reached outside, not even the absolute name.
    EXPECT_FALSE(std::filesystem::exists(x.outside()));
}

TEST(ArchiveExtract, EmbeddedNulEndsTheStoredName)
{
    // The reader hands names over as C strings: "safe\0../../x" can only ever reach us as "safe".
    Extraction x;
    // The explicit length 18 keeps the NUL and everything after it in the stored name.
    auto const zip = write_zip(x.dir / "nul.zip", { { .name = std::string("safe\0../../outside", 18), .data = "d" } });
    auto const result = x.run(zip);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, std::vector<std::string> { "safe" });
    EXPECT_FALSE(std::filesystem::exists(x.outside()));
    // Also checked one level up, where "../../outside" taken from out would point.
    EXPECT_FALSE(std::filesystem::exists(x.dir.path().parent_path() / "outside"));
}

TEST(ArchiveExtract, DeclaredSizeCapsWhatIsWritten)
{
    Extraction x;
    std::string const big(1 << 20, 'a');
    // A deflated megabyte declared as 100 bytes fails once output passes the declared size, so the
    // declared size bounds what is written.
    x.expect_refused(write_zip(x.dir / "bomb.zip", { { .name = "b", .data = big, .deflate = true, .declared = 100 } }),
        "truncated ZIP entry");
    // Too little data is caught by the reader itself, with its own text.
    x.expect_refused(write_zip(x.dir / "short.zip", { { .name = "s", .data = "abc", .deflate = true, .declared = 100 } }),
        "ZIP uncompressed data is wrong size (read 3, expected 100)");
}

TEST(ArchiveExtract, OverlappingZipEntriesAreReadOnce)
{
    Extraction x;
    std::string const data(4096, 'q');
    auto const zip = write_zip(x.dir / "overlap.zip", {
        { .name = "a", .data = data, .deflate = true },
        { .name = "b", .data = data, .deflate = true, .same_data_as = 0 },
        { .name = "c", .data = data, .deflate = true, .same_data_as = 0 },
    });
    // The reader keys entries by where their data starts, so the copies that share it are dropped.
    auto const result = x.run(zip);
    ASSERT_TRUE(result) << result.error();
    // Only "a" is written, at its full size.
    EXPECT_EQ(*result, std::vector<std::string> { "a" });
    EXPECT_EQ(std::filesystem::file_size(x.out / "a"), data.size());
}

TEST(ArchiveExtract, CentralAndLocalNamesThatDisagree)
{
    Extraction x;
    // A harmful local name under a harmless central name is refused, since the local name is the
    // one checked.
    x.expect_refused(write_zip(x.dir / "local.zip", { { .name = "good.txt", .local_name = "../outside", .data = "evil" } }),
        escapes);
    auto const reverse = write_zip(x.dir / "central.zip", { { .name = "../outside", .local_name = "good.txt", .data = "evil" } });
    // The reader goes by the local header, whose name is the one checked and used.
    auto const result = x.run(reverse);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, std::vector<std::string> { "good.txt" });
    EXPECT_FALSE(std::filesystem::exists(x.outside()));
}

TEST(ArchiveExtract, LinksAreNeverMadeNorFollowed)
{
    Extraction x;
    // Made beforehand, so the test can check that it stays empty.
    std::filesystem::create_directory(x.outside());
    // A ZIP link entry, then a file "through" it: the link is skipped, so the file lands in a real folder.
    auto const zip = write_zip(x.dir / "links.zip", {
        { .name = "link", .data = x.outside().string(), .unix_mode = 0120777 },
        { .name = "link/x", .data = "inside" },
    });
    auto const zipped = x.run(zip);
    ASSERT_TRUE(zipped) << zipped.error();
    EXPECT_EQ(*zipped, std::vector<std::string> { "link/x" });
    // out/link is a real folder, because the link entry itself is never created.
    EXPECT_FALSE(std::filesystem::is_symlink(x.out / "link"));
    EXPECT_TRUE(std::filesystem::is_empty(x.outside()));
    std::filesystem::remove_all(x.out);

    // In a TAR, symbolic and hard links are skipped alike, whether their targets lie outside,
    // above the root or at an absolute path; only the regular file is written, under a real folder
    // "sym".
    auto const tar = write_with_libarchive(x.dir / "links.tar", {
        { .name = "sym", .type = AE_IFLNK, .link = x.outside().string() },
        { .name = "sym/x", .data = "inside" },
        { .name = "hard", .link = "../../etc/passwd", .hardlink = true },
        { .name = "hard2", .link = x.outside().string() + "/h", .hardlink = true },
    }, false);
    auto const tarred = x.run(tar);
    ASSERT_TRUE(tarred) << tarred.error();
    EXPECT_EQ(*tarred, std::vector<std::string> { "sym/x" });
    EXPECT_EQ(tree_of(x.out), (std::set<std::string> { "sym", "sym/x" }));
    EXPECT_TRUE(std::filesystem::is_empty(x.outside()));
}

TEST(ArchiveExtract, RepeatedNamesAndFileFolderCollisionsFailWhole)
{
    Extraction x;
    // Two files with the same name fail the whole extraction with the system's text, so neither
    // overwrites the other.
    x.expect_refused(write_zip(x.dir / "twice.zip", { { .name = "a", .data = "1" }, { .name = "a", .data = "2" } }),
        "File exists");
    // A file and then a path through it fail as "Not a directory"; a folder and then a file of the
    // same name fail as "File exists".
    x.expect_refused(write_zip(x.dir / "file-then-dir.zip", { { .name = "a", .data = "1" }, { .name = "a/b", .data = "2" } }),
        "Not a directory");
    x.expect_refused(write_zip(x.dir / "dir-then-file.zip",
                         { { .name = "a/", .unix_mode = 040755 }, { .name = "a", .data = "2" } }),
        "File exists");
    // Repeated folders are fine.
    auto const ok = x.run(write_zip(x.dir / "dirs.zip", {
        { .name = "d/", .unix_mode = 040755 },
        { .name = "d/", .unix_mode = 040755 },
        { .name = "d/e/", .unix_mode = 040755 },
    }));
    ASSERT_TRUE(ok) << ok.error();
    // Folders are made but not reported, so an archive holding only folders returns an empty list.
    EXPECT_TRUE(ok->empty());
}

TEST(ArchiveExtract, TarAndTarGzRules)
{
    Extraction x;
    std::vector<TarItem> const items = {
        { .name = "d", .type = AE_IFDIR },
        { .name = "d/f.txt", .data = "hello" },
        { .name = "fifo", .type = AE_IFIFO },
    };
    // Plain and gzip-compressed TARs follow the same rules, the compressed one under an upper-case
    // name: the FIFO is skipped, and the folder entry is made without being reported.
    for (bool gzip : { false, true }) {
        auto const archive = write_with_libarchive(x.dir / (gzip ? "t.TAR.GZ" : "t.tar"), items, gzip);
        auto const result = x.run(archive);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, std::vector<std::string> { "d/f.txt" });
        EXPECT_EQ(tree_of(x.out), (std::set<std::string> { "d", "d/f.txt" }));
        std::filesystem::remove_all(x.out);
    }
    auto const hostile = write_with_libarchive(x.dir / "h.tar",
        { { .name = "ok", .data = "1" }, { .name = "../outside", .data = "evil" } }, false);
    x.expect_refused(hostile, escapes);
}

TEST(ArchiveExtract, DamagedStreamsFailWhole)
{
    Extraction x;
    auto const tar = write_with_libarchive(x.dir / "whole.tar",
        { { .name = "a", .data = "first" }, { .name = "b", .data = std::string(3000, 'b') } }, false);
    std::string bytes = read_file(tar);
    // The cut keeps the first four 512-byte blocks plus 1000 bytes, ending before the archive
    // does; the failure leaves the tree as it was, even though "a" was complete.
    auto const cut = write_bytes(x.dir / "cut.tar", bytes.substr(0, 512 * 4 + 1000));
    {
        auto const before = tree_of(x.dir.path());
        auto const result = x.run(cut);
        ASSERT_FALSE(result);
        EXPECT_EQ(tree_of(x.dir.path()), before) << result.error();
    }
    std::string text;
    // Varied numeric text compresses into a stream long enough that the middle of the file, where
    // 64 bytes are inverted, lies inside compressed data.
    for (int i = 0; i < 4000; ++i)
        text += std::to_string(i * 7919 % 10007) + " ";
    auto const gz = write_with_libarchive(x.dir / "whole.tar.gz",
        { { .name = "a", .data = "first" }, { .name = "b", .data = text } }, true);
    std::string const gz_bytes = read_file(gz);
    std::string damaged = gz_bytes;
    for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i)
        damaged[i] = static_cast<char>(~damaged[i]);
    // A corrupted stream and one cut in half both fail without changing the folder.
    for (auto const& bytes : { damaged, gz_bytes.substr(0, gz_bytes.size() / 2) }) {
        auto const broken = write_bytes(x.dir / "broken.tar.gz", bytes);
        auto const before = tree_of(x.dir.path());
        auto const result = x.run(broken);
        ASSERT_FALSE(result);
        EXPECT_EQ(tree_of(x.dir.path()), before) << result.error();
        std::filesystem::remove(broken);
    }
}

TEST(ArchiveExtract, DestinationChecks)
{
    Extraction x;
    auto const zip = write_zip(x.dir / "a.zip", { { .name = "f", .data = "1" } });
    // An existing destination is refused, even as an empty folder.
    std::filesystem::create_directory(x.out);
    x.expect_refused(zip, "the destination already exists");
    std::filesystem::remove(x.out);
    // An empty destination has no parent, and one that ends in ".." has no final name.
    EXPECT_EQ(fileops::extract_archive(RawPath(zip), RawPath("")).error(), "destination has no parent");
    EXPECT_EQ(fileops::extract_archive(RawPath(zip), RawPath(x.dir / "missing/..")).error(), "destination has no name");
    // Missing ancestors of the destination are created.
    auto const nested = fileops::extract_archive(RawPath(zip), RawPath(x.dir / "p/q/out"));
    ASSERT_TRUE(nested) << nested.error();
    EXPECT_EQ(read_file(x.dir / "p/q/out/f"), "1");
}

TEST(ArchiveExtract, TakenTemporaryNamesAreSkipped)
{
    Extraction x;
    auto const zip = write_zip(x.dir / "a.zip", { { .name = "f", .data = "1" } });
    // The temporary folder's name is built from the destination, the process id and a counter;
    // with names 0 to 999 all taken, no folder can be reserved.
    std::string const base = ".out.extracting-" + std::to_string(::getpid()) + "-";
    for (int i = 0; i < 1000; ++i)
        x.dir.write(base + std::to_string(i));
    x.expect_refused(zip, "could not reserve a temporary extraction folder");
    std::filesystem::remove(x.dir / (base + "999"));
    auto const result = x.run(zip);
    ASSERT_TRUE(result) << result.error();
    // Once a name is free extraction succeeds, and the temporary folder does not remain under that
    // name.
    EXPECT_FALSE(std::filesystem::exists(x.dir / (base + "999")));
}

namespace {

// Creates the destination just before the final rename, as another program might.
class RaceSeam : public fileops::FsSeam {
public:
    explicit RaceSeam(std::filesystem::path destination)
        : m_destination(std::move(destination))
    {
    }
    // Before the Placement rename runs, the destination is created, and then the call goes on to
    // the base, so the rename meets a folder that appeared after any earlier existence check.
    int renameat2(fileops::FsStep step, int olddirfd, char const* oldname, int newdirfd, char const* newname,
        unsigned flags) override
    {
        if (step == fileops::FsStep::Placement)
            std::filesystem::create_directory(m_destination);
        return FsSeam::renameat2(step, olddirfd, oldname, newdirfd, newname, flags);
    }

private:
    std::filesystem::path m_destination;
};

}

TEST(ArchiveExtract, ADestinationMadeJustBeforeTheRenameIsNeverReplaced)
{
    Extraction x;
    auto const zip = write_zip(x.dir / "a.zip", { { .name = "f", .data = "1" } });
    RaceSeam seam(x.out);
    // Installs the seam for this scope, so the file system calls made by extract_archive go
    // through it.
    fileops::ScopedFsSeam scoped(seam);
    auto const result = x.run(zip);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the destination already exists");
    // The folder made by the seam is kept as it is, and no temporary extraction folder remains.
    EXPECT_EQ(tree_of(x.dir.path()), (std::set<std::string> { "a.zip", "out" }));
}

namespace {

// 100,000 and 100,001 entries, made once for the whole run: repeated folder entries keep
// extraction cheap while every one of them is still counted.
class ManyEntries : public testing::Test {
protected:
    // Writing archives of about 100,000 entries is slow, so both are written once per suite, as
    // ZIPs through libarchive, into a folder created on the heap and deleted in TearDownTestSuite.
    static void SetUpTestSuite()
    {
        s_dir = new files_test::TempDir;
        for (std::size_t count : { std::size_t { 100'000 }, std::size_t { 100'001 } }) {
            std::vector<TarItem> items(count, TarItem { .name = "d/", .type = AE_IFDIR });
            write_with_libarchive(*s_dir / (std::to_string(count) + ".zip"), items, false, true);
        }
    }
    static void TearDownTestSuite() { delete s_dir; }
    static inline files_test::TempDir* s_dir = nullptr;
};

}

TEST_F(ManyEntries, TheLimitIsOneHundredThousand)
{
    // Entries are counted even when they repeat: 100,000 identical folder entries extract to a
    // single folder and report no files.
    auto const ok = fileops::extract_archive(RawPath(*s_dir / "100000.zip"), RawPath(*s_dir / "ok"));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_TRUE(ok->empty());
    auto const too_many = fileops::extract_archive(RawPath(*s_dir / "100001.zip"), RawPath(*s_dir / "no"));
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), "archive has too many entries");
    // The refused archive leaves no "no" folder; only "ok" and its one folder remain.
    EXPECT_EQ(tree_of(s_dir->path()), (std::set<std::string> { "100000.zip", "100001.zip", "ok", "ok/d" }));
}
