// The glyph that stands for an entry: a folder, or the kind of file its MIME type says.
#pragma once

#include "model/file_entry.hpp"
#include "platform/ui/glyphs.hpp"

#include <string_view>

namespace file_explorer::views {

platform::ui::Glyph glyph_for(model::FileEntry const& entry);
// The glyph of a file of this MIME type.
platform::ui::Glyph glyph_for_mime(std::string_view mime);

}
