/*
 * Decodes PNG and JPEG bytes into cairo image surfaces, checking each image's declared size
 * against fixed limits before any decoder allocates for it. It then turns, scales and re-encodes
 * those surfaces. decode_image chooses the decoder from the leading bytes. The JPEG path picks a
 * reduced decoder scale near the target and then applies the orientation code. fit_into and
 * encode_png produce the ARGB32 thumbnail and its PNG bytes, and the file helpers read bounded
 * contents of regular files only.
 */
#include "platform/services/thumbnails/image_decoding.hpp"

#include "platform/services/thumbnails/jpeg_markers.hpp"

#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::services {

namespace {

constexpr std::uint8_t png_signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

// Big-endian, the order PNG uses for its integers.
std::uint32_t read_be32(std::uint8_t const* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Both factors come from 32-bit values, so the 64-bit product cannot overflow before it is
// compared.
bool dimensions_acceptable(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width <= max_image_side && height <= max_image_side
        && width * height <= max_decoded_pixels;
}

// A sequential JPEG decodes in strips at a reduced scale, so only its time grows with the declared size;
// one that needs the whole coefficient buffer costs memory for every declared pixel.
bool jpeg_within_budget(JpegFrame const& frame)
{
    // Zero or over-long sides fail first. A whole-image-buffer JPEG must then fit both the pixel
    // cap and the coefficient cap, and a strip-decoded one only max_scaled_jpeg_pixels.
    std::uint64_t const pixels = std::uint64_t(frame.width) * frame.height;
    if (frame.width == 0 || frame.height == 0 || frame.width > max_image_side || frame.height > max_image_side)
        return false;
    if (frame.whole_image_buffer)
        return pixels <= max_decoded_pixels && frame.coefficient_bytes <= max_jpeg_coefficient_bytes;
    return pixels <= max_scaled_jpeg_pixels;
}

struct ByteReader {
    std::span<std::uint8_t const> bytes;
    std::size_t offset = 0;
};

// A request past the end fails instead of returning fewer bytes, which ends decoding of a
// truncated PNG. offset never exceeds the size, so the subtraction cannot wrap.
cairo_status_t read_from_span(void* closure, unsigned char* data, unsigned int length)
{
    auto& reader = *static_cast<ByteReader*>(closure);
    if (reader.bytes.size() - reader.offset < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader.bytes.data() + reader.offset, length);
    reader.offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t append_to_vector(void* closure, unsigned char const* data, unsigned int length)
{
    auto& out = *static_cast<std::vector<std::uint8_t>*>(closure);
    out.insert(out.end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The surface is owned before its status is checked, so it is released on the error path too.
Result<SurfacePtr> checked(cairo_surface_t* surface, char const* what)
{
    SurfacePtr owned(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return error(std::string(what) + ": " + cairo_status_to_string(cairo_surface_status(surface)));
    return owned;
}

struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

}

// Only the leading bytes decide: the PNG signature, or the JPEG start marker followed by another
// marker byte.
ImageFormat sniff_image_format(std::span<std::uint8_t const> bytes)
{
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), png_signature, 8) == 0)
        return ImageFormat::Png;
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

// The 33 bytes cover the 8-byte signature, the chunk length and type, the 13 bytes of IHDR data
// and its CRC. Width and height are the first two IHDR fields, at offsets 16 and 20.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_dimensions(std::span<std::uint8_t const> bytes)
{
    // The first chunk must be IHDR.
    if (bytes.size() < 33 || std::memcmp(bytes.data(), png_signature, 8) != 0 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return std::pair { read_be32(bytes.data() + 16), read_be32(bytes.data() + 20) };
}

Result<SurfacePtr> decode_png(std::span<std::uint8_t const> bytes)
{
    // The declared size is checked before libpng allocates anything.
    auto const size = png_dimensions(bytes);
    if (!size)
        return error("not a PNG image");
    if (!dimensions_acceptable(size->first, size->second))
        return error("PNG image dimensions out of range");
    ByteReader reader { bytes };
    return checked(cairo_image_surface_create_from_png_stream(read_from_span, &reader), "PNG decoding failed");
}

// Accepts only a PNG no larger than max_side on either side. An ARGB32 result is returned as
// decoded. Any other format goes through fit_into, which keeps an already-fitting picture's size
// (its scale is 1) and only converts it to ARGB32.
Result<SurfacePtr> decode_thumbnail_png(std::span<std::uint8_t const> bytes, int max_side)
{
    auto const size = png_dimensions(bytes);
    if (!size || max_side <= 0 || size->first > std::uint32_t(max_side) || size->second > std::uint32_t(max_side))
        return error("not a thumbnail-sized PNG");
    auto surface = decode_png(bytes);
    if (!surface || cairo_image_surface_get_format(surface->get()) == CAIRO_FORMAT_ARGB32)
        return surface;
    // Opaque thumbnails are stored without alpha and come back as RGB24.
    return fit_into(surface->get(), max_side);
}

Result<SurfacePtr> decode_jpeg(std::span<std::uint8_t const> bytes, int target)
{
    // The length must survive the cast to unsigned long that the decoder takes.
    if (bytes.size() > 0xffffffffu)
        return error("JPEG image too large");
    // The declared size is checked before the decoder allocates anything for it.
    auto const frame = jpeg_frame(bytes);
    if (!frame)
        return error("JPEG header: no frame");
    if (!jpeg_within_budget(*frame))
        return error("JPEG image dimensions out of range");
    std::unique_ptr<void, TjDeleter> handle(tjInitDecompress());
    if (!handle)
        return error("JPEG decoder unavailable");
    auto* data = const_cast<unsigned char*>(bytes.data());
    auto const size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colorspace) != 0)
        return error(std::string("JPEG header: ") + tjGetErrorStr2(handle.get()));
    // turbojpeg's header must agree with jpeg_frame's, so the budget checked above is the one
    // actually decoded.
    if (width <= 0 || height <= 0 || std::uint32_t(width) != frame->width || std::uint32_t(height) != frame->height)
        return error("JPEG image dimensions out of range");

    // The smallest decoder scale whose longer side still reaches the target keeps big photographs cheap.
    int count = 0;
    tjscalingfactor* factors = tjGetScalingFactors(&count);
    tjscalingfactor best { 1, 1 };
    std::uint64_t best_pixels = std::uint64_t(width) * std::uint64_t(height);
    // Example: a 4000x3000 photo with target 256 decodes at 1/8 as 500x375, whose longer side
    // still reaches 256, so it beats 1/1. Enlarging factors never win because they have more
    // pixels than 1/1. When no reduced scale reaches the target, the image decodes at full size.
    for (int i = 0; factors && i < count; ++i) {
        int const w = TJSCALED(width, factors[i]);
        int const h = TJSCALED(height, factors[i]);
        if (std::max(w, h) >= target && std::uint64_t(w) * std::uint64_t(h) < best_pixels) {
            best = factors[i];
            best_pixels = std::uint64_t(w) * std::uint64_t(h);
        }
    }
    int const out_w = TJSCALED(width, best);
    int const out_h = TJSCALED(height, best);
    // The chosen output size is checked against the surface limits as well.
    if (!dimensions_acceptable(std::uint64_t(out_w), std::uint64_t(out_h)))
        return error("JPEG image dimensions out of range");

    auto surface = checked(cairo_image_surface_create(CAIRO_FORMAT_RGB24, out_w, out_h), "JPEG surface");
    if (!surface)
        return surface;
    cairo_surface_t* s = surface->get();
    // cairo requires a flush before its pixel data is written directly, and mark_dirty afterwards.
    cairo_surface_flush(s);
    // RGB24 is a native-endian 0x00RRGGBB word per pixel.
    int const format = std::endian::native == std::endian::little ? TJPF_BGRX : TJPF_XRGB;
    // TJFLAG_LIMITSCANS makes the decoder refuse progressive files with an excessive number of
    // scans.
    if (tjDecompress2(handle.get(), data, size, cairo_image_surface_get_data(s), out_w,
            cairo_image_surface_get_stride(s), out_h, format, TJFLAG_LIMITSCANS) != 0)
        return error(std::string("JPEG decoding failed: ") + tjGetErrorStr2(handle.get()));
    cairo_surface_mark_dirty(s);
    return apply_orientation(std::move(*surface), jpeg_orientation(bytes));
}

Result<SurfacePtr> apply_orientation(SurfacePtr surface, int orientation)
{
    // Codes 2 to 8 are turned, and 5 to 8 swap width and height. Anything else returns the surface
    // unchanged, so maps[0] is never used.
    if (orientation <= 1 || orientation > 8)
        return surface;
    double const w = cairo_image_surface_get_width(surface.get());
    double const h = cairo_image_surface_get_height(surface.get());
    bool const swaps = orientation >= 5;
    // The output is ARGB32 whatever the source format.
    auto out = checked(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(swaps ? h : w), int(swaps ? w : h)), "orientation");
    if (!out)
        return out;
    // Maps source pixels to upright ones: x' = xx·x + xy·y + x0, y' = yx·x + yy·y + y0.
    struct Map {
        double xx, yx, xy, yy, x0, y0;
    };
    Map const maps[9] = {
        {}, { 1, 0, 0, 1, 0, 0 }, { -1, 0, 0, 1, w, 0 }, { -1, 0, 0, -1, w, h }, { 1, 0, 0, -1, 0, h },
        { 0, 1, 1, 0, 0, 0 }, { 0, 1, -1, 0, h, 0 }, { 0, -1, -1, 0, h, w }, { 0, -1, 1, 0, 0, w },
    };
    // Example: code 6 maps source (x, y) to (h − y, x). The source's top-left corner lands at the
    // top-right of the h-wide output, a quarter turn clockwise.
    Map const& m = maps[orientation];
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
    cairo_t* cr = cairo_create(out->get());
    cairo_set_matrix(cr, &matrix);
    cairo_set_source_surface(cr, surface.get(), 0, 0);
    // SOURCE replaces the destination pixels instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_status_t const status = cairo_status(cr);
    cairo_destroy(cr);
    if (status != CAIRO_STATUS_SUCCESS)
        return error(std::string("orientation failed: ") + cairo_status_to_string(status));
    return out;
}

// Formats other than PNG and JPEG end in an error. target only steers the JPEG decoder scale.
Result<SurfacePtr> decode_image(std::span<std::uint8_t const> bytes, int target)
{
    switch (sniff_image_format(bytes)) {
    case ImageFormat::Png:
        return decode_png(bytes);
    case ImageFormat::Jpeg:
        return decode_jpeg(bytes, target);
    case ImageFormat::Unknown:
        break;
    }
    return error("unsupported image format");
}

Result<SurfacePtr> fit_into(cairo_surface_t* source, int target)
{
    int const width = cairo_image_surface_get_width(source);
    int const height = cairo_image_surface_get_height(source);
    if (width <= 0 || height <= 0 || target <= 0)
        return error("empty image");
    // Never enlarges. Example: 1024x768 into 256 gives scale 0.25 and 256x192. A 10000x1 strip
    // rounds its height to 0, which max keeps at 1.
    double const scale = std::min(1.0, double(target) / double(std::max(width, height)));
    int const out_w = std::max(1, int(std::lround(width * scale)));
    int const out_h = std::max(1, int(std::lround(height * scale)));
    auto out = checked(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out_w, out_h), "thumbnail surface");
    if (!out)
        return out;
    cairo_t* cr = cairo_create(out->get());
    // Scaling each axis by output over input, rather than by scale, makes the source fill the
    // rounded output exactly.
    cairo_scale(cr, double(out_w) / width, double(out_h) / height);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    // Padding keeps the edges from blending with transparent black outside the picture.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_status_t const status = cairo_status(cr);
    cairo_destroy(cr);
    if (status != CAIRO_STATUS_SUCCESS)
        return error(std::string("scaling failed: ") + cairo_status_to_string(status));
    cairo_surface_flush(out->get());
    return out;
}

// Writes the whole PNG into memory. append_to_vector never reports an error, so any failure status
// comes from cairo.
Result<std::vector<std::uint8_t>> encode_png(cairo_surface_t* surface)
{
    std::vector<std::uint8_t> out;
    cairo_status_t const status = cairo_surface_write_to_png_stream(surface, append_to_vector, &out);
    if (status != CAIRO_STATUS_SUCCESS)
        return error(std::string("PNG encoding failed: ") + cairo_status_to_string(status));
    return out;
}

// On success the caller owns the descriptor and must close it. A non-regular file is closed before
// the error is returned.
Result<int> open_regular_file(std::filesystem::path const& path)
{
    // O_NONBLOCK: opening a FIFO that happens to be called photo.png must not hang a worker.
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return error(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return error("not a regular file");
    }
    return fd;
}

// The fstat size is checked before anything is allocated. pread uses explicit offsets, so it
// neither depends on nor moves the descriptor's file position.
Result<std::vector<std::uint8_t>> read_fd_bounded(int fd, std::size_t max_bytes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return error("not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes)
        return error("file too large");
    std::vector<std::uint8_t> out(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t const n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
        // An interrupted read is retried at the same offset.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return error(std::strerror(errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // A file that shrank while being read yields what was there; a grown one is cut at the size seen.
    out.resize(done);
    return out;
}

// The descriptor is closed whether or not the read succeeds.
Result<std::vector<std::uint8_t>> read_file_bounded(std::filesystem::path const& path, std::size_t max_bytes)
{
    auto opened = open_regular_file(path);
    if (!opened)
        return error(opened.error());
    auto out = read_fd_bounded(*opened, max_bytes);
    ::close(*opened);
    return out;
}

}
