// Image sides read from the first bytes of a file (PNG, GIF, JPEG), cheap enough to do on every commit.
#pragma once

#include "record.hpp"

#include <string_view>

namespace workspace {

// `head` is the start of the file; properties that need more than it holds stay absent.
MediaProperties media_properties(std::string_view head);

}
