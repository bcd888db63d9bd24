/*
 * Tests the folder model. read_folder turns a directory into one FileEntry per top-level item,
 * built from the item's own status so links are not followed, and reports an open failure as the
 * system's error text. Workspace projections are filled only when the listed folder is one of the
 * given workspace roots and the attribute can be read, and the single-item readers give the same
 * values. A large folder is checked row by row so that each row keeps its own values.
 * filter_hidden and the identity_of/matches pair are tested on entries built by hand.
 */
#include "model/folder_listing.hpp"
#include "model/projection_readers.hpp"
#include "projection_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "unprivileged.hpp"
#include "xattr_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

using namespace file_explorer::model;
using namespace model_test;

namespace {

// Looks up an entry by display name with a linear scan, so with duplicate names the first in
// listing order wins. It throws rather than returning end, so a missing entry fails the test at
// the lookup instead of through a dereference of end.
FileEntry const& find(std::vector<FileEntry> const& entries, std::string_view name)
{
    auto it = std::find_if(entries.begin(), entries.end(), [&](auto const& e) { return e.name == name; });
    if (it == entries.end())
        throw std::runtime_error("no entry " + std::string(name));
    return *it;
}

}

TEST(ReadFolder, BuildsOneEntryPerItemFromItsOwnStatus)
{
    files_test::TempDir dir;
    dir.write("notes.txt", "hello");
    dir.mkdir("album.zip");
    dir.write("sub/inner", "x");
    std::filesystem::create_symlink(dir / "sub", dir / "link-to-sub");
    std::filesystem::create_symlink(dir / "gone", dir / "dangling");
    // utimensat takes the access time, then the modification time. UTIME_OMIT leaves the access
    // time alone, and the modification time becomes second 1'700'000'000 plus 123'456'789 ns,
    // which the entry must report to the nanosecond as 1'700'000'000'123'456'789 ns.
    timespec times[2] = { { 0, UTIME_OMIT }, { 1'700'000'000, 123'456'789 } };
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "notes.txt").c_str(), times, 0), 0);

    auto listing = read_folder(dir.path(), {});
    ASSERT_TRUE(listing) << listing.error();
    // The five entries are notes.txt, album.zip, sub, link-to-sub and dangling. sub/inner is not
    // counted because only the top level is read, and no . or .. entries appear.
    EXPECT_EQ(listing->size(), 5u);

    auto const& notes = find(*listing, "notes.txt");
    EXPECT_EQ(notes.path, dir / "notes.txt");
    // The MIME type is guessed from the name, so the .txt suffix gives text/plain and the folder
    // album.zip below still gets application/zip.
    EXPECT_EQ(notes.mime, "text/plain");
    EXPECT_EQ(notes.size, 5u);
    EXPECT_FALSE(notes.is_dir);
    ASSERT_TRUE(notes.modified);
    EXPECT_EQ(notes.modified->time_since_epoch(), std::chrono::nanoseconds(1'700'000'000'123'456'789));

    auto const& album = find(*listing, "album.zip");
    EXPECT_TRUE(album.is_dir);
    EXPECT_EQ(album.mime, "application/zip"); // guessed for folders too

    auto const& link = find(*listing, "link-to-sub");
    // A link to a folder is not a folder here, so its status is the link's own. The dangling link
    // is still listed with its own size rather than being dropped or failing the read.
    EXPECT_FALSE(link.is_dir);
    EXPECT_EQ(link.size, (dir / "sub").string().size()); // the link's own size: its target text
    EXPECT_EQ(find(*listing, "dangling").size, (dir / "gone").string().size());
}

TEST(ReadFolder, InvalidUtf8NamesShowReplacementButKeepTheRealPath)
{
    files_test::TempDir dir;
    // 0xFF is never valid in UTF-8, so this name cannot be shown as it is.
    std::string const raw = "bad\xff" "name.txt";
    std::ofstream(dir.path() / raw) << "data";

    auto listing = read_folder(dir.path(), {});
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->size(), 1u);
    auto const& entry = listing->front();
    // The bad byte is shown as U+FFFD, encoded EF BF BD, while path keeps the raw bytes, so the
    // file can still be opened and read, as the next lines check.
    EXPECT_EQ(entry.name, "bad\xEF\xBF\xBDname.txt");
    EXPECT_EQ(entry.path.filename(), raw);
    std::ifstream in(entry.path.c_str());
    std::string content;
    in >> content;
    EXPECT_EQ(content, "data");
}

TEST(ReadFolder, FailedOpenGivesTheSystemText)
{
    files_test::TempDir dir;
    // Each failure gives only the system's text for its errno, with no path or code: ENOENT for a
    // missing folder, ENOTDIR for a regular file and EACCES for a folder without permission.
    auto missing = read_folder(dir / "missing", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");

    auto file = read_folder(dir.write("plain"), {});
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "Not a directory");

    auto locked = dir.mkdir("locked");
    dir.write("locked/secret");
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all); // let "nobody" reach the folder
    // With every permission bit removed, only a privileged process could still open the folder, so
    // the check runs inside expect_unprivileged.
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    expect_unprivileged([&] {
        auto result = read_folder(locked, {});
        return !result && result.error() == "Permission denied";
    });
}

TEST(ReadFolder, WorkspaceAttributesAreReadOnlyInsideTheWorkspace)
{
    files_test::TempDir dir;
    auto root = dir.mkdir("ws");
    auto file = dir.write("ws/doc.txt", "x");
    auto folder = dir.mkdir("ws/folder");
    // All seven attributes are set on both a file and a folder, so the listing shows which of them
    // it keeps for each kind of item.
    for (auto const& item : { file, folder }) {
        set_attribute(item, attr::sync, "local");
        set_attribute(item, attr::content_hash, std::string(32, 'h'));
        set_attribute(item, attr::record_id, std::string(16, 'r'));
        set_attribute(item, attr::availability, availability().dump());
        set_attribute(item, attr::share, share().dump());
        set_attribute(item, attr::history, history().dump());
        set_attribute(item, attr::metadata, metadata().dump());
    }

    // The root being listed comes second in the root list, so a match is found anywhere in the
    // list and not only in its first element.
    auto inside = read_folder(root, { dir / "elsewhere", root });
    ASSERT_TRUE(inside);
    auto const& f = find(*inside, "doc.txt");
    EXPECT_EQ(f.sync, SyncState::Local);
    EXPECT_TRUE(f.content_hash && f.record_id && f.availability && f.share && f.history && f.metadata);

    auto const& d = find(*inside, "folder");
    // For folders only record_id, availability, share and history are read. sync, content_hash and
    // metadata stay absent even though those attributes are set.
    EXPECT_TRUE(d.record_id && d.availability && d.share && d.history);
    EXPECT_FALSE(d.sync || d.content_hash || d.metadata) << "file-only projections stay absent for folders";

    // The same entries must equal what the single readers give.
    EXPECT_EQ(f.availability, read_availability(file));
    EXPECT_EQ(f.history, read_history(file));

    // The text ws is a prefix of ws2, but ws2 is a different folder. With it as the only root,
    // nothing is read for any entry, so a match by text prefix alone does not count.
    auto outside = read_folder(root, { dir / "ws2" });
    ASSERT_TRUE(outside);
    for (auto const& e : *outside)
        EXPECT_FALSE(e.sync || e.content_hash || e.record_id || e.availability || e.share || e.history || e.metadata);
}

// A large folder's projections are read on several threads: each row must still get its own.
TEST(ReadFolder, EveryRowOfALargeWorkspaceFolderGetsItsOwnProjections)
{
    files_test::TempDir dir;
    auto root = dir.mkdir("ws");
    // Builds a 16-byte id such as 0000000000000042 for i = 42. snprintf writes 16 digits and a
    // terminating zero, and size() + 1 counts the byte that std::string keeps past its end.
    auto id_of = [](int i) {
        std::string id(16, '-');
        std::snprintf(id.data(), id.size() + 1, "%016d", i);
        return id;
    };
    int const items = 300;
    for (int i = 0; i < items; ++i) {
        auto file = dir.write("ws/f" + std::to_string(i), "x");
        set_attribute(file, attr::record_id, id_of(i));
        // Every seventh item (0, 7, 14, …) also gets a sync state, so rows differ in which fields
        // are present and a value landing on the wrong row shows up.
        if (i % 7 == 0)
            set_attribute(file, attr::sync, "local");
    }
    auto listing = read_folder(root, { root });
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->size(), std::size_t(items));
    for (auto const& e : *listing) {
        // Names are f<i>, so substr(1) recovers i: f42 gives 42. Rows are matched by name, so the
        // listing order is not relied on.
        int const i = std::stoi(e.name.substr(1));
        ASSERT_TRUE(e.record_id) << e.name;
        EXPECT_EQ(std::string(e.record_id->begin(), e.record_id->end()), id_of(i)) << e.name;
        EXPECT_EQ(e.sync.has_value(), i % 7 == 0) << e.name;
    }
}

TEST(ReadFolder, UnreadableAttributesLeaveTheFieldAbsent)
{
    files_test::TempDir dir;
    auto file = dir.write("doc.txt", "x");
    set_attribute(file, attr::sync, "local");
    set_attribute(file, attr::record_id, std::string(16, 'r'));
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    // Only the owner may read the file, so an unprivileged user can list the folder but cannot
    // read the file's attributes. The listing must still succeed, with sync and record_id left
    // absent.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    expect_unprivileged([&] {
        auto listing = read_folder(dir.path(), { dir.path() });
        return listing && listing->size() == 1 && !listing->front().sync && !listing->front().record_id;
    });
}

TEST(FilterHidden, DropsDotNamesAndKeepsOrder)
{
    std::vector<FileEntry> entries(4);
    char const* names[] = { "b", ".hidden", "a", ".." };
    for (int i = 0; i < 4; ++i)
        entries[i].name = names[i];
    // Every name that starts with a dot is removed, here .hidden and .., and the rest keep their
    // given order, b before a.
    filter_hidden(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "b");
    EXPECT_EQ(entries[1].name, "a");
}

TEST(EntryIdentity, RecordIdWinsOverPath)
{
    FileEntry with_id;
    with_id.path = "/ws/a";
    with_id.record_id = RecordId { 1 };
    FileEntry moved = with_id;
    moved.path = "/ws/renamed";
    FileEntry other_record = with_id;
    other_record.record_id = RecordId { 2 };
    FileEntry plain;
    plain.path = "/ws/a";

    // A key from an entry with a record id matches any entry with that id, whatever its path, and
    // never one with another id or with no id.
    EXPECT_TRUE(matches(identity_of(with_id), moved));
    EXPECT_FALSE(matches(identity_of(with_id), other_record));
    EXPECT_FALSE(matches(identity_of(with_id), plain));
    EXPECT_TRUE(matches(identity_of(plain), with_id)); // a key without record id matches by path
    // A path-only key does not follow a rename: moved has the same record id but a different path.
    EXPECT_FALSE(matches(identity_of(plain), moved));
}
