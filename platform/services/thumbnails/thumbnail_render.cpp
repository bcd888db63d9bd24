/*
 * Sends an open descriptor to the decoder for its kind, then shrinks the result with fit_into.
 * Pictures are read whole, up to the 64 MiB bound, before decoding; PDF and EPUB readers take the
 * descriptor itself. Desktop jobs end in an error.
 */
#include "platform/services/thumbnails/thumbnail_render.hpp"

#include "platform/services/thumbnails/epub_cover.hpp"
#include "platform/services/thumbnails/image_decoding.hpp"
#include "platform/services/thumbnails/pdf_page.hpp"

namespace platform::services {

namespace {

Result<SurfacePtr> render_full(RenderKind kind, int fd, int size)
{
    switch (kind) {
    case RenderKind::Picture: {
        auto bytes = read_fd_bounded(fd, max_picture_file_bytes);
        if (!bytes)
            return error(bytes.error());
        return decode_image(*bytes, size);
    }
    case RenderKind::Pdf:
        return render_pdf_first_page(fd, size);
    case RenderKind::Epub:
        return render_epub_cover(fd, size);
    case RenderKind::Desktop:
        break;
    }
    return error("no thumbnail for this kind of file");
}

}

Result<SurfacePtr> render_thumbnail(RenderKind kind, int fd, int size)
{
    auto full = render_full(kind, fd, size);
    // A decoder's error is passed on unchanged.
    if (!full)
        return full;
    return fit_into(full->get(), size);
}

}
