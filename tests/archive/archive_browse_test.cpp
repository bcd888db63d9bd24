/*
 * Tests listing one folder of an archive without extracting it: list_archive_folder takes an
 * archive path and a folder inside it and returns that folder's direct children as file entries
 * whose paths continue the archive path. The helpers reduce each entry to name, kind, size and
 * MIME type, so a whole listing compares in one expectation, and they require that no entry
 * carries a modification time. The cases cover ZIP quirks, TAR types and links, the expansion
 * limit that listing shares with extraction, and folders that climb out of the archive.
 */
#include "archive_fixtures.hpp"
#include "fileops/archive/archive_browse.hpp"
#include "fileops/archive/archive_extract.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace fileops = file_explorer::fileops;
using file_explorer::model::FileEntry;
using file_explorer::model::RawPath;
using namespace archive_fixtures;

namespace {

// The part of a file entry these tests compare; the defaulted equality and the stream operator let
// gtest compare and print whole vectors of rows.
struct Row {
    std::string name;
    bool is_dir;
    std::uint64_t size;
    std::string mime;
    bool operator==(Row const&) const = default;
};

// Folders get a trailing slash, so a failed comparison shows which rows are folders.
std::ostream& operator<<(std::ostream& out, Row const& row)
{
    return out << row.name << (row.is_dir ? "/" : "") << " " << row.size << " " << row.mime;
}

std::vector<Row> rows_of(std::vector<FileEntry> const& entries)
{
    std::vector<Row> rows;
    for (auto const& e : entries) {
        // Checked on every row: listed entries carry no modification time.
        EXPECT_FALSE(e.modified);
        rows.push_back({ e.name, e.is_dir, e.size, std::string(e.mime) });
    }
    return rows;
}

}

TEST(ArchiveBrowse, ListsOneFolderOfAZip)
{
    files_test::TempDir dir;
    // The entries include a folder entry, folders implied only by deeper names, a name used both
    // as a file and as a folder prefix, a link-mode entry, a repeated name, and a name whose
    // leading bytes come back replaced.
    auto const zip = write_zip(dir / "a.zip", {
        { .name = "readme.txt", .data = "hello" },
        { .name = "docs/", .unix_mode = 040755 },
        { .name = "docs/guide.pdf", .data = std::string(300, 'p'), .deflate = true },
        { .name = "implied/x/y.png", .data = "png" },
        { .name = "both", .data = "as a file" },
        { .name = "both/inner", .data = "and as a folder" },
        { .name = "link", .data = "/etc", .unix_mode = 0120777 },
        { .name = "readme.txt", .data = "again!" },
        { .name = "\xff\xfe.bin", .data = "x" },
    });
    auto const top = fileops::list_archive_folder(RawPath(zip), "");
    ASSERT_TRUE(top) << top.error();
    // Per the expected rows, the repeated readme.txt appears once with the later entry's 6-byte
    // size, implied folders appear as folders in first-seen order, "both" is a folder because
    // something lies beneath it, the link entry is left out, and the odd name is listed with its
    // bytes replaced.
    EXPECT_EQ(rows_of(*top), (std::vector<Row> {
                                 { "readme.txt", false, 6, "text/plain" },
                                 { "docs", true, 0, "inode/directory" },
                                 { "implied", true, 0, "inode/directory" },
                                 { "both", true, 0, "inode/directory" },
                                 { "\xEF\xBF\xBD\xEF\xBF\xBD.bin", false, 1, "application/octet-stream" },
                             }));
    // Entry paths are the archive path with the inner folder appended, as if the archive were a
    // directory.
    EXPECT_EQ((*top)[1].path, RawPath(dir / "a.zip/docs"));

    auto const docs = fileops::list_archive_folder(RawPath(zip), "docs");
    ASSERT_TRUE(docs) << docs.error();
    // Sizes are uncompressed: the deflated PDF lists its 300 bytes.
    EXPECT_EQ(rows_of(*docs), (std::vector<Row> { { "guide.pdf", false, 300, "application/pdf" } }));
    EXPECT_EQ((*docs)[0].path, RawPath(dir / "a.zip/docs/guide.pdf"));

    auto const deep = fileops::list_archive_folder(RawPath(zip), "implied/x");
    ASSERT_TRUE(deep);
    EXPECT_EQ(rows_of(*deep), (std::vector<Row> { { "y.png", false, 3, "image/png" } }));

    // A folder absent from the archive lists as empty instead of failing.
    auto const none = fileops::list_archive_folder(RawPath(zip), "nothing/here");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // A folder that climbs out with ".." is refused with the same text extraction uses.
    EXPECT_EQ(fileops::list_archive_folder(RawPath(zip), "../x").error(), "archive entry escapes its destination");
}

TEST(ArchiveBrowse, TarTypesAndLinks)
{
    files_test::TempDir dir;
    auto const tgz = write_with_libarchive(dir / "t.tgz", {
        { .name = "d", .type = AE_IFDIR },
        { .name = "d/f", .data = "12345" },
        { .name = "fifo", .type = AE_IFIFO },
        { .name = "sym", .type = AE_IFLNK, .link = "/etc/passwd" },
        { .name = "hard", .link = "d/f", .hardlink = true },
    }, true);
    auto const rows = fileops::list_archive_folder(RawPath(tgz), "");
    ASSERT_TRUE(rows) << rows.error();
    // Only the folder and the FIFO appear at the top: the symbolic and hard links are dropped, and
    // the FIFO shows as a non-folder of size 0 with the generic binary type.
    EXPECT_EQ(rows_of(*rows), (std::vector<Row> {
                                  { "d", true, 0, "inode/directory" },
                                  { "fifo", false, 0, "application/octet-stream" },
                              }));
}

TEST(ArchiveBrowse, LimitsApplyToListingToo)
{
    files_test::TempDir dir;
    std::uint64_t const gib4 = 0xFFFFFFFEull; // below the ZIP64 marker; four of them are 16 GiB less 8 bytes
    std::vector<ZipItem> items;
    for (int i = 0; i < 4; ++i)
        items.push_back({ .name = "big" + std::to_string(i), .data = "", .deflate = true, .declared = gib4 });
    // The final 8 bytes bring the declared total to exactly 16 GiB, which is still accepted, so
    // the limit is a sum over all entries.
    items.push_back({ .name = "rest", .data = "", .deflate = true, .declared = 8 });
    auto const exact = write_zip(dir / "exact.zip", items);
    auto const listed = fileops::list_archive_folder(RawPath(exact), "");
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed->size(), 5u);

    // One declared byte more takes the total past the limit.
    items.push_back({ .name = "one-more", .data = "", .deflate = true, .declared = 1 });
    auto const over = write_zip(dir / "over.zip", items);
    EXPECT_EQ(fileops::list_archive_folder(RawPath(over), "").error(), "archive expands beyond the safety limit");

    // A single ZIP64 entry past the limit is refused before any byte of it is inflated.
    auto const huge = write_zip(dir / "huge.zip",
        { { .name = "h", .data = "", .deflate = true, .declared = std::uint64_t { 1 } << 40 } });
    EXPECT_EQ(fileops::list_archive_folder(RawPath(huge), "").error(), "archive expands beyond the safety limit");
    // Extraction refuses the same archive with the same text, and the tree check shows it left no
    // output or temporary folder.
    auto const extracted = fileops::extract_archive(RawPath(huge), RawPath(dir / "out"));
    ASSERT_FALSE(extracted);
    EXPECT_EQ(extracted.error(), "archive expands beyond the safety limit");
    EXPECT_EQ(tree_of(dir.path()), (std::set<std::string> { "exact.zip", "over.zip", "huge.zip" }));

    // 16 GiB plus the largest 64-bit value would wrap a 64-bit sum back below the limit.
    auto const overflow = write_zip(dir / "overflow.zip",
        { { .name = "all", .data = "", .deflate = true, .declared = std::uint64_t { 16 } << 30 },
            { .name = "wrap", .data = "", .deflate = true, .declared = ~std::uint64_t { 0 } } });
    // A size that would wrap the sum is past what the reader accepts at all; its own text is passed on.
    EXPECT_EQ(fileops::list_archive_folder(RawPath(overflow), "").error(), "Malformed 64-bit uncompressed size");

    // A missing archive is an error; its text is not checked.
    auto const missing = fileops::list_archive_folder(RawPath(dir / "missing.zip"), "");
    EXPECT_FALSE(missing);
}
