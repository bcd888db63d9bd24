/*
 * Tests the archive commands behind the file view: extracting selected archives into the current
 * folder, extracting the archive being browsed, and compressing a selection into a new ZIP. Each
 * command returns a localised status, compared against i18n formatting of the expected message,
 * and a reload flag that says whether the folder listing should be refreshed; the browsed-archive
 * command returns nothing when it does not apply.
 */
#include "archive_fixtures.hpp"
#include "fileops/archive/archive_commands.hpp"
#include "i18n/i18n.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace fileops = file_explorer::fileops;
namespace i18n = file_explorer::i18n;
using file_explorer::model::RawPath;
using namespace archive_fixtures;

TEST(ArchiveCommands, ExtractSelection)
{
    files_test::TempDir dir;
    RawPath const folder(dir.path());
    auto const photos = write_zip(dir / "photos.zip", { { .name = "a.jpg", .data = "1" }, { .name = "b.jpg", .data = "2" } });
    auto const folders = write_zip(dir / "folders.zip", { { .name = "only/", .unix_mode = 040755 } });
    auto const bad = write_zip(dir / "bad.zip", { { .name = "../x", .data = "1" } });

    // A selection without any archive only asks for one to be selected.
    EXPECT_EQ(fileops::extract_selected_archives({ RawPath(dir / "notes.txt") }, folder).status, i18n::tr("files-archive-select"));
    // Non-archive items in a selection are skipped without counting as failures: two archives give
    // a count of 2, each extracted into a folder named after it.
    auto const both = fileops::extract_selected_archives({ RawPath(photos), RawPath(folders), RawPath(dir / "x.txt") }, folder);
    EXPECT_TRUE(both.reload);
    EXPECT_EQ(both.status, i18n::tr_args("files-archive-extracted", { { "count", std::int64_t { 2 } } }));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folders/only"));

    // Extracting again takes the next free name "photos 2"; the refused archive is reported as its
    // path and error, and it leaves no "bad" folder.
    auto const again = fileops::extract_selected_archives({ RawPath(photos), RawPath(bad) }, folder);
    EXPECT_EQ(again.status, i18n::tr_args("files-archive-extracted-partial",
                                { { "count", std::int64_t { 2 } },
                                    { "failures", bad.string() + ": archive entry escapes its destination" } }));
    EXPECT_TRUE(std::filesystem::exists(dir / "photos 2/b.jpg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "bad"));
}

TEST(ArchiveCommands, ExtractBrowsedAndCompress)
{
    files_test::TempDir dir;
    RawPath const folder(dir.path());
    auto const zip = write_zip(dir / "a.zip", { { .name = "in/f", .data = "1" } });
    // A path that is not inside an archive gives no result.
    EXPECT_FALSE(fileops::extract_browsed_archive(RawPath(dir / "plain"), folder));
    // Browsing a.zip at "in" extracts the whole archive beside it into "a", and asks for no
    // reload.
    auto const browsed = fileops::extract_browsed_archive(RawPath(zip / "in"), RawPath(zip / "in"));
    ASSERT_TRUE(browsed);
    EXPECT_FALSE(browsed->reload);
    EXPECT_EQ(browsed->status, i18n::tr_args("files-archive-extracted", { { "count", std::int64_t { 1 } } }));
    EXPECT_EQ(read_file(dir / "a/in/f"), "1");

    EXPECT_EQ(fileops::compress_selection({}, folder).status, i18n::tr("files-archive-select-compress"));
    auto const notes = dir.write("notes.txt", "n");
    // One item is named after its stem; several become Archive.zip, and a second run takes the
    // next free name.
    auto const one = fileops::compress_selection({ RawPath(notes) }, folder);
    EXPECT_EQ(one.status, i18n::tr_args("files-archive-created", { { "name", std::string("notes.zip") } }));
    EXPECT_TRUE(one.reload);
    auto const two = fileops::compress_selection({ RawPath(notes), RawPath(dir / "a") }, folder);
    EXPECT_EQ(two.status, i18n::tr_args("files-archive-created", { { "name", std::string("Archive.zip") } }));
    auto const three = fileops::compress_selection({ RawPath(notes), RawPath(dir / "a") }, folder);
    EXPECT_EQ(three.status, i18n::tr_args("files-archive-created", { { "name", std::string("Archive 2.zip") } }));
    // A missing input reports the system's error text and leaves no partial ZIP.
    auto const failed = fileops::compress_selection({ RawPath(dir / "missing") }, folder);
    EXPECT_EQ(failed.status, i18n::tr_args("files-archive-create-failed", { { "error", std::string("No such file or directory") } }));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.zip"));
}
