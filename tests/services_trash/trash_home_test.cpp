/*
 * Exercises TrashService against the home trash that TrashFixture places under a temporary data
 * home. Items are moved in, listed through items_in, restored and purged, with checks on the
 * .trashinfo contents. Further cases cover name clashes in the trash, refusals to overwrite on
 * restore, and the order restore follows when one item fails. The rest cover info files that must
 * not be trusted, relative paths, the directorysizes file, emptying and path normalisation.
 */
#include "trash_fixture.hpp"

#include "platform/services/trash/trash_info.hpp"

#include <ctime>

using namespace trash_test;
using platform::services::TrashItemKind;

namespace {

class HomeTrash : public TrashFixture { };

TEST_F(HomeTrash, RoundTripKeepsAwkwardNames)
{
    mkdir("work");
    // Names with a space, a percent sign, a newline, bytes that are not valid UTF-8, and one that
    // already looks percent-encoded must all come back byte for byte.
    std::string const names[] = { "plain.txt", "with space", "100%.txt", "line\nbreak", "bytes\xff\xfe", "%41" };
    for (auto const& name : names) {
        SCOPED_TRACE(name);
        std::string const original = path("work/" + name);
        write_file(original, "content of " + name);
        std::time_t const before = std::time(nullptr);
        ASSERT_TRUE(m_trash.move_to_trash({ original })) << name;
        EXPECT_FALSE(exists(original));

        auto items = items_in(home_trash());
        ASSERT_EQ(items.size(), 1u);
        auto const& item = items[0];
        EXPECT_EQ(item.name, name);
        EXPECT_EQ(item.original_path, original);
        EXPECT_EQ(item.original_parent, path("work"));
        EXPECT_EQ(item.original_name, name);
        EXPECT_EQ(item.kind, TrashItemKind::file);
        EXPECT_EQ(item.size, ("content of " + name).size());
        EXPECT_EQ(item.id, home_trash() + "/info/" + name + ".trashinfo");
        ASSERT_TRUE(item.deleted_at);
        // The + 1 lets the recorded deletion time be up to one second earlier than `before`.
        EXPECT_GE(*item.deleted_at + 1, before);
        // The item's id is the path of its info file, so that file can be read and parsed
        // directly.
        auto info = platform::services::parse_trash_info(read_file(item.id));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->path, original); // absolute in the home trash

        ASSERT_TRUE(m_trash.restore(items));
        EXPECT_EQ(read_file(original), "content of " + name);
        EXPECT_TRUE(items_in(home_trash()).empty());
        EXPECT_FALSE(exists(item.id));
    }
}

TEST_F(HomeTrash, ClashingNamesGetTheirOwnTrashNames)
{
    mkdir("a");
    mkdir("b");
    mkdir("c");
    write_file(path("a/report.pdf"), "a");
    write_file(path("b/report.pdf"), "b");
    write_file(path("c/report.pdf"), "c");
    // Data left without an info file must not be overwritten either.
    plant(home_trash(), "report.pdf", "[Trash Info]\nPath=/x\n");
    ::unlink((home_trash() + "/info/report.pdf.trashinfo").c_str());
    // An info file for report 2.pdf without data is listed as it stands. With report.pdf's data
    // and report 2.pdf's info both taken, the three new items become report 3, 4 and 5 in the
    // order given.
    write_file(home_trash() + "/info/report 2.pdf.trashinfo", "[Trash Info]\nPath=/orphan/info\n");

    ASSERT_TRUE(m_trash.move_to_trash({ path("a/report.pdf"), path("b/report.pdf"), path("c/report.pdf") }));
    auto items = items_in(home_trash());
    std::vector<std::pair<std::string, std::string>> seen;
    for (auto const& item : items)
        seen.emplace_back(item.name, item.original_path);
    EXPECT_EQ(seen,
        (std::vector<std::pair<std::string, std::string>> { { "report 2.pdf", "/orphan/info" },
            { "report 3.pdf", path("a/report.pdf") }, { "report 4.pdf", path("b/report.pdf") },
            { "report 5.pdf", path("c/report.pdf") } }));
    // The planted data stays untouched beside the new items.
    EXPECT_EQ(read_file(home_trash() + "/files/report.pdf"), "planted");
    EXPECT_EQ(read_file(home_trash() + "/files/report 4.pdf"), "b");
}

TEST_F(HomeTrash, RestoreNeverReplacesWhatIsThere)
{
    struct Case {
        char const* label;
        void (*occupy)(std::string const& at);
    };
    // A null occupy marks the folder case: a non-empty folder is trashed and an empty folder then
    // takes its place, which restore must still refuse. The other cases trash a file, then put a
    // file, a folder or a dangling link at its path.
    Case const cases[] = {
        { "file", [](std::string const& at) { write_file(at, "newer"); } },
        { "folder", [](std::string const& at) { ::mkdir(at.c_str(), 0755); } },
        { "empty folder for a folder", nullptr },
        { "dangling link", [](std::string const& at) { ASSERT_EQ(::symlink("/nonexistent/target", at.c_str()), 0); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        std::string const original = path("item");
        bool const folder = c.occupy == nullptr;
        if (folder) {
            mkdir("item/inside");
        } else {
            write_file(original, "older");
        }
        ASSERT_TRUE(m_trash.move_to_trash({ original }));
        if (folder)
            ::mkdir(original.c_str(), 0755);
        else
            c.occupy(original);
        auto items = items_in(home_trash());
        ASSERT_EQ(items.size(), 1u);
        auto restored = m_trash.restore(items);
        ASSERT_FALSE(restored);
        EXPECT_NE(restored.error().find(original + " already exists"), std::string::npos) << restored.error();
        EXPECT_EQ(items_in(home_trash()).size(), 1u); // still in the trash, info file kept
        EXPECT_TRUE(exists(home_trash() + "/files/item"));
        // Cleans up for the next case: purge the item, then remove whatever occupies the path with
        // unlink or rmdir, one of which simply fails.
        ASSERT_TRUE(m_trash.purge(items));
        ::unlink(original.c_str());
        ::rmdir(original.c_str());
    }
}

TEST_F(HomeTrash, RestoreRecreatesMissingFoldersAndStopsAtFirstFailure)
{
    write_file(mkdir("deep/er") + "/one", "1");
    write_file(path("two"), "2");
    write_file(path("three"), "3");
    ASSERT_TRUE(m_trash.move_to_trash({ path("deep/er/one"), path("two"), path("three") }));
    ::rmdir(path("deep/er").c_str());
    ::rmdir(path("deep").c_str());
    // With deep/er gone, restoring one must recreate its folders; the new file at two blocks that
    // item.
    write_file(path("two"), "in the way");

    auto items = items_in(home_trash()); // one, three, two
    ASSERT_EQ(items.size(), 3u);
    // Restores in the order one, two, three: one succeeds, two fails, and three is never
    // attempted, so two items stay in the trash.
    std::vector<TrashItem> order { items[0], items[2], items[1] };
    auto restored = m_trash.restore(order);
    ASSERT_FALSE(restored);
    EXPECT_EQ(read_file(path("deep/er/one")), "1");
    EXPECT_EQ(read_file(path("two")), "in the way");
    EXPECT_FALSE(exists(path("three")));
    EXPECT_EQ(items_in(home_trash()).size(), 2u);
}

TEST_F(HomeTrash, RestoreChecksBeforeMovingAnything)
{
    // Two items with the same former path: nothing moves.
    plant(home_trash(), "x", "[Trash Info]\nPath=" + path("x") + "\n");
    plant(home_trash(), "x 2", "[Trash Info]\nPath=" + path("x") + "\n");
    auto items = items_in(home_trash());
    ASSERT_EQ(items.size(), 2u);
    auto restored = m_trash.restore(items);
    // Both items would land on the same path, so restore refuses before moving either.
    ASSERT_FALSE(restored);
    EXPECT_FALSE(exists(path("x")));

    // An info file without its data.
    plant(home_trash(), "gone", "[Trash Info]\nPath=" + path("gone") + "\n", std::nullopt);
    auto orphan = items_in(home_trash());
    std::erase_if(orphan, [](auto const& i) { return i.name != "gone"; });
    ASSERT_EQ(orphan.size(), 1u);
    EXPECT_EQ(orphan[0].kind, TrashItemKind::missing);
    restored = m_trash.restore(orphan);
    ASSERT_FALSE(restored);
    // An item whose data is missing is refused with exactly this message.
    EXPECT_EQ(restored.error(), "trash item referenced by .trashinfo is missing from trash/files");
    EXPECT_FALSE(exists(path("gone")));
    ASSERT_TRUE(m_trash.purge(orphan)); // the stale info file can still be cleared
    EXPECT_FALSE(exists(orphan[0].id));
}

TEST_F(HomeTrash, HostileInfoFilesAreListedButNeverRestored)
{
    struct Case {
        char const* name;
        std::string info;
    };
    // Each info file must be rejected. The cases are a missing [Trash Info] header, a second Path
    // line, a .. component inside an absolute path, and a relative path climbing out with ..
    Case const cases[] = {
        { "no-header", "Path=" + path("no-header") + "\n" },
        { "two-paths", "[Trash Info]\nPath=" + path("two-paths") + "\nPath=/etc/passwd\n" },
        { "dotdot", "[Trash Info]\nPath=" + path("a/../dotdot") + "\n" },
        { "relative-dotdot", "[Trash Info]\nPath=../../escape\n" },
    };
    for (auto const& c : cases)
        plant(home_trash(), c.name, c.info);
    auto items = items_in(home_trash());
    ASSERT_EQ(items.size(), std::size(cases));
    for (auto const& item : items) {
        SCOPED_TRACE(item.name);
        // Each item is listed with a problem text and no original path.
        EXPECT_FALSE(item.problem.empty());
        EXPECT_TRUE(item.original_path.empty());
        EXPECT_FALSE(m_trash.restore({ item }));
        EXPECT_TRUE(exists(home_trash() + "/files/" + item.name)); // nothing lost
    }
    // The planted data never reaches the paths the info files named.
    EXPECT_FALSE(exists(path("no-header")));
    EXPECT_FALSE(exists(path("dotdot")));
    ASSERT_TRUE(m_trash.purge(items));
    EXPECT_TRUE(items_in(home_trash()).empty());
}

TEST_F(HomeTrash, RelativePathIsFromTheDataHome)
{
    plant(home_trash(), "rel", "[Trash Info]\nPath=docs/rel\n");
    auto items = items_in(home_trash());
    ASSERT_EQ(items.size(), 1u);
    // A relative Path is taken from the data home, here <tmp>/data, so docs/rel means
    // <tmp>/data/docs/rel. The restore creates the missing docs folder.
    EXPECT_EQ(items[0].original_path, path("data/docs/rel"));
    ASSERT_TRUE(m_trash.restore(items));
    EXPECT_EQ(read_file(path("data/docs/rel")), "planted");
}

TEST_F(HomeTrash, FoldersKeepDirectorySizesAndPurgeReadOnlyContents)
{
    // inner and locked are made read-only (0500), so purge must remove entries inside folders that
    // deny writing.
    write_file(mkdir("tree/locked/inner") + "/f", std::string(10000, 'x'));
    ::chmod(path("tree/locked/inner").c_str(), 0500);
    ::chmod(path("tree/locked").c_str(), 0500);
    ASSERT_TRUE(m_trash.move_to_trash({ path("tree") }));
    auto items = items_in(home_trash());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, TrashItemKind::folder);
    EXPECT_GE(items[0].size, 10000u);
    std::string const sizes = read_file(home_trash() + "/directorysizes");
    // A trashed folder gets a directorysizes line ending in its name, and purge removes that line.
    EXPECT_NE(sizes.find(" tree\n"), std::string::npos) << sizes;

    ASSERT_TRUE(m_trash.purge(items));
    EXPECT_FALSE(exists(home_trash() + "/files/tree"));
    EXPECT_FALSE(exists(items[0].id));
    EXPECT_EQ(read_file(home_trash() + "/directorysizes").find(" tree\n"), std::string::npos);
}

TEST_F(HomeTrash, EmptyPurgesEverythingAndCounts)
{
    write_file(path("a"), "a");
    write_file(mkdir("b") + "/c", "c");
    ASSERT_TRUE(m_trash.move_to_trash({ path("a"), path("b") }));
    auto count = m_trash.empty();
    ASSERT_TRUE(count) << count.error();
    // The two top-level items, a file and a folder, count as 2 whatever the folder holds.
    EXPECT_EQ(*count, 2u);
    EXPECT_TRUE(items_in(home_trash()).empty());
    // value_or(99) makes a failed second empty show up as 99 instead of passing.
    EXPECT_EQ(m_trash.empty().value_or(99), 0u);
}

TEST_F(HomeTrash, MoveFailuresAreReported)
{
    write_file(path("kept"), "k");
    auto missing = m_trash.move_to_trash({ path("kept"), path("missing"), path("after") });
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing"), std::string::npos);
    // The error names the missing path, and kept, trashed before it, stays in the trash.
    EXPECT_EQ(items_in(home_trash()).size(), 1u); // earlier items stay trashed
    // The trash (or a folder holding it) cannot go into itself.
    EXPECT_FALSE(m_trash.move_to_trash({ path("data") }));
    EXPECT_TRUE(exists(home_trash()));
    // path(".") is the temporary folder, which holds the data home and so the trash.
    EXPECT_FALSE(m_trash.move_to_trash({ path(".") }));
}

TEST_F(HomeTrash, GivenPathIsRecordedNormalised)
{
    write_file(mkdir("work") + "/x", "x");
    // The ./ and .. parts, the doubled slash and the trailing slash are all resolved before
    // recording, so work/./../work//x/ becomes work/x.
    ASSERT_TRUE(m_trash.move_to_trash({ path("work/./../work//x/") }));
    auto items = items_in(home_trash());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].original_path, path("work/x"));
    ASSERT_TRUE(m_trash.restore(items));
    EXPECT_EQ(read_file(path("work/x")), "x");
}

}
