/*
 * Checks how a path is sorted into a display category and into the renderer that can make its
 * thumbnail, and how cache keys follow a file's identity. Category and source depend on the
 * extension of the last path component, whatever its case, and a category can exist with no
 * source. Keys are built either from path metadata or from a content hash, each together with the
 * thumbnail size, and print as lower-case hex.
 */
#include "platform/services/thumbnails/thumbnail_category.hpp"
#include "platform/services/thumbnails/thumbnail_key.hpp"

#include "tests/services_thumbnails/service_fixture.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

using platform::services::ThumbnailCategory;
using platform::services::ThumbnailKey;
using platform::services::ThumbnailSource;
using platform::services::thumbnail_category;
using platform::services::thumbnail_source;

TEST(ThumbnailCategory, ByExtension)
{
    // No desktop thumbnailers: only the service's own renderers serve.
    files_test::TempDir empty;
    // Points the desktop thumbnailer search at an empty folder, so thumbnail_source reflects only
    // the built-in renderers.
    thumbnail_fixtures::ScopedEnv data("XDG_DATA_DIRS", empty.path().string());
    struct Case {
        char const* path;
        ThumbnailCategory category;
        ThumbnailSource source;
    };
    // .png is a name with no extension, trailing. has an empty one, and in /photos.png/notes the
    // dotted part is a folder, so all three are Other; gif counts as an image yet has no renderer.
    Case const cases[] = {
        { "/a/sunset.png", ThumbnailCategory::Image, ThumbnailSource::Png },
        { "/a/HARBOUR.JPG", ThumbnailCategory::Image, ThumbnailSource::Jpeg },
        { "bloom.jpeg", ThumbnailCategory::Image, ThumbnailSource::Jpeg },
        { "anim.gif", ThumbnailCategory::Image, ThumbnailSource::None },
        { "Field guide.pdf", ThumbnailCategory::Pdf, ThumbnailSource::Pdf },
        { "The Lantern-Keeper.epub", ThumbnailCategory::Ebook, ThumbnailSource::Epub },
        { "launch-clip.mp4", ThumbnailCategory::Video, ThumbnailSource::None },
        { "theme.mp3", ThumbnailCategory::Audio, ThumbnailSource::None },
        { "Report.docx", ThumbnailCategory::Document, ThumbnailSource::None },
        { "Budget.xlsx", ThumbnailCategory::Spreadsheet, ThumbnailSource::None },
        { "deck.pptx", ThumbnailCategory::Presentation, ThumbnailSource::None },
        { "release.zip", ThumbnailCategory::Archive, ThumbnailSource::None },
        { "backup.tar.gz", ThumbnailCategory::Archive, ThumbnailSource::None },
        { "main.rs", ThumbnailCategory::Code, ThumbnailSource::None },
        { "README.md", ThumbnailCategory::Text, ThumbnailSource::None },
        { "config.json", ThumbnailCategory::Data, ThumbnailSource::None },
        { "dataset.parquet", ThumbnailCategory::Data, ThumbnailSource::None },
        { "Makefile", ThumbnailCategory::Other, ThumbnailSource::None },
        { ".png", ThumbnailCategory::Other, ThumbnailSource::None },
        { "trailing.", ThumbnailCategory::Other, ThumbnailSource::None },
        { "/photos.png/notes", ThumbnailCategory::Other, ThumbnailSource::None },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(thumbnail_category(c.path), c.category) << c.path;
        EXPECT_EQ(thumbnail_source(c.path), c.source) << c.path;
    }
    // Pins Other's underlying value at 12, so any change to the enum's order or count fails here.
    EXPECT_EQ(static_cast<int>(ThumbnailCategory::Other), 12);
}

TEST(ThumbnailKey, FollowsTheFileVersionAndSize)
{
    // The key must change when any one of the four arguments changes.
    auto const base = ThumbnailKey::of_path_meta("/a/b.png", 1000, 10, 256);
    EXPECT_EQ(base, ThumbnailKey::of_path_meta("/a/b.png", 1000, 10, 256));
    EXPECT_NE(base, ThumbnailKey::of_path_meta("/a/c.png", 1000, 10, 256));
    EXPECT_NE(base, ThumbnailKey::of_path_meta("/a/b.png", 1001, 10, 256));
    EXPECT_NE(base, ThumbnailKey::of_path_meta("/a/b.png", 1000, 11, 256));
    EXPECT_NE(base, ThumbnailKey::of_path_meta("/a/b.png", 1000, 10, 128));

    // A hash of 32 bytes all set to 7; changing its last byte must change the key.
    std::array<std::uint8_t, 32> hash {};
    hash.fill(7);
    auto const by_content = ThumbnailKey::of_content_hash(hash, 256);
    EXPECT_EQ(by_content, ThumbnailKey::of_content_hash(hash, 256));
    EXPECT_NE(by_content, ThumbnailKey::of_content_hash(hash, 128));
    hash[31] = 8;
    EXPECT_NE(by_content, ThumbnailKey::of_content_hash(hash, 256));

    std::string const hex = base.hex();
    // 64 lower-case hex digits, i.e. a 32-byte key.
    EXPECT_EQ(hex.size(), 64u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}
