#include "model/raw_path.hpp"

#include <cstdint>
#include <iomanip>
#include <ostream>

namespace file_explorer::model {

bool RawPath::same_path_slow(std::string_view a, std::string_view b) noexcept
{
    // Equal after every run of "/" shrinks to one: that is how the components line up on POSIX.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] != b[j])
            return false;
        bool const slash = a[i] == '/';
        ++i;
        ++j;
        if (slash) {
            while (i < a.size() && a[i] == '/')
                ++i;
            while (j < b.size() && b[j] == '/')
                ++j;
        }
    }
    return i == a.size() && j == b.size();
}

std::size_t RawPath::hash() const noexcept
{
    // FNV-1a over the bytes with runs of "/" taken once, so equal paths hash alike.
    std::uint64_t h = 14695981039346656037ull;
    bool after_slash = false;
    for (char c : m_bytes) {
        if (c == '/' && after_slash)
            continue;
        after_slash = c == '/';
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

std::ostream& operator<<(std::ostream& out, RawPath const& path)
{
    return out << std::quoted(path.native());
}

}
