/*
 * Drives ThumbnailService end to end on real files from the fixtures. A first lookup returns
 * nothing and queues work; once that work is done, lookups return the finished image from memory.
 * The tests check sizing within a 256-pixel box, EXIF orientation and EPUB covers. They also check
 * content-hash keys in the private cache, remembered failures, embedded pictures, prompt shutdown,
 * and where and with what permissions the cache folder is made.
 */
#include "platform/services/thumbnails/thumbnail_service.hpp"

#include "tests/services_thumbnails/service_fixture.hpp"
#include "tests/services_thumbnails/thumbnail_fixtures.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using platform::services::ThumbnailImage;
using platform::services::ThumbnailRequest;
using platform::services::ThumbnailService;
namespace fx = thumbnail_fixtures;
using fx::fetch;
using fx::make_service;
using fx::request_for;

// A reader that opened it would wait for a writer forever.
std::filesystem::path make_fifo(std::filesystem::path const& path)
{
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in functions returning
    // void.
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

TEST(ThumbnailService, RendersEachKindWithinTheStandardSize)
{
    files_test::TempDir dir;
    struct Case {
        std::filesystem::path path;
        int width;
        int height;
    };
    // Expected sizes keep the aspect ratio inside 256 × 256 and never enlarge. 640 × 480 scales by
    // 0.4 to 256 × 192, 100 × 50 stays as it is, and the 300 × 400-point PDF page and the 600 ×
    // 800 EPUB cover both become 192 × 256. A PNG under a .jpg name still renders.
    Case const cases[] = {
        { fx::write_bytes(dir / "wide.png", fx::png_bytes(640, 480)), 256, 192 },
        { fx::write_bytes(dir / "tall.jpg", fx::jpeg_bytes(480, 640)), 192, 256 },
        { fx::write_bytes(dir / "big.jpeg", fx::jpeg_bytes(2400, 1800)), 256, 192 },
        { fx::write_bytes(dir / "small.png", fx::png_bytes(100, 50)), 100, 50 },
        { fx::write_bytes(dir / "named-png-holds.jpg", fx::png_bytes(300, 300)), 256, 256 },
        { fx::write_pdf(dir / "Field guide.pdf", 300, 400), 192, 256 },
        { fx::write_epub(dir / "book.epub", fx::png_bytes(600, 800)), 192, 256 },
    };
    auto service = make_service(dir / "cache");
    ASSERT_TRUE(service);
    std::uint64_t const generation = service->generation();
    for (auto const& c : cases)
        EXPECT_EQ(service->lookup(request_for(c.path)), nullptr);
    EXPECT_TRUE(service->wait_idle(20s));
    EXPECT_EQ(service->pending(), 0u);
    // The generation has risen by one for each of the seven cases.
    EXPECT_EQ(service->generation(), generation + std::size(cases));
    for (auto const& c : cases) {
        auto image = service->lookup(request_for(c.path));
        ASSERT_TRUE(image) << c.path;
        EXPECT_EQ(image->width(), c.width) << c.path;
        EXPECT_EQ(image->height(), c.height) << c.path;
        EXPECT_EQ(cairo_image_surface_get_format(image->surface()), CAIRO_FORMAT_ARGB32);
        // A second lookup returns the very same image pointer, not a new render.
        EXPECT_EQ(service->lookup(request_for(c.path)), image) << "served from memory";
    }
    EXPECT_EQ(service->stats().rendered, std::size(cases));
}

TEST(ThumbnailService, JpegIsTurnedUprightByItsExifOrientation)
{
    files_test::TempDir dir;
    // The fixture's red grows to the right and its green downwards; each case names the source
    // corner that must end up at the top left.
    struct Case {
        int orientation;
        bool red;
        bool green;
    };
    // For the 200 × 100 source, orientations 5 to 8 swap the axes to give 100 × 200. Orientation
    // 6, for instance, must bring the bottom-left corner (green high, red low) to the top left.
    Case const cases[] = {
        { 1, false, false }, { 2, true, false }, { 3, true, true }, { 4, false, true },
        { 5, false, false }, { 6, false, true }, { 7, true, true }, { 8, true, false },
    };
    auto const jpeg = fx::jpeg_bytes(200, 100);
    auto service = make_service(dir / "cache");
    for (auto const& c : cases) {
        auto const path = fx::write_bytes(dir / ("o" + std::to_string(c.orientation) + ".jpg"), fx::with_orientation(jpeg, c.orientation));
        auto image = fetch(*service, request_for(path));
        ASSERT_TRUE(image) << c.orientation;
        bool const turned = c.orientation >= 5;
        EXPECT_EQ(image->width(), turned ? 100 : 200) << c.orientation;
        EXPECT_EQ(image->height(), turned ? 200 : 100) << c.orientation;
        // Takes the pixel one row down and 4 bytes (one pixel) in, next to the top-left corner.
        auto const* row = cairo_image_surface_get_data(image->surface()) + cairo_image_surface_get_stride(image->surface());
        std::uint32_t pixel;
        std::memcpy(&pixel, row + 4, 4);
        // ARGB32 stores each pixel as one native 32-bit word with red in bits 16–23 and green in
        // bits 8–15. Above 128 means that channel came from the high end of the gradient.
        EXPECT_EQ(((pixel >> 16) & 255) > 128, c.red) << c.orientation;
        EXPECT_EQ(((pixel >> 8) & 255) > 128, c.green) << c.orientation;
    }
}

TEST(ThumbnailService, EpubWithoutDeclaredCoverUsesFirstPicture)
{
    files_test::TempDir dir;
    // There is no META-INF/container.xml, so no cover is declared and the only picture, 200 × 100,
    // is used as it is.
    auto const path = fx::write_zip(dir / "plain.epub", {
        { "mimetype", fx::text("application/epub+zip") },
        { "chapter.xhtml", fx::text("<html/>") },
        { "art/inside.jpg", fx::jpeg_bytes(200, 100) },
    });
    auto service = make_service(dir / "cache");
    auto image = fetch(*service, request_for(path));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 200);
    EXPECT_EQ(image->height(), 100);
}

TEST(ThumbnailService, ContentKeyedThumbnailsUseThePrivateCache)
{
    files_test::TempDir dir;
    auto const source = fx::write_bytes(dir / "photo.png", fx::png_bytes(640, 480));
    auto request = request_for(source);
    std::array<std::uint8_t, 32> hash {};
    hash.fill(7);
    // The content hash is set on the request. The first service is destroyed at the end of the
    // block, before its cache file is checked.
    request.content_hash = hash;
    {
        auto first = make_service(dir / "cache");
        ASSERT_TRUE(fetch(*first, request));
        EXPECT_EQ(first->stats().rendered, 1u);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "cache" / (request.key().hex() + ".png")));
    EXPECT_FALSE(std::filesystem::exists(dir / "shared-thumbnails" / "large")) << "the shared folders key by URI";
    // The key names the content, so the cached picture stands for it even once the file is gone.
    std::filesystem::remove(source);
    // The source is now an empty file, so the 256-wide image must come from the disk cache without
    // any sandbox run.
    std::ofstream(source) << "";
    auto second = make_service(dir / "cache");
    auto image = fetch(*second, request);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 256);
    EXPECT_EQ(second->stats().from_disk, 1u);
    EXPECT_EQ(second->stats().sandbox_runs, 0u);
}

TEST(ThumbnailService, UnreadableFilesYieldNoThumbnailAndAreNotRetried)
{
    files_test::TempDir dir;
    // In a PNG, the 8-byte signature and the IHDR chunk's length and type come first. So width
    // sits at bytes 16–19 and height at 20–23, both big-endian.
    fx::Bytes huge_png = fx::png_bytes(8, 8);
    // IHDR claims 100000 x 100000 pixels; the check must come before any allocation.
    huge_png[16] = 0, huge_png[17] = 1, huge_png[18] = 0x86, huge_png[19] = 0xa0;
    huge_png[20] = 0, huge_png[21] = 1, huge_png[22] = 0x86, huge_png[23] = 0xa0;
    fx::Bytes truncated_jpeg = fx::jpeg_bytes(64, 64);
    truncated_jpeg.resize(truncated_jpeg.size() / 2);
    // Each path fails for its own reason: no picture data, an oversized header, no bytes at all, a
    // cut stream, broken PDF and EPUB containers, and an EPUB with no picture. The rest are a path
    // that does not exist, a folder, and FIFOs that would block a reader.
    std::filesystem::path const paths[] = {
        fx::write_bytes(dir / "garbage.png", fx::text("definitely not a picture")),
        fx::write_bytes(dir / "huge.png", huge_png),
        fx::write_bytes(dir / "empty.jpg", {}),
        fx::write_bytes(dir / "cut.jpg", truncated_jpeg),
        fx::write_bytes(dir / "garbage.pdf", fx::text("%PDF-1.4 nonsense")),
        fx::write_bytes(dir / "garbage.epub", fx::text("PK but not really")),
        fx::write_zip(dir / "no-pictures.epub", { { "mimetype", fx::text("application/epub+zip") } }),
        dir / "missing.png",
        dir.mkdir("folder.png"),
        make_fifo(dir / "pipe.png"),
        make_fifo(dir / "pipe.pdf"),
        make_fifo(dir / "pipe.epub"),
    };
    auto service = make_service(dir / "cache");
    for (auto const& path : paths)
        EXPECT_EQ(fetch(*service, request_for(path)), nullptr) << path;
    EXPECT_EQ(service->stats().failed, std::size(paths));
    // Looking up the same requests again returns nothing and leaves the failed count unchanged.
    for (auto const& path : paths)
        EXPECT_EQ(service->lookup(request_for(path)), nullptr);
    EXPECT_EQ(service->pending(), 0u) << "failures are remembered, not queued again";
    EXPECT_EQ(service->stats().failed, std::size(paths));
}

TEST(ThumbnailService, UnsupportedKindsAreNeverQueued)
{
    files_test::TempDir dir;
    auto service = make_service(dir / "cache");
    EXPECT_EQ(service->lookup(request_for(dir.write("notes.md", "# Readme"))), nullptr);
    EXPECT_EQ(service->pending(), 0u);
}

TEST(ThumbnailService, EmbeddedPictureServesFilesWhoseContentIsNotLocal)
{
    files_test::TempDir dir;
    auto const jpeg = fx::jpeg_bytes(112, 84);
    auto const png = fx::png_bytes(600, 300);
    // The 112 × 84 embedded JPEG fits the box and keeps its size. The 600 × 300 PNG attached to a
    // request carrying a content hash scales to 256 × 128.
    auto request = request_for(dir.write("Harbour.jpg"));
    request.embedded = jpeg;
    request.content_local = false;
    std::array<std::uint8_t, 32> hash {};
    hash.fill(1);
    auto by_hash = request_for(dir.write("dataset.parquet"));
    by_hash.content_hash = hash;
    by_hash.embedded = png;

    auto service = make_service(dir / "cache");
    auto image = fetch(*service, request);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 112);
    EXPECT_EQ(image->height(), 84);
    auto wide = fetch(*service, by_hash);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width(), 256);
    EXPECT_EQ(wide->height(), 128);
    EXPECT_EQ(service->stats().embedded, 2u);

    // A damaged attached picture of a file that is not local gives nothing and never reads the file.
    auto const garbage = fx::text("garbage");
    auto broken = request_for(fx::write_bytes(dir / "Trail.png", fx::png_bytes(64, 64)));
    broken.embedded = garbage;
    broken.content_local = false;
    EXPECT_EQ(fetch(*service, broken), nullptr);
    // When the content is local the file itself is the fallback.
    broken.content_local = true;
    // Changing modified_ms gives a new key, so the failure remembered for the first attempt does
    // not answer this request.
    broken.modified_ms += 1;
    auto from_file = fetch(*service, broken);
    ASSERT_TRUE(from_file);
    EXPECT_EQ(from_file->width(), 64);
    // Only this image was rendered from a file; the earlier ones came from embedded pictures.
    EXPECT_EQ(service->stats().rendered, 1u);
}

TEST(ThumbnailService, DestructorDropsQueuedWorkPromptly)
{
    files_test::TempDir dir;
    auto const path = fx::write_bytes(dir / "photo.png", fx::png_bytes(1600, 1200));
    auto service = make_service(dir / "cache", 1);
    // The 500 requests differ only in modified_ms, so each is its own work item. Over 400 are
    // expected to still be waiting when the service is destroyed.
    for (int i = 0; i < 500; ++i) {
        auto request = request_for(path);
        request.modified_ms = i;
        service->lookup(request);
    }
    EXPECT_GT(service->pending(), 400u);
    auto const start = std::chrono::steady_clock::now();
    service.reset();
    // Destruction must finish within 3 s, so queued requests are dropped rather than rendered.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(ThumbnailService, CacheFolderFallsBackToTheTemporaryFolder)
{
    files_test::TempDir dir;
    // TMPDIR is saved and put back before any ASSERT. A failed ASSERT returns early and would
    // otherwise leave the variable changed.
    char const* old_tmpdir = std::getenv("TMPDIR");
    std::string const saved = old_tmpdir ? old_tmpdir : "";
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    auto const blocker = dir.write("blocker", "a file where a folder should be");
    // blocker is a regular file, so blocker/thumbnails cannot be a folder and the service falls
    // back to a folder under TMPDIR. An empty path falls back the same way.
    auto service = ThumbnailService::create(blocker / "thumbnails");
    auto empty = ThumbnailService::create({});
    if (old_tmpdir)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_TRUE(service) << service.error();
    EXPECT_EQ((*service)->cache_folder(), dir / "zarn-file-explorer-thumbnails");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ((*empty)->cache_folder(), dir / "zarn-file-explorer-thumbnails");
}

TEST(ThumbnailService, CacheFolderIsPrivateToTheUser)
{
    files_test::TempDir dir;
    // The folder is opened to 0777 with chmod after being made, since the mode given at creation
    // is reduced by the umask.
    auto const open_folder = dir.mkdir("open");
    ::chmod(open_folder.c_str(), 0777);
    auto service = ThumbnailService::create(open_folder);
    ASSERT_TRUE(service) << service.error();
    struct stat st {};
    ASSERT_EQ(::stat(open_folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::filesystem::create_directory_symlink(open_folder, dir / "link");
    EXPECT_FALSE(platform::services::ThumbnailDiskCache::open(dir / "link")) << "a symbolic link is refused";
    // Only root may change a folder's owner, so this part runs only as root.
    if (::geteuid() == 0) {
        auto const foreign = dir.mkdir("foreign");
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(platform::services::ThumbnailDiskCache::open(foreign)) << "another user's folder is refused";
    }
}

}
