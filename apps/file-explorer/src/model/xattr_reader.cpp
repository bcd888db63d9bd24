#include "model/xattr_reader.hpp"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace file_explorer::model {

std::optional<std::string> read_attribute(RawPath const& path, char const* name, std::size_t bound)
{
    // One read into bound + 1 bytes tells "too long" apart from "fits" without a size query.
    // The UI thread does all attribute reads, so one scratch buffer per thread is enough.
    thread_local std::vector<char> scratch;
    std::size_t const capacity = std::min(bound, attribute_size_limit) + 1;
    if (scratch.size() < capacity)
        scratch.resize(capacity);
    ssize_t n = lgetxattr(path.c_str(), name, scratch.data(), capacity);
    if (n < 0 || static_cast<std::size_t>(n) > bound)
        return std::nullopt;
    return std::string(scratch.data(), static_cast<std::size_t>(n));
}

AttributeNames AttributeNames::of(RawPath const& path)
{
    AttributeNames names;
    char small[1024];
    ssize_t n = llistxattr(path.c_str(), small, sizeof small);
    if (n >= 0) {
        names.m_names.assign(small, static_cast<std::size_t>(n));
        return names;
    }
    // A long list: ask for its size, and retry if it grew in between.
    for (int attempt = 0; attempt < 4 && errno == ERANGE; ++attempt) {
        ssize_t size = llistxattr(path.c_str(), nullptr, 0);
        if (size <= 0)
            break;
        names.m_names.resize(static_cast<std::size_t>(size));
        n = llistxattr(path.c_str(), names.m_names.data(), names.m_names.size());
        if (n >= 0) {
            names.m_names.resize(static_cast<std::size_t>(n));
            return names;
        }
    }
    names.m_names.clear();
    return names;
}

bool AttributeNames::contains(std::string_view name) const
{
    std::string_view all = m_names;
    while (!all.empty()) {
        auto end = all.find('\0');
        if (all.substr(0, end) == name)
            return true;
        if (end == std::string_view::npos)
            break;
        all.remove_prefix(end + 1);
    }
    return false;
}

}
