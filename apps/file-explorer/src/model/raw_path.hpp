// A path kept as its raw bytes, cheap to build for every row of a large listing.
#pragma once

#include <concepts>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace file_explorer::model {

// std::filesystem::path splits every path into components when it is built; a listing builds one
// path per item and rarely looks inside them. RawPath reads like a path where rows use one: it
// converts to and from std::filesystem::path and compares equal exactly when the two paths would.
class RawPath {
public:
    RawPath() = default;
    RawPath(std::string bytes) noexcept
        : m_bytes(std::move(bytes))
    {
    }
    RawPath(std::string_view bytes)
        : m_bytes(bytes)
    {
    }
    RawPath(char const* bytes)
        : m_bytes(bytes)
    {
    }
    RawPath(std::filesystem::path const& path)
        : m_bytes(path.native())
    {
    }

    operator std::filesystem::path() const { return std::filesystem::path(m_bytes); }

    std::string const& native() const noexcept { return m_bytes; }
    std::string const& string() const noexcept { return m_bytes; }
    char const* c_str() const noexcept { return m_bytes.c_str(); }
    bool empty() const noexcept { return m_bytes.empty(); }

    // The bytes after the last "/": empty when the path ends with one, as std::filesystem::path has it.
    std::string_view filename() const noexcept
    {
        std::string_view const all = m_bytes;
        auto const slash = all.rfind('/');
        return slash == std::string_view::npos ? all : all.substr(slash + 1);
    }

    // Component-wise like std::filesystem::path on POSIX: "/a//b" equals "/a/b", "/a/b/" does not.
    friend bool operator==(RawPath const& a, RawPath const& b) noexcept { return same_path(a.m_bytes, b.m_bytes); }
    // A template, so a string literal on the right converts to RawPath without a second candidate.
    template <std::same_as<std::filesystem::path> Path>
    friend bool operator==(RawPath const& a, Path const& b) noexcept
    {
        return same_path(a.m_bytes, b.native());
    }

    // Consistent with ==: runs of "/" count as one.
    std::size_t hash() const noexcept;

private:
    static bool same_path(std::string_view a, std::string_view b) noexcept
    {
        if (a == b)
            return true;
        return same_path_slow(a, b);
    }
    static bool same_path_slow(std::string_view a, std::string_view b) noexcept;

    std::string m_bytes;
};

// Quoted, like std::filesystem::path, so test failures show where a name begins and ends.
std::ostream& operator<<(std::ostream& out, RawPath const& path);

}

template <>
struct std::hash<file_explorer::model::RawPath> {
    std::size_t operator()(file_explorer::model::RawPath const& path) const noexcept { return path.hash(); }
};
