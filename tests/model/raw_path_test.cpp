#include "model/raw_path.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

using file_explorer::model::RawPath;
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
        bool const expected = fs::path(c.a) == fs::path(c.b);
        RawPath const a(c.a), b(c.b);
        EXPECT_EQ(a == b, expected) << c.a << " vs " << c.b;
        EXPECT_EQ(a == fs::path(c.b), expected) << c.a << " vs " << c.b;
        EXPECT_EQ(fs::path(c.b) == a, expected) << c.a << " vs " << c.b;
        if (expected) {
            EXPECT_EQ(std::hash<RawPath> {}(a), std::hash<RawPath> {}(b)) << c.a << " vs " << c.b;
        }
    }
}

TEST(RawPath, KeepsRawBytesAndReadsLikeAPath)
{
    std::string const raw = "/data/bad\xff" "name.txt";
    RawPath const path(raw);
    EXPECT_EQ(path.native(), raw);
    EXPECT_STREQ(path.c_str(), raw.c_str());
    EXPECT_EQ(path.filename(), "bad\xff" "name.txt");
    EXPECT_EQ(RawPath("/data/").filename(), "");
    EXPECT_EQ(RawPath("name").filename(), "name");

    fs::path const converted = path;
    EXPECT_EQ(converted.native(), raw);
    EXPECT_EQ(converted.filename().native(), path.filename());
    EXPECT_EQ(RawPath(converted), path);

    std::unordered_set<RawPath> set { RawPath("/a//b") };
    EXPECT_TRUE(set.contains(RawPath("/a/b")));
}
