// UTF-8 helpers for raw names and attribute texts: validity, lossy conversion, white-space trimming.
#pragma once

#include <string>
#include <string_view>

namespace file_explorer::model {

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD, one per maximal invalid subpart (the usual "lossy" conversion).
std::string lossy_utf8(std::string_view bytes);
void append_lossy_utf8(std::string& out, std::string_view bytes);
// Drops Unicode White_Space at both ends of valid UTF-8.
std::string_view trim_white_space(std::string_view text);

}
