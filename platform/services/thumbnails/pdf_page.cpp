/*
 * Renders the first page of a PDF with Poppler onto a Cairo surface. The file is first scanned for
 * declared image sizes and refused when one exceeds the decode budget. A duplicate of the
 * descriptor then goes to Poppler under a process-wide lock. The page is drawn on white, scaled so
 * that its longer side is `target` pixels.
 */
#include "platform/services/thumbnails/pdf_page.hpp"

#include "platform/services/thumbnails/image_decoding.hpp"
#include "platform/services/thumbnails/pdf_image_scan.hpp"

#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace platform::services {

namespace {

// Poppler keeps process-wide state (fonts, global parameters) that is not documented as safe for
// concurrent documents, so one page renders at a time.
std::mutex poppler_mutex;

// Lets unique_ptr release Poppler's GObjects.
struct GObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};

// Turns a GError into text and frees it. The fallback covers a null error or a null message.
std::string take_error(GError* err, char const* fallback)
{
    std::string text = err && err->message ? err->message : fallback;
    if (err)
        g_error_free(err);
    return text;
}

}

Result<SurfacePtr> render_pdf_first_page(int fd, int target)
{
    auto const images = scan_pdf_images(fd);
    if (!images)
        return error(images.error());
    // This check comes before Poppler opens the file, so a document whose images declare more than
    // max_decoded_pixels is never rendered.
    if (images->largest_pixels > max_decoded_pixels)
        return error("PDF image dimensions out of range");
    // Poppler takes the descriptor it is given.
    int const own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return error("cannot open PDF");
    // The lock is taken only after the scan, so scanning does not hold up other renders.
    std::lock_guard lock(poppler_mutex);
    GError* err = nullptr;
    std::unique_ptr<PopplerDocument, GObjectDeleter> document(poppler_document_new_from_fd(own, nullptr, &err));
    if (!document)
        return error(take_error(err, "cannot open PDF"));
    if (poppler_document_get_n_pages(document.get()) < 1)
        return error("PDF has no pages");
    std::unique_ptr<PopplerPage, GObjectDeleter> page(poppler_document_get_page(document.get(), 0));
    if (!page)
        return error("cannot read the first PDF page");
    double width = 0, height = 0;
    poppler_page_get_size(page.get(), &width, &height);
    if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0))
        return error("PDF page has no size");

    // E.g. a 612×792 page at target 256 gets a scale of 256/792, giving a 198×256 surface.
    double const scale = double(target) / std::max(width, height);
    int const out_w = std::max(1, int(std::lround(width * scale)));
    int const out_h = std::max(1, int(std::lround(height * scale)));
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out_w, out_h));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return error("cannot allocate the page surface");
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Maps page units to the pixel sizes chosen after rounding, so the page fills the surface
    // exactly.
    cairo_scale(cr, out_w / width, out_h / height);
    poppler_page_render(page.get(), cr);
    cairo_status_t const status = cairo_status(cr);
    cairo_destroy(cr);
    if (status != CAIRO_STATUS_SUCCESS)
        return error(std::string("PDF rendering failed: ") + cairo_status_to_string(status));
    // Completes any pending drawing before the caller reads the pixels directly.
    cairo_surface_flush(surface.get());
    return surface;
}

}
