/*
 * Checks the thumbnail folder shared with other programs: how a file's URI and thumbnail name are
 * formed, which size folder a thumbnail goes in, and when a stored thumbnail is used or replaced.
 * Another program's thumbnails are produced by a Python script that writes the PNG chunks itself,
 * so reading them does not rely on the writer under test. Each test builds services over a
 * temporary folder whose shared-thumbnails subfolder serves as the shared folder, and reads the
 * service's stats to tell a render, a disk hit and a sandbox run apart. Modification times are
 * read and set in whole seconds, the unit the tests expect in Thumb::MTime.
 */
#include "platform/services/thumbnails/image_decoding.hpp"
#include "platform/services/thumbnails/png_text.hpp"
#include "platform/services/thumbnails/shared_thumbnail_cache.hpp"

#include "tests/services_thumbnails/service_fixture.hpp"
#include "tests/services_thumbnails/thumbnail_fixtures.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

namespace {

using platform::services::read_png_text;
using platform::services::png_text_value;
using platform::services::SharedThumbnailCache;
namespace fx = thumbnail_fixtures;
namespace fs = std::filesystem;

// Another program's thumbnail: a solid picture with the text chunks the standard asks for, written by
// Python's zlib rather than by the code under test.
constexpr char const* foreign_writer = R"(
import struct, sys, zlib
out, w, h, r, g, b, uri, mtime = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]), sys.argv[7], sys.argv[8]
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
rows = b''.join(b'\0' + bytes([r, g, b]) * w for _ in range(h))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
png += chunk(b'tEXt', b'Software\0another viewer') + chunk(b'tEXt', b'Thumb::URI\0' + uri.encode())
png += chunk(b'tEXt', b'Thumb::MTime\0' + mtime.encode())
png += chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
open(out, 'wb').write(png)
)";

// Writes the script into the folder, then runs python3 with the size, the solid colour 20 200 40
// as red, green and blue, the URI and the mtime text; a nonzero exit fails the test.
void write_foreign_thumbnail(files_test::TempDir const& dir, fs::path const& out, int width, int height,
    std::string const& uri, std::string const& mtime)
{
    auto const script = dir.write("foreign-writer.py", foreign_writer);
    fs::create_directories(out.parent_path());
    std::string const command = "python3 '" + script.string() + "' '" + out.string() + "' " + std::to_string(width) + " "
        + std::to_string(height) + " 20 200 40 '" + uri + "' '" + mtime + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::int64_t mtime_of(fs::path const& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // Whole seconds only; the nanosecond part is dropped.
    return st.st_mtim.tv_sec;
}

void set_mtime(fs::path const& path, std::int64_t seconds)
{
    // Sets access and modification time to the same whole second.
    timespec const times[2] = { { seconds, 0 }, { seconds, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

unsigned mode_of(fs::path const& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Keeps only the permission bits, so 0600 and 0700 compare directly.
    return st.st_mode & 0777;
}

TEST(SharedThumbnailCache, NamesAreTheMd5OfTheEscapedUri)
{
    struct Case {
        char const* path;
        char const* uri;
    };
    // Space, #, % and the UTF-8 bytes of ü are percent-encoded in upper-case hex, and . and ..
    // segments are resolved before the URI is formed.
    Case const cases[] = {
        { "/home/jens/photos/me.png", "file:///home/jens/photos/me.png" },
        { "/tmp/a b/\xc3\xbc#%.png", "file:///tmp/a%20b/%C3%BC%23%25.png" },
        { "/tmp/./x/../y.png", "file:///tmp/y.png" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(SharedThumbnailCache::uri_of(c.path), c.uri) << c.path;
    // The standard's own example.
    EXPECT_EQ(SharedThumbnailCache::file_name("file:///home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
    // Folder by requested size: 100 gives normal, 256 large, 257 x-large and 1024 xx-large.
    EXPECT_EQ(SharedThumbnailCache::size_folder(100), "normal");
    EXPECT_EQ(SharedThumbnailCache::size_folder(256), "large");
    EXPECT_EQ(SharedThumbnailCache::size_folder(257), "x-large");
    EXPECT_EQ(SharedThumbnailCache::size_folder(1024), "xx-large");
}

TEST(SharedThumbnailCache, RenderedThumbnailIsSharedPrivateAndRenderedAgainWhenStale)
{
    files_test::TempDir dir;
    auto const photo = fx::write_bytes(dir / "photo.jpg", fx::jpeg_bytes(640, 480));
    std::string const uri = SharedThumbnailCache::uri_of(photo);
    fs::path const root = dir / "shared-thumbnails";
    // The service asks for 256, so its thumbnail lands in the large folder.
    fs::path const file = root / "large" / SharedThumbnailCache::file_name(uri);
    {
        auto service = fx::make_service(dir / "cache");
        // The first service renders and writes the shared file; its scope ends before the file is
        // read back.
        ASSERT_TRUE(fx::fetch(*service, fx::request_for(photo)));
        EXPECT_EQ(service->stats().rendered, 1u);
    }
    auto bytes = platform::services::read_file_bounded(file, 1 << 20);
    ASSERT_TRUE(bytes) << file;
    auto const text = read_png_text(*bytes);
    ASSERT_TRUE(text);
    EXPECT_EQ(png_text_value(*text, "Thumb::URI"), uri);
    EXPECT_EQ(png_text_value(*text, "Thumb::MTime"), std::to_string(mtime_of(photo)));
    // Shared thumbnails stay private to the user: file 0600, folders 0700.
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(root), 0700u);
    EXPECT_EQ(mode_of(root / "large"), 0700u);

    {
        auto service = fx::make_service(dir / "cache");
        auto image = fx::fetch(*service, fx::request_for(photo));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 256);
        // The second service finds the stored thumbnail valid and loads it without a sandbox run.
        EXPECT_EQ(service->stats().from_disk, 1u);
        EXPECT_EQ(service->stats().sandbox_runs, 0u);
    }

    // A changed file has a new modification time: the thumbnail is stale and made again.
    set_mtime(photo, mtime_of(photo) + 100);
    // The modification time has moved 100 s forward, so the stored Thumb::MTime no longer matches;
    // the service renders again and rewrites the file with the new time.
    auto service = fx::make_service(dir / "cache");
    ASSERT_TRUE(fx::fetch(*service, fx::request_for(photo)));
    EXPECT_EQ(service->stats().rendered, 1u);
    EXPECT_EQ(service->stats().from_disk, 0u);
    auto const renewed = read_png_text(*platform::services::read_file_bounded(file, 1 << 20));
    EXPECT_EQ(png_text_value(*renewed, "Thumb::MTime"), std::to_string(mtime_of(photo)));
}

TEST(SharedThumbnailCache, ThumbnailOfAnotherProgramIsUsed)
{
    files_test::TempDir dir;
    auto const video = fx::write_bytes(dir / "photo.png", fx::png_bytes(800, 600));
    std::string const uri = SharedThumbnailCache::uri_of(video);
    write_foreign_thumbnail(dir, dir / "shared-thumbnails" / "large" / SharedThumbnailCache::file_name(uri), 240, 180, uri,
        std::to_string(mtime_of(video)));
    auto service = fx::make_service(dir / "cache");
    auto image = fx::fetch(*service, fx::request_for(video));
    ASSERT_TRUE(image);
    // The stored 240x180 picture is used as it is, not rescaled to 256.
    EXPECT_EQ(image->width(), 240);
    EXPECT_EQ(image->height(), 180);
    std::uint32_t pixel;
    std::memcpy(&pixel, cairo_image_surface_get_data(image->surface()), 4);
    // 0x14, 0xc8 and 0x28 are the 20, 200 and 40 the script wrote, under an opaque alpha byte.
    EXPECT_EQ(pixel, 0xff14c828u) << "the other program's picture, not a new render";
    EXPECT_EQ(service->stats().sandbox_runs, 0u);
}

TEST(SharedThumbnailCache, DamagedOrForeignVersionIsRenderedAgain)
{
    files_test::TempDir dir;
    auto const photo = fx::write_bytes(dir / "photo.png", fx::png_bytes(640, 480));
    std::string const uri = SharedThumbnailCache::uri_of(photo);
    std::string const mtime = std::to_string(mtime_of(photo));
    fs::path const file = dir / "shared-thumbnails" / "large" / SharedThumbnailCache::file_name(uri);
    struct Case {
        char const* name;
        int width;
        std::string uri;
        std::string mtime;
        fx::Bytes bytes;
    };
    fx::Bytes truncated = fx::png_bytes(256, 192);
    truncated.resize(truncated.size() / 2);
    // A width of 0 means the bytes are written as they stand; otherwise a foreign thumbnail width
    // × 3/4 tall is written, 400 × 300 or 200 × 150; 400 exceeds the 256 of the large folder, and
    // the others differ from the photo in URI or mtime, or carry an mtime that is not a number.
    Case const cases[] = {
        { "garbage", 0, {}, {}, fx::text("not a png at all") },
        { "truncated", 0, {}, {}, truncated },
        { "larger than its folder", 400, uri, mtime, {} },
        { "another file's", 200, "file:///elsewhere/photo.png", mtime, {} },
        { "an older version's", 200, uri, std::to_string(mtime_of(photo) - 60), {} },
        { "modification time not a number", 200, uri, "yesterday", {} },
    };
    // Every case writes to the same file, replacing whatever the previous case's render left
    // there.
    for (auto const& c : cases) {
        if (c.width)
            write_foreign_thumbnail(dir, file, c.width, c.width * 3 / 4, c.uri, c.mtime);
        else
            fx::write_bytes(file, c.bytes);
        auto service = fx::make_service(dir / "cache");
        auto image = fx::fetch(*service, fx::request_for(photo));
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->width(), 256) << c.name;
        // Each bad file is rejected and a fresh 256-wide render takes its place.
        EXPECT_EQ(service->stats().rendered, 1u) << c.name;
        auto again = fx::make_service(dir / "cache");
        ASSERT_TRUE(fx::fetch(*again, fx::request_for(photo))) << c.name;
        // A second service then loads that replacement from disk.
        EXPECT_EQ(again->stats().from_disk, 1u) << c.name << ": the thumbnail was replaced";
    }
}

TEST(SharedThumbnailCache, FolderFollowsXdgCacheHome)
{
    files_test::TempDir dir;
    {
        fx::ScopedEnv cache("XDG_CACHE_HOME", (dir / "xdg-cache").string());
        // An absolute XDG_CACHE_HOME gives its own thumbnails folder.
        EXPECT_EQ(SharedThumbnailCache::default_root(), dir / "xdg-cache" / "thumbnails");
        auto options = fx::options_for(dir / "cache");
        // With no shared folder set, the service falls back to the default root.
        options.shared_folder.reset();
        auto service = fx::make_service(options);
        EXPECT_EQ(service->shared_folder(), dir / "xdg-cache" / "thumbnails");
    }
    // A relative XDG_CACHE_HOME is ignored, so the root falls back to .cache under HOME.
    fx::ScopedEnv relative("XDG_CACHE_HOME", std::string("not/absolute"));
    fx::ScopedEnv home("HOME", dir.path().string());
    EXPECT_EQ(SharedThumbnailCache::default_root(), dir / ".cache" / "thumbnails");
}

}
