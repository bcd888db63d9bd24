/*
 * Tests sort_entries, which orders FileEntry lists by name, size, modification time or MIME type,
 * puts folders ahead of files in both directions and keeps earlier order on ties. Each test builds
 * entries with make, sorts a copy through names_after and compares the names that come out. The
 * last test sets sort_entries against std::stable_sort over thousands of pseudo-random entries.
 * Its comparator lowercases names through ICU's root locale, so any difference in tie handling or
 * case folding fails the comparison of whole entries.
 */
#include "model/folder_listing.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

using namespace file_explorer::model;

namespace {

// One test entry with defaults, so a designated initializer sets only the fields a case cares
// about.
struct Item {
    std::string name;
    bool dir = false;
    std::uint64_t size = 0;
    std::optional<std::int64_t> modified_ns = std::nullopt;
    std::string mime = "application/octet-stream";
};

// Builds the entries in the order given, each with a path under one fixed folder; input order
// matters because ties keep it.
std::vector<FileEntry> make(std::vector<Item> const& items)
{
    std::vector<FileEntry> out;
    for (auto const& i : items) {
        FileEntry e;
        e.name = i.name;
        e.path = "/x/" + i.name;
        e.is_dir = i.dir;
        e.size = i.size;
        e.mime = i.mime;
        // Only a present time is converted, so nullopt leaves the entry with no modification time.
        if (i.modified_ns)
            e.modified = std::chrono::system_clock::time_point(std::chrono::nanoseconds(*i.modified_ns));
        out.push_back(std::move(e));
    }
    return out;
}

// Takes the entries by value, so each call sorts its own copy and one const list serves every
// case.
std::vector<std::string> names_after(std::vector<FileEntry> entries, SortKey key, SortDirection direction)
{
    sort_entries(entries, key, direction);
    std::vector<std::string> names;
    for (auto const& e : entries)
        names.push_back(e.name);
    return names;
}

using V = std::vector<std::string>;
constexpr auto Asc = SortDirection::Ascending;
constexpr auto Desc = SortDirection::Descending;

}

TEST(SortEntries, OrdersByKeyWithFoldersFirstInBothDirections)
{
    auto const entries = make({
        { .name = "b", .size = 1, .modified_ns = 30, .mime = "text/plain" },
        { .name = "A", .size = 3, .modified_ns = std::nullopt, .mime = "image/png" },
        { .name = "z-dir", .dir = true, .size = 0, .modified_ns = 5 },
        { .name = "a", .size = 2, .modified_ns = 10, .mime = "image/png" },
        { .name = "C-dir", .dir = true, .size = 9, .modified_ns = std::nullopt },
    });
    struct Case {
        SortKey key;
        SortDirection direction;
        V expected;
    };
    // Descending flips only the key comparison: folders still lead, and ties keep input order
    // instead of reversing. Examples are A and a under Name and Type, and z-dir before C-dir under
    // Type, where both folders share the default MIME type. C-dir and A have no time, so they come
    // first when ascending and last when descending.
    Case const cases[] = {
        { SortKey::Name, Asc, { "C-dir", "z-dir", "A", "a", "b" } },
        { SortKey::Name, Desc, { "z-dir", "C-dir", "b", "A", "a" } }, // A and a tie: earlier order kept
        { SortKey::Size, Asc, { "z-dir", "C-dir", "b", "a", "A" } },
        { SortKey::Size, Desc, { "C-dir", "z-dir", "A", "a", "b" } },
        { SortKey::Modified, Asc, { "C-dir", "z-dir", "A", "a", "b" } }, // no time sorts first
        { SortKey::Modified, Desc, { "z-dir", "C-dir", "b", "a", "A" } },
        { SortKey::Type, Asc, { "z-dir", "C-dir", "A", "a", "b" } },
        { SortKey::Type, Desc, { "z-dir", "C-dir", "b", "A", "a" } },
    };
    // Every case shares this one check, so the key and direction are streamed to say which one
    // failed.
    for (auto const& c : cases)
        EXPECT_EQ(names_after(entries, c.key, c.direction), c.expected)
            << to_text(c.key) << " " << to_text(c.direction);
}

TEST(SortEntries, PreviousOrderBreaksTies)
{
    auto entries = make({ { .name = "c", .size = 1 }, { .name = "a", .size = 2 }, { .name = "b", .size = 1 } });
    sort_entries(entries, SortKey::Name, Asc);
    // After the name sort the list is a, b, c. b and c both have size 1 and keep that order,
    // giving b, c, a ascending and a, b, c descending, not the c, b order of input.
    EXPECT_EQ(names_after(entries, SortKey::Size, Asc), (V { "b", "c", "a" }));
    EXPECT_EQ(names_after(entries, SortKey::Size, Desc), (V { "a", "b", "c" }));
}

TEST(SortEntries, NamesCompareByFullUnicodeLowerCaseInCodePointOrder)
{
    struct Case {
        V input;
        V expected;
    };
    // The file9 case shows lowered names compared code point by code point, so the byte 1 ranks
    // ahead of 9. A name that is a prefix of another after lowering sorts first, as abcdefg,
    // abcdefgh, ABCDEFGHI shows. The names of seven to nine bytes probe the eight-byte mark.
    Case const cases[] = {
        { { "b", "A", "a" }, { "A", "a", "b" } },
        { { "file10", "file9", "File1" }, { "File1", "file10", "file9" } }, // no natural-number order
        { { "Zebra", "\xC3\x89tude", "apple" }, { "apple", "Zebra", "\xC3\x89tude" } }, // É lowers to é (U+00E9) after z
        { { "\xCE\xA3IGMA", "\xCF\x83igma" }, { "\xCE\xA3IGMA", "\xCF\x83igma" } }, // Σ and σ tie
        { { "longprefix-b", "LONGPREFIX-A" }, { "LONGPREFIX-A", "longprefix-b" } }, // decided after 8 bytes
        { { "abcdefgh", "abcdefg", "ABCDEFGHI" }, { "abcdefg", "abcdefgh", "ABCDEFGHI" } },
    };
    for (auto const& c : cases) {
        std::vector<Item> items;
        for (auto const& n : c.input)
            items.push_back({ .name = n });
        // Fresh entries per case keep input order, which decides the tie between the two sigma
        // spellings.
        EXPECT_EQ(names_after(make(items), SortKey::Name, Asc), c.expected);
    }
}

TEST(SortEntries, ExtremeTimesKeepTheirOrder)
{
    auto entries = make({
        { .name = "late", .modified_ns = std::numeric_limits<std::int64_t>::max() },
        { .name = "none" },
        { .name = "early", .modified_ns = std::numeric_limits<std::int64_t>::min() },
        { .name = "epoch", .modified_ns = 0 },
    });
    // The int64 limits are the extreme nanosecond counts a time can hold; early, epoch and late
    // must keep numeric order with no wrap. The entry with no time stays outside them at either
    // end.
    EXPECT_EQ(names_after(entries, SortKey::Modified, Asc), (V { "none", "early", "epoch", "late" }));
    EXPECT_EQ(names_after(entries, SortKey::Modified, Desc), (V { "late", "epoch", "early", "none" }));
}

TEST(SortEntries, KeyTextsRoundTrip)
{
    for (auto key : { SortKey::Name, SortKey::Size, SortKey::Modified, SortKey::Type })
        EXPECT_EQ(sort_key_from_text(to_text(key)), key);
    EXPECT_EQ(to_text(SortKey::Modified), "Modified");
    EXPECT_EQ(to_text(SortDirection::Descending), "Descending");
    EXPECT_EQ(sort_direction_from_text("Ascending"), SortDirection::Ascending);
    // Parsing takes only the exact spelling to_text gives, so lowercase name is rejected.
    EXPECT_FALSE(sort_key_from_text("name"));
}

TEST(SortEntries, AgreesWithAStraightforwardStableSort)
{
    // Names share long prefixes, mix cases and scripts, and repeat, so every tie path gets exercised;
    // enough of them that the byte-wise sort of large ranges goes several levels deep.
    char const* stems[] = { "report", "Report", "REPORT-", "résumé", "Résumé", "ΣΟΦΙΑ", "σοφια", "İstanbul", "istanbul",
        "straße", "STRASSE", "a", "", "longlonglonglong", "longlonglonglonG" };
    // A fixed seed makes the same 3000 entries on every run, so a failure can be reproduced.
    std::uint32_t state = 12345;
    // Linear congruential step that wraps modulo 2^32 through uint32_t; dropping the low 8 bits
    // and reducing by 1000 yields 0 to 999.
    auto next = [&] { return state = state * 1103515245 + 12345, (state >> 8) % 1000; };
    std::vector<Item> items;
    for (int i = 0; i < 3000; ++i) {
        // About two names in three get a digit from 0 to 6 appended, so stems repeat both with and
        // without suffixes.
        Item item { .name = std::string(stems[next() % 15]) + (next() % 3 ? std::to_string(next() % 7) : "") };
        item.dir = next() % 5 == 0;
        item.size = next() % 4;
        // About three entries in four get a time from -2 to 2 ns, so ties are common and negative
        // times appear; the rest have none.
        if (next() % 4)
            item.modified_ns = static_cast<std::int64_t>(next() % 5) - 2;
        item.mime = next() % 2 ? "text/plain" : "image/png";
        items.push_back(item);
    }
    auto const entries = make(items);

    // Lowers through ICU's root locale and back to UTF-8; std::string's < compares bytes as
    // unsigned, which for UTF-8 is code point order.
    auto lower = [](std::string const& s) {
        std::string out;
        icu::UnicodeString::fromUTF8(s).toLower(icu::Locale::getRoot()).toUTF8String(out);
        return out;
    };
    for (auto key : { SortKey::Name, SortKey::Size, SortKey::Modified, SortKey::Type }) {
        for (auto direction : { Asc, Desc }) {
            auto reference = entries;
            auto key_less = [&](FileEntry const& a, FileEntry const& b) {
                switch (key) {
                case SortKey::Name: return lower(a.name) < lower(b.name);
                case SortKey::Size: return a.size < b.size;
                case SortKey::Modified: return a.modified < b.modified; // absent first
                case SortKey::Type: return a.mime < b.mime;
                }
                return false;
            };
            // Folders first, then the key with its arguments swapped for descending; stable_sort
            // keeps input order among equal entries, the tie rule sort_entries must reproduce.
            std::stable_sort(reference.begin(), reference.end(), [&](FileEntry const& a, FileEntry const& b) {
                if (a.is_dir != b.is_dir)
                    return a.is_dir;
                return direction == Asc ? key_less(a, b) : key_less(b, a);
            });
            auto sorted = entries;
            sort_entries(sorted, key, direction);
            // Whole entries are compared, so a mismatch in any field shows up, not only in names.
            EXPECT_TRUE(sorted == reference) << to_text(key) << " " << to_text(direction);
        }
    }
}
