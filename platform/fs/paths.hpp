// Path text helpers: joining, splitting, and fitting a name into the file system's name limit.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::fs {

// The longest name one folder entry can have, in bytes.
inline constexpr std::size_t max_name_bytes = NAME_MAX;

std::string join_path(std::string_view folder, std::string_view name);

// A path split into its parent folder and final component, trailing slashes ignored.
// parent is "." for a bare name; name is empty for "/" and "".
struct SplitPath {
    std::string parent;
    std::string name;
    bool has_parent = false;
};
SplitPath split_path(std::string_view path);

// The longest start of text of at most max_bytes bytes that does not end inside a UTF-8
// character. Bytes that are not UTF-8 are kept as they are.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}
