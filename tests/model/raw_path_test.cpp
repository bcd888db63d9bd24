/*
 * Checks that RawPath compares and hashes like std::filesystem::path while keeping its bytes
 * exactly as given, including bytes that are not valid UTF-8. It also checks conversion to
 * fs::path and back. RawPathBatch joins must stay readable after the batch and any copies are
 * gone.
 */
#include "model/raw_path.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

using file_explorer::model::RawPath;
using file_explorer::model::RawPathBatch;
namespace fs = std::filesystem;

TEST(RawPath, EqualsExactlyWhenFilesystemPathsWould)
{
    struct Case {
        char const* a;
        char const* b;
    };
    Case const cases[] = {
        { "/a/b", "/a/b" },
        { "/a//b", "/a/b" },
        { "//a", "/a" },
        { "/a/b/", "/a/b" },
        { "/a/b//", "/a/b/" },
        { "a/./b", "a/b" },
        { "/a/b", "/a/c" },
        { "/a/b", "/a/bc" },
        { "", "/" },
        { "a", "/a" },
        { "", "" },
    };
    for (auto const& c : cases) {
        // The expected answer comes from fs::path itself, so every row checks agreement rather
        // than a hard-coded result. For example, "/a//b" and "/a/b" are equal while "/a/b/" and
        // "/a/b" are not.
        bool const expected = fs::path(c.a) == fs::path(c.b);
        RawPath const a(c.a), b(c.b);
        EXPECT_EQ(a == b, expected) << c.a << " vs " << c.b;
        // Mixed comparisons are checked in both operand orders, since each order can use a
        // different operator overload.
        EXPECT_EQ(a == fs::path(c.b), expected) << c.a << " vs " << c.b;
        EXPECT_EQ(fs::path(c.b) == a, expected) << c.a << " vs " << c.b;
        if (expected) {
            // Equal paths must hash alike, or unordered containers would miss them; unequal pairs
            // may collide.
            EXPECT_EQ(std::hash<RawPath> {}(a), std::hash<RawPath> {}(b)) << c.a << " vs " << c.b;
        }
    }
}

TEST(RawPath, KeepsRawBytesAndReadsLikeAPath)
{
    // The 0xff byte makes the name invalid UTF-8; it must survive native(), c_str() and filename()
    // unchanged.
    std::string const raw = "/data/bad\xff" "name.txt";
    RawPath const path(raw);
    EXPECT_EQ(path.native(), raw);
    EXPECT_STREQ(path.c_str(), raw.c_str());
    EXPECT_EQ(path.filename(), "bad\xff" "name.txt");
    // A trailing slash gives an empty filename, and a path with no slash is its own filename, as
    // with fs::path.
    EXPECT_EQ(RawPath("/data/").filename(), "");
    EXPECT_EQ(RawPath("name").filename(), "name");

    fs::path const converted = path;
    EXPECT_EQ(converted.native(), raw);
    EXPECT_EQ(converted.filename().native(), path.filename());
    EXPECT_EQ(RawPath(converted), path);

    std::unordered_set<RawPath> set { RawPath("/a//b") };
    // The set holds "/a//b", and lookup with "/a/b" succeeds because both equality and hash treat
    // the two as the same path.
    EXPECT_TRUE(set.contains(RawPath("/a/b")));
}

// Rows of a listing share blocks: what a batch made must outlive it, copies included, and a path
// longer than a block is made alone.
TEST(RawPath, PathsOfABatchOutliveItAndKeepTheirBytes)
{
    std::string const long_name(20000, 'x');
    std::vector<RawPath> kept;
    {
        RawPathBatch batch;
        for (int i = 0; i < 5000; ++i)
            kept.push_back(batch.join("/folder/", "item-" + std::to_string(i)));
        kept.push_back(batch.join("/folder/", long_name));
        kept.push_back(batch.join("", ""));
    }
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(kept[i].native(), "/folder/item-" + std::to_string(i));
        // strlen equal to size shows that each path's c_str() ends in a NUL right after its bytes,
        // even though paths share blocks.
        ASSERT_EQ(std::strlen(kept[i].c_str()), kept[i].native().size());
    }
    EXPECT_EQ(kept[5000].native(), "/folder/" + long_name);
    // Joining two empty parts gives an empty path whose c_str() is still a valid empty string.
    EXPECT_TRUE(kept[5001].empty());
    EXPECT_STREQ(kept[5001].c_str(), "");

    RawPath copy = kept[10];
    RawPath moved = std::move(kept[11]);
    // Clearing the vector destroys the remaining batch-made paths, so copy and moved must not
    // depend on them.
    kept.clear();
    EXPECT_EQ(copy, RawPath("/folder/item-10"));
    EXPECT_EQ(moved.native(), "/folder/item-11");
    copy = moved;
    moved = RawPath();
    EXPECT_EQ(copy.native(), "/folder/item-11");
    EXPECT_TRUE(moved.empty());
}
