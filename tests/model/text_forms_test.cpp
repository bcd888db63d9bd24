/*
 * Checks the model's text parsers and formatters against tables of inputs and expected outputs.
 * UUIDs in several spellings must all format back to one canonical form, and malformed ones must
 * be rejected. Lossy UTF-8 conversion is checked together with validity. The file also covers
 * white space trimming that understands Unicode spaces, and MIME guessing from a path's last
 * extension.
 */
#include "model/mime_guess.hpp"
#include "model/utf8.hpp"
#include "model/uuid.hpp"

#include <gtest/gtest.h>

using namespace file_explorer::model;

TEST(Uuid, ReadsTheUsualTextFormsAndWritesHyphenatedLowerCase)
{
    // Every accepted spelling must format back to this lower-case, hyphenated form.
    std::string const canonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";
    char const* same[] = {
        "67e55044-10b1-426f-9247-bb680e5fe0c8",
        "67E55044-10B1-426F-9247-BB680E5FE0C8",
        "67e5504410b1426f9247bb680e5fe0c8",
        "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
        "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
    };
    for (auto text : same) {
        auto id = parse_uuid(text);
        ASSERT_TRUE(id) << text;
        EXPECT_EQ(format_uuid(*id), canonical);
    }
    // The URN prefix is matched case-sensitively and surrounding space is not trimmed, so the
    // upper-case prefix and the leading space are both rejected.
    char const* bad[] = {
        "", "67e55044-10b1-426f-9247-bb680e5fe0c", "67e55044_10b1-426f-9247-bb680e5fe0c8",
        "67e55044-10b1-426f-9247-bb680e5fe0cg", "{67e55044-10b1-426f-9247-bb680e5fe0c8",
        "URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8", " 67e5504410b1426f9247bb680e5fe0c8",
    };
    for (auto text : bad)
        EXPECT_FALSE(parse_uuid(text)) << text;
    // Dereferences the parse result directly, so the all-zero text must parse.
    EXPECT_TRUE(is_nil(*parse_uuid("00000000-0000-0000-0000-000000000000")));
}

TEST(Utf8, LossyConversionReplacesEachMaximalInvalidPart)
{
    struct Case {
        std::string bytes;
        std::string expected;
    };
    // The UTF-8 bytes of U+FFFD, the replacement character.
    std::string const r = "\xEF\xBF\xBD";
    Case const cases[] = {
        { "plain", "plain" },
        { "caf\xC3\xA9", "caf\xC3\xA9" },
        { "a\xFF" "b", "a" + r + "b" },
        { "\xE2\x82", r },                     // truncated three-byte sequence: one replacement
        { "\xE2\x82x", r + "x" },
        { "\xED\xA0\x80", r + r + r },         // encoded surrogate: each byte is its own bad part
        { "\xC0\xAF", r + r },                 // overlong
        { "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" },
        { "\xF4\x90\x80\x80", r + r + r + r }, // beyond U+10FFFF
    };
    for (auto const& c : cases) {
        EXPECT_EQ(lossy_utf8(c.bytes), c.expected);
        // A string counts as valid exactly when lossy conversion leaves it unchanged, so each row
        // checks both functions at once.
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.expected);
    }
}

TEST(Utf8, TrimsUnicodeWhiteSpace)
{
    EXPECT_EQ(trim_white_space(" \tlocal\n"), "local");
    EXPECT_EQ(trim_white_space("\xC2\xA0" "a b\xE3\x80\x80"), "a b"); // no-break space, ideographic space
    EXPECT_EQ(trim_white_space("   "), "");
    // A multi-byte character that is not a space is kept whole.
    EXPECT_EQ(trim_white_space("\xC3\xA9"), "\xC3\xA9");
}

TEST(MimeGuess, UsesTheLastExtensionCaseInsensitively)
{
    struct Case {
        char const* path;
        std::string_view mime;
    };
    // Only a dot in the last path component counts, and only the last dot: archive.tar.gz is gzip,
    // and "/a.zip/file" has no extension. A leading dot (.bashrc) or a trailing dot gives the
    // fallback.
    Case const cases[] = {
        { "/a/photo.JPG", "image/jpeg" },
        { "/a/report.pdf", "application/pdf" },
        { "/a/archive.tar.gz", "application/gzip" },
        { "/a/folder.zip", "application/zip" },
        { "/a/notes.txt", "text/plain" },
        { "/a/Makefile", octet_stream_mime },
        { "/a/.bashrc", octet_stream_mime },
        { "/a/file.", octet_stream_mime },
        { "/a/file.unknownext", octet_stream_mime },
        { "/a.zip/file", octet_stream_mime },
    };
    for (auto const& c : cases)
        EXPECT_EQ(guess_mime(c.path), c.mime) << c.path;
}
