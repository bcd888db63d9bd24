// A path kept as its raw bytes, cheap to build for every row of a large listing.
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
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
//
// The bytes never change once made, so copies share them (a count of references, not a copy). A
// path made alone has a block of its own; the rows of a listing are made by a RawPathBatch, many
// to a block, so building a million rows costs a few hundred allocations, not a million.
class RawPath {
public:
    RawPath() = default;
    RawPath(std::string_view bytes);
    RawPath(std::string const& bytes)
        : RawPath(std::string_view(bytes))
    {
    }
    RawPath(char const* bytes)
        : RawPath(std::string_view(bytes))
    {
    }
    RawPath(std::filesystem::path const& path)
        : RawPath(std::string_view(path.native()))
    {
    }
    RawPath(RawPath const& other) noexcept
        : m_block(other.m_block)
        , m_offset(other.m_offset)
        , m_size(other.m_size)
    {
        retain();
    }
    RawPath(RawPath&& other) noexcept
        : m_block(std::exchange(other.m_block, nullptr))
        , m_offset(std::exchange(other.m_offset, 0))
        , m_size(std::exchange(other.m_size, 0))
    {
    }
    RawPath& operator=(RawPath const& other) noexcept
    {
        RawPath copy(other);
        swap(copy);
        return *this;
    }
    RawPath& operator=(RawPath&& other) noexcept
    {
        RawPath taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~RawPath() { release(); }

    operator std::filesystem::path() const { return std::filesystem::path(native()); }

    std::string_view native() const noexcept { return { data(), m_size }; }
    // A copy, as std::filesystem::path gives it.
    std::string string() const { return std::string(native()); }
    // The bytes end with a NUL, so the path goes to a system call as it is.
    char const* c_str() const noexcept { return data(); }
    bool empty() const noexcept { return m_size == 0; }

    // The bytes after the last "/": empty when the path ends with one, as std::filesystem::path has it.
    std::string_view filename() const noexcept
    {
        std::string_view const all = native();
        auto const slash = all.rfind('/');
        return slash == std::string_view::npos ? all : all.substr(slash + 1);
    }

    // Component-wise like std::filesystem::path on POSIX: "/a//b" equals "/a/b", "/a/b/" does not.
    friend bool operator==(RawPath const& a, RawPath const& b) noexcept { return same_path(a.native(), b.native()); }
    // A template, so a string literal on the right converts to RawPath without a second candidate.
    template <std::same_as<std::filesystem::path> Path>
    friend bool operator==(RawPath const& a, Path const& b) noexcept
    {
        return same_path(a.native(), b.native());
    }

    // Consistent with ==: runs of "/" count as one.
    std::size_t hash() const noexcept;

    void swap(RawPath& other) noexcept
    {
        std::swap(m_block, other.m_block);
        std::swap(m_offset, other.m_offset);
        std::swap(m_size, other.m_size);
    }

private:
    friend class RawPathBatch;

    // Shared bytes: the count, then the paths, each followed by a NUL.
    struct Block {
        std::atomic<std::uint32_t> references;
        char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
    };
    static Block* new_block(std::size_t bytes);
    static void free_block(Block* block) noexcept;

    RawPath(Block* block, std::uint32_t offset, std::uint32_t size) noexcept
        : m_block(block)
        , m_offset(offset)
        , m_size(size)
    {
        retain();
    }

    char const* data() const noexcept { return m_block ? m_block->bytes() + m_offset : ""; }
    void retain() const noexcept
    {
        if (m_block)
            m_block->references.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept
    {
        if (m_block && m_block->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            free_block(m_block);
        m_block = nullptr;
    }

    static bool same_path(std::string_view a, std::string_view b) noexcept
    {
        if (a == b)
            return true;
        return same_path_slow(a, b);
    }
    static bool same_path_slow(std::string_view a, std::string_view b) noexcept;

    Block* m_block = nullptr;
    std::uint32_t m_offset = 0;
    std::uint32_t m_size = 0;
};

// Makes many paths into shared blocks. Not for sharing between threads: each thread that builds
// rows has a batch of its own. A path made here keeps its whole block alive, so the blocks are
// small enough that a few paths kept from a large listing (a selection) keep little.
class RawPathBatch {
public:
    RawPathBatch() = default;
    ~RawPathBatch();
    RawPathBatch(RawPathBatch const&) = delete;
    RawPathBatch& operator=(RawPathBatch const&) = delete;

    // `folder` and `name` joined as they are (the caller gives the "/").
    RawPath join(std::string_view folder, std::string_view name);

private:
    static constexpr std::size_t block_bytes = 32 * 1024;
    RawPath::Block* m_block = nullptr; // its own reference is one of the count
    std::size_t m_used = 0;
};

// Quoted, like std::filesystem::path, so test failures show where a name begins and ends.
std::ostream& operator<<(std::ostream& out, RawPath const& path);

}

template <>
struct std::hash<file_explorer::model::RawPath> {
    std::size_t operator()(file_explorer::model::RawPath const& path) const noexcept { return path.hash(); }
};
