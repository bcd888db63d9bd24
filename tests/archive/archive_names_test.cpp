// Entry names that are unusual but legal: backslashes (a separator only where Windows wrote the
// name) and paths nested thousands of folders deep. Browsing and extraction must read them alike.
#include "archive_fixtures.hpp"
#include "fileops/archive/archive_browse.hpp"
#include "fileops/archive/archive_extract.hpp"
#include "fileops/archive/archive_scan.hpp"
#include "fileops/archive/zip_names.hpp"
#include "support/temp_dir.hpp"

#include <cstring>
#include <gtest/gtest.h>

namespace fileops = file_explorer::fileops;
using file_explorer::model::RawPath;
using namespace archive_fixtures;

namespace {

std::string const escapes = "archive entry escapes its destination";

std::vector<std::string> names_of(std::vector<file_explorer::model::FileEntry> const& rows)
{
    std::vector<std::string> out;
    for (auto const& row : rows)
        out.push_back(row.name + (row.is_dir ? "/" : ""));
    return out;
}

std::string chain_path(int depth)
{
    std::string path;
    for (int i = 0; i < depth; ++i)
        path += "d/";
    return path;
}

}

TEST(ArchiveNames, BackslashIsASeparatorOnlyInZipNamesWrittenOnWindows)
{
    files_test::TempDir dir;
    struct Case {
        char const* what;
        std::uint8_t host;
        std::vector<std::string> top;   // browsed top level
        std::set<std::string> extracted; // relative paths of what extraction writes
    };
    std::vector<Case> const cases = {
        { "unix", 3, { "a\\b.txt", "c/" }, { "a\\b.txt", "c", "c/d\\e.txt" } },
        { "fat", 0, { "a/", "c/" }, { "a", "a/b.txt", "c", "c/d", "c/d/e.txt" } },
        { "ntfs", 11, { "a/", "c/" }, { "a", "a/b.txt", "c", "c/d", "c/d/e.txt" } },
    };
    for (auto const& c : cases) {
        // "a\b.txt" has no slash, so the reader itself would make it "a/b.txt"; "c/d\e.txt" it keeps.
        auto const zip = write_zip(dir / (std::string(c.what) + ".zip"), {
            { .name = "a\\b.txt", .data = "1", .host = c.host },
            { .name = "c/d\\e.txt", .data = "2", .host = c.host },
        });
        auto const rows = fileops::list_archive_folder(RawPath(zip), "");
        ASSERT_TRUE(rows) << c.what << ": " << rows.error();
        EXPECT_EQ(names_of(*rows), c.top) << c.what;
        auto const out = dir / c.what;
        auto const result = fileops::extract_archive(RawPath(zip), RawPath(out));
        ASSERT_TRUE(result) << c.what << ": " << result.error();
        EXPECT_EQ(tree_of(out), c.extracted) << c.what;
    }
    EXPECT_EQ(read_file(dir / "unix/a\\b.txt"), "1");

    // Climbing is climbing however it is spelled; on Unix the same bytes are one odd name.
    for (std::uint8_t host : { std::uint8_t { 0 }, std::uint8_t { 14 } }) {
        auto const zip = write_zip(dir / "climb.zip", { { .name = "..\\outside", .data = "evil", .host = host } });
        EXPECT_EQ(fileops::list_archive_folder(RawPath(zip), "").error(), escapes);
        EXPECT_EQ(fileops::extract_archive(RawPath(zip), RawPath(dir / "climb")).error(), escapes);
        auto const nested = write_zip(dir / "climb.zip", { { .name = "x/..\\..\\outside", .data = "evil", .host = host } });
        EXPECT_EQ(fileops::extract_archive(RawPath(nested), RawPath(dir / "climb")).error(), escapes);
    }
    auto const odd = write_zip(dir / "odd.zip", { { .name = "..\\outside", .data = "fine", .host = 3 } });
    ASSERT_TRUE(fileops::extract_archive(RawPath(odd), RawPath(dir / "odd")));
    EXPECT_EQ(read_file(dir / "odd/..\\outside"), "fine");
    EXPECT_FALSE(std::filesystem::exists(dir / "outside"));
    EXPECT_FALSE(std::filesystem::exists(dir / "climb"));
}

TEST(ArchiveNames, TarNamesKeepTheirBackslashes)
{
    files_test::TempDir dir;
    auto const tar = write_with_libarchive(dir / "t.tar",
        { { .name = "a\\b.txt", .data = "1" }, { .name = "..\\x", .data = "2" } }, false);
    auto const rows = fileops::list_archive_folder(RawPath(tar), "");
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(names_of(*rows), (std::vector<std::string> { "a\\b.txt", "..\\x" }));
    auto const result = fileops::extract_archive(RawPath(tar), RawPath(dir / "out"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(tree_of(dir / "out"), (std::set<std::string> { "a\\b.txt", "..\\x" }));
}

TEST(ArchiveNames, StoredNamesFollowTheReadersOrder)
{
    // Written out of offset order in the directory, with two records sharing one local header.
    std::string const bytes = ZipBytes().build({
        { .name = "first", .data = "1", .host = 0 },
        { .name = "second\\x", .data = "2", .host = 3 },
        { .name = "again", .data = "1", .same_data_as = 0 },
    });
    auto const read = [&](std::uint64_t offset, void* out, std::size_t size) -> long long {
        if (offset > bytes.size())
            return -1;
        auto const count = std::min<std::size_t>(size, bytes.size() - offset);
        std::memcpy(out, bytes.data() + offset, count);
        return static_cast<long long>(count);
    };
    auto const names = fileops::read_zip_names(read, bytes.size(), 10);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].name, "first");
    EXPECT_EQ(names[0].host, 0);
    EXPECT_EQ(names[1].name, "second\\x");
    // A name that is not what the reader reports there is not trusted over the reader's own.
    EXPECT_EQ(fileops::zip_entry_name("second/x", &names[1]), "second\\x");
    EXPECT_EQ(fileops::zip_entry_name("other", &names[1]), "other");
    EXPECT_EQ(fileops::zip_entry_name("safe", nullptr), "safe");
    EXPECT_TRUE(fileops::read_zip_names(read, 10, 10).empty());
}

TEST(ArchiveNames, DeepMemberPaths)
{
    DeepScratch dir;
    // 10,000 levels: far past what a path may hold, refused before anything is written.
    auto const deepest = write_zip(dir / "deepest.zip", { { .name = chain_path(10'000) + "f", .data = "x" } });
    EXPECT_EQ(fileops::list_archive_folder(RawPath(deepest), "").error(), "File name too long");
    EXPECT_EQ(fileops::extract_archive(RawPath(deepest), RawPath(dir / "no")).error(), "File name too long");

    // 2,047 levels fill the longest entry path allowed: browsed, extracted and, after a later
    // failure, removed again — all relative to folder handles.
    std::string const longest = chain_path(2047) + "f";
    ASSERT_EQ(longest.size(), fileops::max_entry_path_bytes);
    auto const deep = write_zip(dir / "deep.zip", { { .name = longest, .data = "bottom" } });
    auto const inner = chain_path(2047);
    auto const rows = fileops::list_archive_folder(RawPath(deep), inner.substr(0, inner.size() - 1));
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(names_of(*rows), std::vector<std::string> { "f" });
    auto const extracted = fileops::extract_archive(RawPath(deep), RawPath(dir / "out"));
    ASSERT_TRUE(extracted) << extracted.error();
    EXPECT_EQ(*extracted, std::vector<std::string> { longest });
    remove_deep(dir / "out");

    auto const failing = write_zip(dir / "failing.zip", { { .name = longest, .data = "bottom" }, { .name = "../x", .data = "" } });
    EXPECT_EQ(fileops::extract_archive(RawPath(failing), RawPath(dir / "out")).error(), escapes);
    EXPECT_EQ(tree_of(dir.path()), (std::set<std::string> { "deepest.zip", "deep.zip", "failing.zip" }));
}
