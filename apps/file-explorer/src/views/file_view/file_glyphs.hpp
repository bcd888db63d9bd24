// The glyph that stands for an entry: a folder, or the kind of file its MIME type says.
#pragma once

#include "model/file_entry.hpp"
#include "platform/ui/glyphs.hpp"

namespace file_explorer::views {

platform::ui::Glyph glyph_for(model::FileEntry const& entry);

}
