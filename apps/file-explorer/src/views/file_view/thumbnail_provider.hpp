// What the file view asks of a thumbnail service: a category per file and finished images.
#pragma once

#include "model/file_entry.hpp"

#include <cairo.h>

#include <memory>

namespace file_explorer::views {

class ThumbnailProvider {
public:
    virtual ~ThumbnailProvider() = default;
    // The finished thumbnail of a file as an image surface; asks for it and answers null until it is ready.
    virtual std::shared_ptr<cairo_surface_t> thumbnail(model::FileEntry const& entry) = 0;
    // The service's category number of the file (0 … 12), which colours its document card.
    virtual int category(model::FileEntry const& entry) = 0;
    // True while thumbnails are still being made, so the view keeps drawing until they show.
    virtual bool busy() const = 0;
};

}
