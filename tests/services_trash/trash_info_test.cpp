/*
 * Checks the trash-info helpers: percent encoding of paths, writing and parsing of info files, and
 * the deletion date they carry. A parse result is an optional holding the decoded path and the raw
 * date text. Its deleted_at is set only when that date reads back as a time. parse_trash_info can
 * also report why it rejected a file through an optional out-string.
 */
#include "platform/services/trash/trash_info.hpp"

#include <cctype>
#include <gtest/gtest.h>
#include <string_view>

using namespace platform::services;

TEST(TrashInfo, PercentEncodingRoundTripsAnyBytes)
{
    std::string const raw = std::string("/home/u/a b%c\n#=\xff\xfe\x01/é");
    // Every byte outside letters, digits and -_.~/ must come out as a % escape, whatever the input
    // bytes were.
    std::string const encoded = percent_encode(raw);
    for (char c : encoded)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-_.~/%").find(c) != std::string_view::npos)
            << encoded;
    EXPECT_EQ(percent_decode(encoded), raw);
    EXPECT_EQ(percent_encode("/a/b-c_d.e~f"), "/a/b-c_d.e~f");
}

TEST(TrashInfo, ParsesWrittenFile)
{
    auto info = parse_trash_info(format_trash_info("/tmp/a b", "2024-03-05T07:08:09"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->path, "/tmp/a b");
    EXPECT_EQ(info->deletion_date, "2024-03-05T07:08:09");
    ASSERT_TRUE(info->deleted_at);
    // Formatting the parsed time gives back the written text, so the date survives the round trip.
    EXPECT_EQ(format_deletion_date(*info->deleted_at), "2024-03-05T07:08:09");
}

TEST(TrashInfo, ParserCases)
{
    struct Case {
        char const* text;
        char const* path; // nullptr: rejected
    };
    // Accepted: comment lines, CRLF endings, spaces around =, an unreadable date, and a Path in a
    // later [Trash Info] group. Rejected: no header, a repeated Path or group, a missing or empty
    // Path, a non-hex, cut-short or NUL escape, and empty text.
    Case const cases[] = {
        { "[Trash Info]\nPath=/a%20b\nDeletionDate=2024-01-01T00:00:00\n", "/a b" },
        { "# comment\n[Trash Info]\r\nPath = rel/x\r\n", "rel/x" },
        { "[Other]\nPath=/wrong\n[Trash Info]\nPath=/right\n", "/right" },
        { "[Trash Info]\nDeletionDate=garbage\nPath=/d\n", "/d" },
        { "Path=/no/header\n", nullptr },
        { "[Trash Info]\nPath=/one\nPath=/two\n", nullptr },
        { "[Trash Info]\nDeletionDate=2024-01-01T00:00:00\n", nullptr },
        { "[Trash Info]\nPath=\n", nullptr },
        { "[Trash Info]\nPath=/bad%zz\n", nullptr },
        { "[Trash Info]\nPath=/cut%4\n", nullptr },
        { "[Trash Info]\nPath=/nul%00x\n", nullptr },
        { "[Trash Info]\nPath=/a\n[Trash Info]\nPath=/b\n", nullptr },
        { "", nullptr },
    };
    for (auto const& c : cases) {
        std::string why;
        auto info = parse_trash_info(c.text, &why);
        if (c.path) {
            ASSERT_TRUE(info) << c.text << ": " << why;
            EXPECT_EQ(info->path, c.path) << c.text;
        } else {
            EXPECT_FALSE(info) << c.text;
            // Every rejection must also give a reason through the out-string.
            EXPECT_FALSE(why.empty()) << c.text;
        }
    }
}

TEST(TrashInfo, UnreadableDateLeavesTimeEmpty)
{
    // A month of 13, a space in place of T, or an empty value still lets the file parse; only the
    // time stays unset.
    for (char const* date : { "garbage", "2024-13-01T00:00:00", "2024-01-01 00:00:00", "" }) {
        auto info = parse_trash_info(std::string("[Trash Info]\nPath=/x\nDeletionDate=") + date + "\n");
        ASSERT_TRUE(info);
        EXPECT_FALSE(info->deleted_at) << date;
    }
}
