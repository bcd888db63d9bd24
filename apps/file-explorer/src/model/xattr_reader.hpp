// Bounded reads of an item's own extended attributes (symbolic links are never followed).
#pragma once

#include "model/raw_path.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::model {

// The largest value the kernel stores for one attribute.
inline constexpr std::size_t attribute_size_limit = 65536;

// The value when it exists, is readable and is at most `bound` bytes long.
std::optional<std::string> read_attribute(RawPath const& path, char const* name, std::size_t bound);

// The names of an item's attributes, listed with one system call so absent attributes cost nothing.
class AttributeNames {
public:
    static AttributeNames of(RawPath const& path);
    bool empty() const { return m_names.empty(); }
    bool contains(std::string_view name) const;

private:
    std::string m_names; // NUL-separated, as the kernel lists them
};

}
