/*
 * Tests the thumbnail decoders' size checks and helpers directly in the test process. A JPEG's
 * frame size and coefficient memory are read from its markers, and an oversized progressive image
 * is refused before decoding. PDF image sizes are found by scanning the file text, both from bytes
 * and from a file read in pieces. PNG text chunks are added and read back while the image stays
 * decodable. Render jobs are encoded and decoded, and single corrupted bytes are refused.
 */
#include "platform/services/thumbnails/image_decoding.hpp"
#include "platform/services/thumbnails/jpeg_markers.hpp"
#include "platform/services/thumbnails/pdf_image_scan.hpp"
#include "platform/services/thumbnails/png_text.hpp"
#include "platform/services/thumbnails/render_protocol.hpp"

#include "tests/services_thumbnails/thumbnail_fixtures.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace {

using namespace platform::services;
namespace fx = thumbnail_fixtures;

TEST(DecoderLimits, JpegDeclaredSizeIsCheckedBeforeDecoding)
{
    auto const baseline = jpeg_frame(fx::jpeg_bytes(640, 480));
    ASSERT_TRUE(baseline);
    EXPECT_EQ(baseline->width, 640u);
    // A baseline JPEG needs no whole-image buffer. The progressive one below does, so its
    // coefficient size matters.
    EXPECT_FALSE(baseline->whole_image_buffer);
    auto const progressive = jpeg_frame(fx::progressive_jpeg_declaring(30000, 26000));
    ASSERT_TRUE(progressive);
    EXPECT_TRUE(progressive->whole_image_buffer);
    // Three full-resolution components at 128 bytes per 8×8 block.
    EXPECT_EQ(progressive->coefficient_bytes, 3ull * 3750 * 3250 * 128);
    // Bytes that end inside the first marker give no frame.
    EXPECT_FALSE(jpeg_frame(fx::text("\xff\xd8\xff\xe0")));

    // Decoded in this very process: had the check come after the allocation, this would take gigabytes.
    auto const refused = decode_image(fx::progressive_jpeg_declaring(30000, 26000), 256);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "JPEG image dimensions out of range");
    auto const small = decode_image(fx::jpeg_bytes(600, 400, TJFLAG_PROGRESSIVE), 256);
    ASSERT_TRUE(small) << small.error();
    // With a 256 target, the 600-pixel-wide image comes out 300 pixels wide.
    EXPECT_EQ(cairo_image_surface_get_width(small->get()), 600 / 2) << "decoded at half scale";
}

TEST(DecoderLimits, PdfImageSizesAreFoundInTheFileText)
{
    struct Case {
        char const* name;
        std::string text;
        std::uint64_t images;
        std::uint64_t largest;
    };
    // Largest is width times height: 20000 × 30000 = 600,000,000. The nested /Columns does not
    // count as a size. Sizes given by reference still count the image but leave the largest at 0.
    // /ImageB-style names are not images. With two images the larger one counts (300, not 100).
    Case const cases[] = {
        { "plain", "1 0 obj <</Type/XObject/Subtype/Image/Width 20000/Height 30000/BitsPerComponent 8>>stream", 1, 600'000'000 },
        { "spaced, nested", "<< /Subtype /Image /DecodeParms << /Columns 9 >> /Height 10\n/Width 20 >>", 1, 200 },
        { "sizes by reference", "<</Subtype/Image/Width 5 0 R/Height 7 0 R>>", 1, 0 },
        { "procedure set names", "<</ProcSet[/PDF/ImageB/ImageC/ImageI]>>", 0, 0 },
        { "two images", "<</Subtype/Image/Width 10/Height 10>> <</Subtype/Image/Width 100/Height 3>>", 2, 300 },
    };
    for (auto const& c : cases) {
        auto const scan = scan_pdf_images(fx::text(c.text));
        EXPECT_EQ(scan.images, c.images) << c.name;
        EXPECT_EQ(scan.largest_pixels, c.largest) << c.name;
    }

    // Read from a file in pieces: a dictionary across the boundary of the first mebibyte is seen whole.
    files_test::TempDir dir;
    // "%PDF-1.4\n%" plus the x's and "\n" is 1,048,547 bytes. The 56-byte dictionary therefore
    // runs across the 1,048,576-byte boundary.
    std::string body = "%PDF-1.4\n%" + std::string((1 << 20) - 40, 'x') + "\n";
    body += "<</Type/XObject/Subtype/Image/Width 40000/Height 40000>>";
    auto const path = fx::write_bytes(dir / "big.pdf", fx::text(body));
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    auto const scan = scan_pdf_images(fd);
    ::close(fd);
    ASSERT_TRUE(scan);
    // 40000 × 40000 = 1,600,000,000.
    EXPECT_EQ(scan->largest_pixels, 1'600'000'000u);
}

TEST(DecoderLimits, PngTextChunksRoundTrip)
{
    auto const png = fx::png_bytes(8, 8);
    auto tagged = with_png_text(png, { { "Thumb::URI", "file:///a%20b.png" }, { "Thumb::MTime", "1700000000" } });
    ASSERT_TRUE(tagged);
    auto const text = read_png_text(*tagged);
    ASSERT_TRUE(text);
    EXPECT_EQ(png_text_value(*text, "Thumb::URI"), "file:///a%20b.png");
    EXPECT_EQ(png_text_value(*text, "Thumb::MTime"), "1700000000");
    auto const decoded = decode_png(*tagged);
    ASSERT_TRUE(decoded) << "still a valid PNG";
    EXPECT_EQ(cairo_image_surface_get_width(decoded->get()), 8);
    // An empty key is refused.
    EXPECT_FALSE(with_png_text(png, { { "", "empty key" } }));
    // A PNG signature followed by a chunk that is cut short is refused.
    EXPECT_FALSE(read_png_text(fx::text("\x89PNG\r\n\x1a\n\0\0\0\xff" "tEXt")));

    std::string const sample = "IEND";
    auto const bytes = fx::text(sample);
    // png_crc32 must agree with zlib's crc32 started from 0.
    EXPECT_EQ(png_crc32(bytes), crc32(0, bytes.data(), uInt(bytes.size())));
}

TEST(DecoderLimits, RendererJobsRoundTripAndGarbleIsRefused)
{
    RenderJob job;
    job.kind = RenderKind::Desktop;
    job.size = 128;
    // The address space is 300 << 20 = 314,572,800 bytes.
    job.limits = { 300ull << 20, 3, 4000 };
    job.extension = ".mp4";
    // The command ends in an empty word, which must also round-trip.
    job.command = { "/usr/bin/thumbnailer", "-i", "%i", "" };
    auto const bytes = render_protocol::encode_job(job);
    auto const back = render_protocol::decode_job(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->command, job.command);
    EXPECT_EQ(back->extension, ".mp4");
    EXPECT_EQ(back->limits.address_space_bytes, job.limits.address_space_bytes);

    // Copies the encoded job with one byte overwritten, so each check changes a single field.
    auto changed = [&](std::size_t at, std::uint8_t value) {
        auto copy = bytes;
        copy[at] = value;
        return copy;
    };
    auto cut = bytes;
    cut.pop_back();
    // The offsets are the positions of the fields named in each message: 0 for magic, 4 for kind,
    // 13 for CPU seconds and 31 for address space.
    EXPECT_FALSE(render_protocol::decode_job(changed(0, 0))) << "magic";
    EXPECT_FALSE(render_protocol::decode_job(changed(4, 9))) << "kind";
    EXPECT_FALSE(render_protocol::decode_job(changed(13, 0xff))) << "CPU seconds";
    EXPECT_FALSE(render_protocol::decode_job(changed(31, 0xff))) << "address space";
    // Dropping the last byte leaves the final word unterminated.
    EXPECT_FALSE(render_protocol::decode_job(cut)) << "unterminated word";
}

}
