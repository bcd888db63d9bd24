// Small real pictures, PDFs and EPUBs written into test folders.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace thumbnail_fixtures {

using Bytes = std::vector<std::uint8_t>;

// Fills the whole target with a diagonal linear gradient from (0, 0) to (width, height), so pixels
// differ along both axes. The pattern can be destroyed right after painting because setting it as
// the source gives the context its own reference.
inline void paint_pattern(cairo_t* cr, int width, int height)
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, width, height);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.9, 0.4, 0.2);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.1, 0.3, 0.8);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
}

// Paints a width × height ARGB32 surface with the gradient and encodes it to PNG in memory. Cairo
// calls the lambda with successive chunks, and each chunk is appended to `out` through the closure
// pointer in stream order.
inline Bytes png_bytes(int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    paint_pattern(cr, width, height);
    // The context can go before encoding, because the surface keeps the painted pixels.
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

// Encodes an RGB gradient as a JPEG. Red rises from the left edge to the right, green from top to
// bottom, and blue stays at 128, so a pixel's colour tells which corner of the source it came
// from. `flags` goes straight to turbojpeg.
inline Bytes jpeg_bytes(int width, int height, int flags = 0)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // x * 255 / width stays below 255: for width 200, the last column x = 199 gives 253.
            p[0] = static_cast<unsigned char>(x * 255 / width);
            p[1] = static_cast<unsigned char>(y * 255 / height);
            p[2] = 128;
        }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Pitch 0 tells turbojpeg the rows are packed tightly, at width * 3 bytes each. The buffer
    // turbojpeg allocates is copied out below and released with tjFree.
    if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 85, flags) != 0)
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
    // A JPEG segment length counts its own two length bytes but not the marker. So the 32-byte
    // payload gets a length of 34, written high byte first.
    std::size_t const length = exif.size() + 2;
    Bytes segment = { 0xff, 0xe1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length) };
    segment.insert(segment.end(), exif.begin(), exif.end());
    // Offset 2 is just past the two-byte SOI marker, so the new APP1 segment comes before
    // everything the encoder wrote.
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
    // The PDF page size is in points; the gradient gets the same size truncated to whole units.
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width_pt, height_pt);
    cairo_t* cr = cairo_create(surface);
    paint_pattern(cr, static_cast<int>(width_pt), static_cast<int>(height_pt));
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Finishing writes the page out to the file before the surface is destroyed, so the file is
    // complete when the path is returned.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return path;
}

// Writes a ZIP with one regular file per member, in the given order. Readers that take the first
// matching entry see them in that order, which write_epub relies on.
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
        // The size is set before the header is written, since the header carries it.
        archive_entry_set_size(entry, static_cast<la_int64_t>(body.size()));
        archive_write_header(a, entry);
        archive_write_data(a, body.data(), body.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return path;
}

// The bytes of the string, with no terminating zero.
inline Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A progressive JPEG of a few hundred bytes whose frame header declares `width` × `height`.
inline Bytes progressive_jpeg_declaring(int width, int height)
{
    std::vector<unsigned char> rgb(16 * 16 * 3, 128);
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, rgb.data(), 16, 0, 16, TJPF_RGB, &jpeg, &size, TJSAMP_444, 50, TJFLAG_PROGRESSIVE) != 0)
        throw std::runtime_error("tjCompress2 failed");
    Bytes out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    // Starts at 2 to skip SOI. Stops while the bytes at i + 5 … i + 8 still lie inside the buffer.
    for (std::size_t i = 2; i + 8 < out.size(); ++i) {
        // 0xFF 0xC2 is the progressive frame header. After it come a two-byte length and a
        // precision byte, then big-endian height and width. These are overwritten, so the file
        // claims any size while its data stays 16 × 16.
        if (out[i] == 0xff && out[i + 1] == 0xc2) {
            out[i + 5] = std::uint8_t(height >> 8), out[i + 6] = std::uint8_t(height);
            out[i + 7] = std::uint8_t(width >> 8), out[i + 8] = std::uint8_t(width);
            return out;
        }
    }
    throw std::runtime_error("no progressive frame header");
}

// zlib data of `pattern` repeated `count` times, compressed piece by piece so that the plain text never
// sits in memory.
inline Bytes deflate_repeated(std::string_view pattern, std::uint64_t count)
{
    std::string block;
    // The block holds whole copies of the pattern and is at least 64 KiB. An 8-byte pattern gives
    // exactly 65536 bytes, or 8192 copies per block.
    while (block.size() < (64u << 10))
        block += pattern;
    std::uint64_t const per_block = block.size() / pattern.size();
    z_stream z {};
    deflateInit(&z, Z_DEFAULT_COMPRESSION);
    Bytes out;
    unsigned char buffer[1 << 16];
    for (std::uint64_t done = 0; done < count;) {
        // Feeds only as many copies as remain, so the last chunk may be short. The same block
        // serves every chunk, since each chunk is a prefix of it.
        std::uint64_t const now = std::min(per_block, count - done);
        done += now;
        z.next_in = reinterpret_cast<Bytef*>(block.data());
        z.avail_in = static_cast<uInt>(now * pattern.size());
        // Only the final chunk finishes the stream; earlier ones may leave data buffered inside
        // zlib.
        int const flush = done == count ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled output buffer means deflate may have more to give, so this loop
        // drains it until some room is left.
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// A one-page PDF (300 × 400 points) with a Flate-compressed content stream and, optionally, extra
// objects from number 5 on that the page's resources may name.
inline std::filesystem::path write_raw_pdf(std::filesystem::path const& path, Bytes const& content,
    std::string_view resources = "", std::vector<Bytes> const& extra = {})
{
    // Builds an object body with an optional stream and its endstream appended; only the content
    // stream uses it.
    auto object = [](std::string head, Bytes const* stream) {
        Bytes o = text(head);
        if (stream) {
            o.insert(o.end(), stream->begin(), stream->end());
            auto const tail = text("\nendstream");
            o.insert(o.end(), tail.begin(), tail.end());
        }
        return o;
    };
    // Objects are numbered from 1 in this order: catalog 1, pages 2, page 3, content stream 4.
    // Anything in `extra` is numbered from 5, so resources name extras as 5 0 R and up.
    std::vector<Bytes> objects = {
        text("<</Type/Catalog/Pages 2 0 R>>"),
        text("<</Type/Pages/Kids[3 0 R]/Count 1>>"),
        text("<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 400]/Resources<<" + std::string(resources) + ">>/Contents 4 0 R>>"),
        object("<</Length " + std::to_string(content.size()) + "/Filter/FlateDecode>>\nstream\n", &content),
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    Bytes out = text("%PDF-1.4\n");
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Each offset is taken before the "N 0 obj" header, since the cross-reference table must
        // point at the object's start.
        offsets.push_back(out.size());
        auto const head = text(std::to_string(i + 1) + " 0 obj\n");
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), objects[i].begin(), objects[i].end());
        auto const tail = text("\nendobj\n");
        out.insert(out.end(), tail.begin(), tail.end());
    }
    std::size_t const xref = out.size();
    // The table starts at object 0, the head of the free list, so it has one more entry than there
    // are objects. The trailer's /Size matches that count.
    std::string table = "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        char line[24];
        // Each entry is exactly 20 bytes: a 10-digit offset, space, 5-digit generation, space, n,
        // space and newline. That fits the 24-byte buffer with its terminator.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        table += line;
    }
    // startxref is the byte offset of the xref keyword, which is the output size before the table
    // was appended.
    table += "trailer\n<</Size " + std::to_string(objects.size() + 1) + "/Root 1 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    auto const tail = text(table);
    out.insert(out.end(), tail.begin(), tail.end());
    return write_bytes(path, out);
}

// An image object of `width` × `height` grey pixels (all black, so it compresses to almost nothing).
inline Bytes pdf_image_object(std::uint64_t width, std::uint64_t height)
{
    // One byte per grey pixel, all zero, is fed as width * height / 8 copies of 8 zero bytes. For
    // 4 × 4 that is 2 copies, or 16 bytes, and the pixels are never held unpacked.
    Bytes const pixels = deflate_repeated(std::string_view("\0\0\0\0\0\0\0\0", 8), width * height / 8);
    // /Length is the compressed size, since that is what the stream holds.
    Bytes o = text("<</Type/XObject/Subtype/Image/Width " + std::to_string(width) + "/Height " + std::to_string(height)
        + "/ColorSpace/DeviceGray/BitsPerComponent 8/Filter/FlateDecode/Length " + std::to_string(pixels.size()) + ">>\nstream\n");
    o.insert(o.end(), pixels.begin(), pixels.end());
    auto const tail = text("\nendstream");
    o.insert(o.end(), tail.begin(), tail.end());
    return o;
}

inline std::string container_xml(std::string_view opf_path)
{
    // Builds the container file an EPUB reader opens first; it only points to the package document
    // at opf_path.
    return "<?xml version=\"1.0\"?>\n<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
           "<rootfiles><rootfile full-path=\"" + std::string(opf_path) + "\" media-type=\"application/oebps-package+xml\"/>"
           "</rootfiles></container>";
}

// An EPUB whose manifest marks OEBPS/cover.png as the cover picture, after a decoy picture (left out
// without `decoy`).
inline std::filesystem::path write_epub(std::filesystem::path const& path, Bytes const& cover, bool decoy = true)
{
    // The manifest lists a chapter, a figure and, last, the cover flagged with the cover-image
    // property. Its hrefs are relative to the OEBPS folder holding the package file.
    std::string const opf = "<?xml version=\"1.0\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                            "<metadata/><manifest>"
                            "<item id=\"ch1\" href=\"ch1.xhtml\" media-type=\"application/xhtml+xml\"/>"
                            "<item id=\"fig\" href=\"images/figure.png\" media-type=\"image/png\"/>"
                            "<item id=\"c\" href=\"cover.png\" media-type=\"image/png\" properties=\"cover-image\"/>"
                            "</manifest></package>";
    std::vector<std::pair<std::string, Bytes>> members = {
        { "mimetype", text("application/epub+zip") },
        { "META-INF/container.xml", text(container_xml("OEBPS/content.opf")) },
        { "OEBPS/content.opf", text(opf) },
        { "OEBPS/ch1.xhtml", text("<html/>") },
        { "OEBPS/cover.png", cover },
    };
    // Index 4 puts the figure before OEBPS/cover.png in the archive. A reader that picked the
    // first picture instead of the declared cover would then give a 50 × 50 result.
    if (decoy)
        members.insert(members.begin() + 4, { "OEBPS/images/figure.png", png_bytes(50, 50) });
    return write_zip(path, members);
}

}
