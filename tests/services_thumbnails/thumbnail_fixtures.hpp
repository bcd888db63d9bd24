// Small real pictures, PDFs and EPUBs written into test folders.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <turbojpeg.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace thumbnail_fixtures {

using Bytes = std::vector<std::uint8_t>;

inline void paint_pattern(cairo_t* cr, int width, int height)
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, width, height);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.9, 0.4, 0.2);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.1, 0.3, 0.8);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
}

inline Bytes png_bytes(int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    paint_pattern(cr, width, height);
    cairo_destroy(cr);
    Bytes out;
    cairo_surface_write_to_png_stream(surface, [](void* closure, unsigned char const* data, unsigned int length) {
        auto& v = *static_cast<Bytes*>(closure);
        v.insert(v.end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    }, &out);
    cairo_surface_destroy(surface);
    return out;
}

inline Bytes jpeg_bytes(int width, int height)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<unsigned char>(x * 255 / width);
            p[1] = static_cast<unsigned char>(y * 255 / height);
            p[2] = 128;
        }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 85, 0) != 0)
        throw std::runtime_error("tjCompress2 failed");
    Bytes out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

// The same JPEG with an EXIF APP1 segment carrying only the orientation tag, right after SOI.
inline Bytes with_orientation(Bytes jpeg, int orientation)
{
    Bytes exif = { 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
        0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0 };
    std::size_t const length = exif.size() + 2;
    Bytes segment = { 0xff, 0xe1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length) };
    segment.insert(segment.end(), exif.begin(), exif.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

inline std::filesystem::path write_bytes(std::filesystem::path const& path, Bytes const& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline std::filesystem::path write_pdf(std::filesystem::path const& path, double width_pt, double height_pt)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width_pt, height_pt);
    cairo_t* cr = cairo_create(surface);
    paint_pattern(cr, static_cast<int>(width_pt), static_cast<int>(height_pt));
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return path;
}

inline std::filesystem::path write_zip(std::filesystem::path const& path, std::vector<std::pair<std::string, Bytes>> const& members)
{
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("cannot write zip");
    for (auto const& [name, body] : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(body.size()));
        archive_write_header(a, entry);
        archive_write_data(a, body.data(), body.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return path;
}

inline Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline std::string container_xml(std::string_view opf_path)
{
    return "<?xml version=\"1.0\"?>\n<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
           "<rootfiles><rootfile full-path=\"" + std::string(opf_path) + "\" media-type=\"application/oebps-package+xml\"/>"
           "</rootfiles></container>";
}

// An EPUB whose manifest marks OEBPS/cover.png as the cover picture, after a decoy picture.
inline std::filesystem::path write_epub(std::filesystem::path const& path, Bytes const& cover)
{
    std::string const opf = "<?xml version=\"1.0\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                            "<metadata/><manifest>"
                            "<item id=\"ch1\" href=\"ch1.xhtml\" media-type=\"application/xhtml+xml\"/>"
                            "<item id=\"fig\" href=\"images/figure.png\" media-type=\"image/png\"/>"
                            "<item id=\"c\" href=\"cover.png\" media-type=\"image/png\" properties=\"cover-image\"/>"
                            "</manifest></package>";
    return write_zip(path, {
        { "mimetype", text("application/epub+zip") },
        { "META-INF/container.xml", text(container_xml("OEBPS/content.opf")) },
        { "OEBPS/content.opf", text(opf) },
        { "OEBPS/ch1.xhtml", text("<html/>") },
        { "OEBPS/images/figure.png", png_bytes(50, 50) },
        { "OEBPS/cover.png", cover },
    });
}

}
