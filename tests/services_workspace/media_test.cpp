// Page counts and thumbnails found in a file's own bytes, and answered through the mount.
#include "mounted_workspace.hpp"

#include "model/projection_readers.hpp"
#include "workspace/media_properties.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace workspace_test {
namespace {

namespace model = file_explorer::model;
using workspace::embedded_thumbnail;
using workspace::media_properties;

// Builds a minimal PNG: the signature, an IHDR chunk header with its 13-byte length, the width and
// height, bit depth 8 and colour type 2, then zero bytes. That is enough for the size to be read,
// since the tests need no pixels.
std::string png(std::uint32_t width, std::uint32_t height)
{
    // Big-endian, as PNG stores integers; the char conversion keeps the low eight bits, so 600
    // becomes 00 00 02 58.
    auto be32 = [](std::uint32_t v) {
        return std::string { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
    };
    return "\x89PNG\r\n\x1a\n" + std::string("\0\0\0\x0d", 4) + "IHDR" + be32(width) + be32(height)
        + std::string("\x08\x02\0\0\0", 5) + std::string(32, '\0');
}

// A JPEG whose EXIF block points its second image directory at `thumb` (little-endian TIFF).
std::string jpeg_with_exif_thumbnail(std::string const& thumb)
{
    auto le16 = [](unsigned v) { return std::string { char(v), char(v >> 8) }; };
    auto le32 = [](unsigned v) { return std::string { char(v), char(v >> 8), char(v >> 16), char(v >> 24) }; };
    // One 12-byte TIFF directory entry: the tag, type 4 (32-bit unsigned), count 1, and the value
    // itself, since four bytes fit in place.
    auto entry = [&](unsigned tag, unsigned value) { return le16(tag) + le16(4) + le32(1) + le32(value); };
    // "II" marks little-endian byte order and 42 follows; the first directory sits at offset 8,
    // right after this 8-byte header.
    std::string tiff = std::string("II*\0", 4) + le32(8);
    tiff += le16(0) + le32(14); // an empty first directory, then the thumbnail's
    // Offset of the thumbnail bytes: the second directory at 14, plus its 2-byte count, two
    // 12-byte entries and the 4-byte next link, gives 14 + 2 + 24 + 4 = 44.
    unsigned const data_at = 14 + 2 + 2 * 12 + 4;
    // Tags 0x0201 and 0x0202 give the embedded JPEG's offset and length; the closing 0 ends the
    // chain of directories.
    tiff += le16(2) + entry(0x0201, data_at) + entry(0x0202, unsigned(thumb.size())) + le32(0);
    tiff += thumb;
    std::string const app1 = std::string("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two bytes but not the marker, hence the + 2.
    unsigned const length = unsigned(app1.size()) + 2;
    std::string jpeg = "\xff\xd8\xff\xe1";
    jpeg += char(length >> 8);
    jpeg += char(length & 0xff);
    // A start-of-frame segment follows the EXIF block, then zero padding, so the bytes go on as a
    // JPEG would.
    return jpeg + app1 + std::string("\xff\xc0\0\x11\x08\0\x10\0\x20\x03", 10) + std::string(32, '\0');
}

TEST(MediaProperties, PdfPageCounts)
{
    // Pushes the rest of the head far past the header, so no count appears anywhere in it.
    std::string const padding(100000, ' ');
    // head and tail stand for the bytes at a file's start and end. A /Pages dictionary with a
    // /Parent is an inner tree and gives no count, so in the third case 41 comes from the tree
    // without one. /Names must not be read as the /N key.
    struct Case {
        char const* what;
        std::string head;
        std::string tail;
        std::optional<std::uint32_t> pages;
    } const cases[] = {
        { "linearized", "%PDF-1.7\n1 0 obj\n<< /Linearized 1 /L 5000 /N 12 /T 4000 >>\nendobj\n", "", 12 },
        { "root page tree in the head", "%PDF-1.4\n2 0 obj\n<</Type/Pages/Kids[3 0 R]/Count 3>>\nendobj\n", "", 3 },
        { "root page tree at the end",
            "%PDF-1.4\n4 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n",
            "9 0 obj\n<< /Type /Pages /Kids [10 0 R] /Count 2 /Parent 2 0 R >>\nendobj\n"
            "2 0 obj\n<< /Type /Pages\n/Kids [9 0 R]\n/Count 41 >>\nendobj\ntrailer",
            41 },
        { "only inner page trees", "%PDF-1.4\n9 0 obj\n<< /Type /Pages /Count 2 /Parent 2 0 R >>\nendobj\n", "", std::nullopt },
        { "a name that starts like the key", "%PDF-1.7\n1 0 obj\n<< /Linearized 1 /Names 7 >>\nendobj\n", "", std::nullopt },
        { "no count", "%PDF-1.4\n" + padding, "", std::nullopt },
        { "not a PDF", "%PDX-1.4\n2 0 obj\n<</Type/Pages/Count 3>>\nendobj\n", "", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(media_properties(c.head, c.tail).page_count, c.pages) << c.what;
}

TEST(MediaProperties, ThumbnailsTheFileCarries)
{
    std::string const exif_thumb = "\xff\xd8\xff\xdb tiny thumbnail \xff\xd9";
    std::string const small = png(64, 48);
    std::string const large = png(600, 400);
    struct Case {
        char const* what;
        std::string head;
        // Whether head is the whole file: the small picture becomes its own thumbnail only when
        // whole, and 600 × 400 is refused even then.
        bool whole;
        std::optional<std::string> thumb;
    } const cases[] = {
        { "EXIF thumbnail", jpeg_with_exif_thumbnail(exif_thumb), false, exif_thumb },
        { "small picture whole", small, true, small },
        { "small picture, only its start at hand", small, false, std::nullopt },
        { "large picture", large, true, std::nullopt },
        { "EXIF pointing past its block", jpeg_with_exif_thumbnail(exif_thumb).substr(0, 40), false, std::nullopt },
        { "text", "hello", true, std::nullopt },
    };
    // In the cut case, the TIFF block starts at file byte 12, so the thumbnail's offset of 44
    // lands at byte 56, past the 40 bytes at hand, and nothing is read.
    for (auto const& c : cases)
        EXPECT_EQ(embedded_thumbnail(c.head, c.whole), c.thumb) << c.what;
}

TEST(MediaProperties, TheMountAnswersThumbnailsAndPageCounts)
{
    MountedWorkspace ws;
    ASSERT_TRUE(ws.start());
    std::string const picture = png(32, 32);
    ASSERT_TRUE(write_file(ws.path("icon.png"), picture));
    // A document larger than the window read at its start: its page tree is found at its end.
    std::string const pdf = "%PDF-1.4\n" + std::string(200000, '%') + "\n2 0 obj\n<< /Type /Pages /Count 5 >>\nendobj\n";
    ASSERT_TRUE(write_file(ws.path("paper.pdf"), pdf));
    ASSERT_TRUE(write_file(ws.path("notes.txt"), "text"));
    // Waiting until the daemon reports idle lets the three writes be processed before any
    // attribute is read.
    ASSERT_EQ(ws.control("wait-idle"), "idle");

    // A 32 × 32 picture is small enough that its thumbnail is the file's own bytes.
    EXPECT_EQ(attribute(ws.path("icon.png"), "user.zarn.thumb"), picture);
    EXPECT_THAT(attribute_names(ws.path("icon.png")), ::testing::Contains("user.zarn.thumb"));
    // A text file has no thumbnail, and the name is not even listed for it.
    EXPECT_THAT(attribute_names(ws.path("notes.txt")), ::testing::Not(::testing::Contains("user.zarn.thumb")));
    // The page count is read back through Files' own metadata reader, from the tree placed after
    // 200000 filler bytes.
    auto const pages = model::read_metadata(ws.path("paper.pdf"));
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->properties.page_count, 5u);
}

}
}
