// What the workspace accepts as an item name: UTF-8, at most 255 bytes, no "/", not "." or "..".
#pragma once

#include <string_view>

namespace workspace {

bool is_valid_utf8(std::string_view text);
// 0 when the name is acceptable, else the errno to answer.
int name_error(std::string_view name);

}
