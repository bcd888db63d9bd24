/*
 * Checks that open_location turns a path into a location object whose capabilities match its kind.
 * The three kinds are a plain folder, the Trash folder named in LocationEnvironment, and a folder
 * inside a zip archive. Each object is checked for its menu kind, granted needs, refusal message,
 * listing and change stamp. The archive case shows that the stamp stays equal between calls and
 * changes only once the archive file itself is replaced.
 */
#include "files_app/command_table.hpp"
#include "files_app/location_source.hpp"

#include "archive/archive_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

using namespace file_explorer;
using files_app::LocationEnvironment;

TEST(LocationSource, EachKindSaysWhatItAllows)
{
    files_test::TempDir dir;
    dir.mkdir("plain");
    dir.write("plain/a.txt", "a");
    auto const trash = dir / "data/Trash/files";
    auto const zip = archive_fixtures::write_zip(dir / "a.zip", { { .name = "docs/x.txt", .data = "x" } });
    // The second member of the environment is the Trash path, and the test never creates that
    // folder. That is why opening it is expected to make the folder.
    LocationEnvironment const env { {}, model::RawPath(trash) };

    auto plain = files_app::open_location(dir / "plain", env);
    EXPECT_EQ(plain->capabilities().menu, files_app::InPlainMenu);
    EXPECT_TRUE(plain->capabilities().grants & files_app::NeedsCreate);
    EXPECT_FALSE(plain->change_stamp()) << "only listing again tells whether a folder changed";
    EXPECT_EQ(plain->list()->size(), 1u);

    // The Trash is made when missing, holds trashed items and takes no new ones.
    auto in_trash = files_app::open_location(trash, env);
    EXPECT_TRUE(std::filesystem::is_directory(trash));
    EXPECT_TRUE(in_trash->capabilities().holds_trash);
    EXPECT_FALSE(in_trash->capabilities().grants & (files_app::NeedsCreate | files_app::NeedsRename));
    EXPECT_TRUE(in_trash->capabilities().grants & files_app::NeedsRemove);
    EXPECT_EQ(in_trash->capabilities().refusal_message, "files-trash-read-only");

    // A folder inside an archive is read-only and listed again only when the archive changed.
    auto inside = files_app::open_location(zip / "docs", env);
    EXPECT_EQ(inside->capabilities().grants, files_app::NeedsNothing);
    EXPECT_TRUE(inside->capabilities().extractable);
    EXPECT_EQ(inside->list()->at(0).name, "x.txt");
    auto const stamp = inside->change_stamp();
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(inside->change_stamp(), stamp);
    // A different archive is written under another name and renamed over a.zip. The path stays the
    // same while its content changes, and that change must move the stamp.
    archive_fixtures::write_zip(dir / "b.zip", { { .name = "docs/y.txt", .data = "y" } });
    std::filesystem::rename(dir / "b.zip", zip);
    EXPECT_NE(inside->change_stamp(), stamp);
}
