#include "model/folder_listing.hpp"
#include "model/projection_readers.hpp"
#include "model/sort_order.hpp"
#include "model/streamed_listing.hpp"

#include "support/temp_dir.hpp"
#include "xattr_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

using namespace file_explorer::model;
namespace fs = std::filesystem;

namespace {

// Names that differ only in case, in numbers, in bytes that are not UTF-8; folders, files, a link
// to a folder, a hidden item; sizes and times with ties, so the previous order shows.
void fill_folder(files_test::TempDir const& dir)
{
    struct Item {
        char const* name;
        int size;   // -1: a folder
        long mtime; // seconds; equal ones tie
    };
    Item const items[] = { { "b", 3, 100 }, { "A", 1, 200 }, { "a", 1, 100 }, { "file10.txt", 30, 300 },
        { "file2.txt", 2, 300 }, { "File2.TXT", 2, 50 }, { "bad\xff.png", 7, 100 }, { "bad\xfe.png", 7, 100 },
        { "Zeta", -1, 10 }, { "alpha", -1, 400 }, { "Alpha", -1, 400 }, { ".hidden", 5, 1 }, { "ß.md", 4, 20 },
        { "SS.md", 4, 20 }, { "z.zip", -1, 5 }, { "empty", 0, 0 } };
    for (auto const& item : items) {
        auto const path = dir / item.name;
        if (item.size < 0)
            fs::create_directory(path);
        else
            dir.write(item.name, std::string(static_cast<std::size_t>(item.size), 'x'));
        timespec const times[2] = { { item.mtime, 0 }, { item.mtime, 0 } };
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    fs::create_directory_symlink(dir / "Zeta", dir / "link-to-zeta");
}

std::vector<FileEntry> old_listing(fs::path const& folder, bool show_hidden, std::vector<SortRequest> const& sorts)
{
    auto entries = read_folder(folder, {});
    EXPECT_TRUE(entries.has_value());
    if (!show_hidden)
        filter_hidden(*entries);
    for (auto const& s : sorts)
        sort_entries(*entries, s.key, s.direction);
    return *entries;
}

StreamedListing start(fs::path const& folder, ListingOptions options, bool unknown_types = false)
{
    auto reader = FolderReader::open(folder);
    EXPECT_TRUE(reader.has_value());
    FolderNames names;
    // A few names now, the rest on read_names(), as a large folder is read.
    reader->read(names, 1);
    if (unknown_types) {
        reader->read(names);
        for (auto& type : names.types)
            type = NameType::Unknown;
    }
    return StreamedListing(folder, std::move(*reader), std::move(names), std::move(options));
}

// Runs every step as the worker does and applies what it hands over, as the window does.
std::vector<FileEntry> streamed(StreamedListing& listing, std::vector<SortRequest> const& sorts,
    std::function<void()> between = {})
{
    listing.read_names();
    auto const first = listing.first_rows(3);
    auto rows = listing.all_rows();
    for (std::size_t k = 0; k < first.size(); ++k)
        EXPECT_EQ(rows[k], first[k]) << "the first rows stay where they were shown";
    if (between)
        between();
    std::vector<RowUpdate> updates;
    while (listing.read_statuses(updates, { 5, 7 }, 4)) { }
    for (auto& update : updates)
        apply_update(rows[update.row], std::move(update));
    auto const order = listing.final_order(sorts);
    if (!order.empty())
        apply_order(rows, order);
    return rows;
}

}

TEST(StreamedListing, CompleteResultEqualsTheOneReadAtOnce)
{
    files_test::TempDir dir;
    fill_folder(dir);
    struct Case {
        std::vector<SortRequest> sorts;
        bool show_hidden;
    };
    std::vector<Case> cases;
    for (auto key : { SortKey::Name, SortKey::Size, SortKey::Modified, SortKey::Type })
        for (auto direction : { SortDirection::Ascending, SortDirection::Descending })
            cases.push_back({ { { key, direction } }, key == SortKey::Size });
    // Sorts asked for while statuses stream in apply in turn: the previous key breaks ties.
    cases.push_back({ { { SortKey::Name, SortDirection::Descending }, { SortKey::Size, SortDirection::Ascending } }, false });
    cases.push_back({ { { SortKey::Modified, SortDirection::Ascending }, { SortKey::Type, SortDirection::Descending } }, true });
    // Also with the keys and rows made in two halves on two threads, as a large folder's are.
    for (std::size_t halves_above : { std::size_t(65536), std::size_t(4) }) {
        for (auto const& c : cases) {
            auto const label = std::string(to_text(c.sorts.back().key)) + " " + std::string(to_text(c.sorts.back().direction))
                + (halves_above < 65536 ? " in halves" : "");
            auto listing = start(dir.path(), { .show_hidden = c.show_hidden, .sort = c.sorts.front(), .halves_above = halves_above });
            auto const rows = streamed(listing, c.sorts);
            EXPECT_EQ(rows, old_listing(dir.path(), c.show_hidden, c.sorts)) << label;
            for (auto const& row : rows)
                EXPECT_FALSE(row.status_pending) << label;
        }
    }
}

// In the workspace every row carries its projections, whether its status came before its row was
// built (the pump is given time to answer all), after it, or with the first rows.
TEST(StreamedListing, WorkspaceRowsCarryTheirProjectionsHoweverTheirStatusCame)
{
    files_test::TempDir dir;
    for (int i = 0; i < 40; ++i) {
        auto const file = dir.write("item-" + std::to_string(100 + i), "x");
        model_test::set_attribute(file, attr::record_id, "record-" + std::to_string(100 + i) + "-abcde");
    }
    auto at_once = read_folder(dir.path(), { dir.path() });
    ASSERT_TRUE(at_once);
    sort_entries(*at_once, SortKey::Name, SortDirection::Ascending);
    for (int wait_ms : { 0, 300 }) {
        auto listing = start(dir.path(), { .workspace = true });
        listing.read_names();
        auto const first = listing.first_rows(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
        auto rows = listing.all_rows();
        std::vector<RowUpdate> updates;
        while (listing.read_statuses(updates, { 0, 3 }, 8)) { }
        for (auto& update : updates)
            apply_update(rows[update.row], std::move(update));
        ASSERT_EQ(rows.size(), at_once->size());
        for (std::size_t k = 0; k < rows.size(); ++k)
            EXPECT_EQ(rows[k], (*at_once)[k]) << rows[k].name << " after " << wait_ms << " ms";
    }
}

TEST(StreamedListing, FirstRowsAreOrderedAndHaveTheirStatus)
{
    files_test::TempDir dir;
    fill_folder(dir);
    auto listing = start(dir.path(), { .sort = { SortKey::Name, SortDirection::Ascending } });
    listing.read_names();
    EXPECT_EQ(listing.size(), 16u);
    auto const first = listing.first_rows(4);
    auto const expected = old_listing(dir.path(), false, { { SortKey::Name, SortDirection::Ascending } });
    ASSERT_EQ(first.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(first[k], expected[k]);
    // The rest come with their statuses where read already, else marked as waiting for them; a size
    // order waits for all of them and shows names meanwhile.
    auto const rows = listing.all_rows();
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (!rows[k].status_pending)
            EXPECT_EQ(rows[k], expected[k]);
        else
            EXPECT_EQ(rows[k].name, expected[k].name);
    }
    auto by_size = start(dir.path(), { .sort = { SortKey::Size, SortDirection::Descending } });
    by_size.read_names();
    EXPECT_TRUE(by_size.order_waits());
    EXPECT_EQ(by_size.first_rows(1).at(0).name, "alpha");
}

TEST(StreamedListing, ItemsChangedWhileStatusesStreamIn)
{
    files_test::TempDir dir;
    fill_folder(dir);
    auto const old = old_listing(dir.path(), false, { { SortKey::Name, SortDirection::Ascending } });
    auto before = std::find_if(old.begin(), old.end(), [](auto const& e) { return e.name == "file10.txt"; });
    ASSERT_NE(before, old.end());
    auto listing = start(dir.path(), { .sort = { SortKey::Name, SortDirection::Ascending } });
    auto const rows = streamed(listing, { { SortKey::Name, SortDirection::Ascending } }, [&] {
        fs::remove(dir / "file10.txt");
        dir.write("new.txt", "new");
    });
    // The listing is the folder as its names were read: a removed item keeps the status read before it
    // went, or has none (as an unreadable one), and a new one waits for the next reading.
    auto removed = std::find_if(rows.begin(), rows.end(), [](auto const& e) { return e.name == "file10.txt"; });
    ASSERT_NE(removed, rows.end());
    EXPECT_FALSE(removed->status_pending);
    if (removed->modified)
        EXPECT_EQ(removed->size, before->size);
    else
        EXPECT_EQ(removed->size, 0u);
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](auto const& e) { return e.name == "new.txt"; }));
}

// Statuses read while the rows were built are handed over a batch at a time, the rows on screen
// first, not a million at once.
TEST(StreamedListing, StatusesReadEarlyGoOutInBatchesRowsOnScreenFirst)
{
    files_test::TempDir dir;
    for (int i = 0; i < 3000; ++i)
        dir.write("n" + std::to_string(10000 + i), "x");
    auto listing = start(dir.path(), { .sort = { SortKey::Name, SortDirection::Ascending }, .halves_above = 4 });
    listing.read_names();
    (void)listing.first_rows(3);
    auto rows = listing.all_rows();
    ASSERT_EQ(rows.size(), 3000u);
    // Time for every status to come in behind the rows.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<RowUpdate> first;
    ASSERT_TRUE(listing.read_statuses(first, { 2000, 2010 }, 100));
    EXPECT_LE(first.size(), 110u);
    for (std::uint32_t row = 2000; row < 2010; ++row)
        EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](auto const& u) { return u.row == row; })) << row;
    for (auto& update : first)
        apply_update(rows[update.row], std::move(update));
    std::vector<RowUpdate> rest;
    while (listing.read_statuses(rest, { 0, 0 }, 100)) { }
    for (auto& update : rest)
        apply_update(rows[update.row], std::move(update));
    EXPECT_EQ(rows, old_listing(dir.path(), false, { { SortKey::Name, SortDirection::Ascending } }));
}

TEST(StreamedListing, NamesWithoutTypeAreStatedBeforeOrdering)
{
    files_test::TempDir dir;
    fill_folder(dir);
    // As a file system that does not fill d_type gives them.
    auto listing = start(dir.path(), { .sort = { SortKey::Name, SortDirection::Ascending } }, true);
    listing.read_names();
    auto const first = listing.first_rows(3);
    EXPECT_TRUE(first[0].is_dir && first[1].is_dir && first[2].is_dir) << "folders first, known before any order";
    auto const rows = listing.all_rows();
    for (auto const& row : rows)
        EXPECT_FALSE(row.status_pending) << "every status was read to learn the types";
    EXPECT_EQ(rows, old_listing(dir.path(), false, { { SortKey::Name, SortDirection::Ascending } }));
}

// A FUSE mount (bindfs over the same folder): the listing through it equals the one read at once.
TEST(StreamedListing, ThroughAFuseMount)
{
    if (std::system("command -v bindfs >/dev/null 2>&1") != 0 || !fs::exists("/dev/fuse"))
        GTEST_SKIP() << "bindfs or /dev/fuse missing";
    files_test::TempDir source, mount_point;
    fill_folder(source);
    std::string const mount = "bindfs --no-allow-other '" + source.path().string() + "' '" + mount_point.path().string() + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0)
        GTEST_SKIP() << "cannot mount bindfs here";
    struct Unmount {
        fs::path at;
        ~Unmount() { (void)std::system(("fusermount -u '" + at.string() + "' 2>/dev/null || umount '" + at.string() + "'").c_str()); }
    } unmount { mount_point.path() };
    for (auto key : { SortKey::Name, SortKey::Size }) {
        auto listing = start(mount_point.path(), { .sort = { key, SortDirection::Ascending } });
        EXPECT_EQ(streamed(listing, { { key, SortDirection::Ascending } }),
            old_listing(mount_point.path(), false, { { key, SortDirection::Ascending } }));
    }
}

// Enough names for an indexed folder, read partly, then the rest (in two halves where the file
// system allows it): the same names, types and order as one pass; the folders and files keep
// their types.
TEST(FolderReader, RestReadInHalvesEqualsOnePass)
{
    files_test::TempDir dir;
    for (int i = 0; i < 3000; ++i) {
        auto const name = "n" + std::to_string(i * 7919 % 3001);
        if (i % 10 == 0)
            fs::create_directory(dir / name);
        else
            dir.write(name);
    }
    auto read_all = [&](std::size_t first) {
        auto reader = FolderReader::open(dir.path());
        EXPECT_TRUE(reader.has_value());
        FolderNames names;
        reader->read(names, first);
        reader->read_rest(names);
        EXPECT_TRUE(reader->done());
        return names;
    };
    auto const one_pass = read_all(SIZE_MAX);
    ASSERT_EQ(one_pass.size(), 3000u);
    for (std::size_t first : { std::size_t(0), std::size_t(1), std::size_t(1500), std::size_t(2999) }) {
        auto const names = read_all(first);
        EXPECT_EQ(names.bytes, one_pass.bytes) << first;
        EXPECT_EQ(names.starts, one_pass.starts) << first;
        EXPECT_EQ(names.types, one_pass.types) << first;
    }
}
