/*
 * Runs ServiceThumbnails against a real ThumbnailService whose cache sits in a temporary folder. A
 * 40 × 30 red PNG and a small text file are written; the first request for the image starts work,
 * wait_idle lets the service finish, and the image then yields a surface while the text file
 * always gives null. The entry size counts as part of its identity.
 */
#include "views/file_view/service_thumbnails.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cairo.h>

using namespace file_explorer;

namespace {

// Reads the size from disk so that the entry matches the file's current version.
model::FileEntry entry_for(std::filesystem::path const& path)
{
    model::FileEntry e;
    e.name = path.filename().string();
    e.path = path;
    e.size = std::filesystem::file_size(path);
    return e;
}

TEST(ServiceThumbnails, ImagesArriveAndOtherFilesAreNotAsked)
{
    files_test::TempDir dir;
    auto const png = dir / "red.png";
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(s, png.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
    auto const text = dir / "notes.txt";
    std::FILE* f = std::fopen(text.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("hello", f);
    std::fclose(f);

    auto service = platform::services::ThumbnailService::create(dir / "cache", 1);
    ASSERT_TRUE(service.has_value()) << service.error();
    // create returns an expected holding a pointer, hence the double dereference.
    views::ServiceThumbnails thumbnails(**service, {});
    auto const image = entry_for(png);
    auto const notes = entry_for(text);
    // The first call only starts the request; its result may not be ready yet and is not checked.
    thumbnails.thumbnail(image);
    EXPECT_EQ(thumbnails.thumbnail(notes), nullptr);
    ASSERT_TRUE((*service)->wait_idle(std::chrono::seconds(10)));
    auto const surface = thumbnails.thumbnail(image);
    ASSERT_NE(surface, nullptr);
    EXPECT_GT(cairo_image_surface_get_width(surface.get()), 0);
    EXPECT_FALSE(thumbnails.busy());
    EXPECT_EQ(thumbnails.thumbnail(notes), nullptr);
    // The image entry reports category 0 and the text entry 10.
    EXPECT_EQ(thumbnails.category(image), 0);
    EXPECT_EQ(thumbnails.category(notes), 10);

    // A changed file is a new version: the remembered image is not reused for it.
    auto changed = image;
    changed.size += 1;
    // Only the size differs, yet no remembered surface is returned for it.
    EXPECT_EQ(thumbnails.thumbnail(changed), nullptr);
}

}
