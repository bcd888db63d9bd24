/*
 * Implements RawPath's shared byte blocks: one allocation holds an atomic reference count followed
 * by path bytes, and each path is followed by a NUL. A path made alone gets a block sized to its
 * bytes plus the NUL. RawPathBatch packs many joined paths into 32 KiB blocks and drops its own
 * reference when it moves to a new block, so the last RawPath using a block frees it. Equality and
 * hashing both treat a run of "/" as one.
 */
#include "model/raw_path.hpp"

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

namespace file_explorer::model {

RawPath::Block* RawPath::new_block(std::size_t bytes)
{
    // One allocation: the Block header with its count, then `bytes` bytes of path data; the count
    // starts at 1 for the caller's reference.
    void* memory = ::operator new(sizeof(Block) + bytes);
    return new (memory) Block { 1 };
}

void RawPath::free_block(Block* block) noexcept
{
    block->~Block();
    ::operator delete(block);
}

RawPath::RawPath(std::string_view bytes)
{
    if (bytes.empty())
        return;
    // m_size and m_offset are 32-bit, so sizes from the uint32 maximum upward are refused.
    if (bytes.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("path too long");
    m_block = new_block(bytes.size() + 1);
    std::memcpy(m_block->bytes(), bytes.data(), bytes.size());
    m_block->bytes()[bytes.size()] = '\0';
    m_size = static_cast<std::uint32_t>(bytes.size());
}

bool RawPath::same_path_slow(std::string_view a, std::string_view b) noexcept
{
    // Equal after every run of "/" shrinks to one: that is how the components line up on POSIX.
    std::size_t i = 0, j = 0;
    // For example, "/a//b" against "/a/b" matches "/a/", skips the extra "/" and then matches "b";
    // "/a/b/" against "/a/b" leaves one byte of a unread, so the result is false.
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
    for (char c : native()) {
        // For example, "/a//b" hashes as "/a/b" does, matching same_path.
        if (c == '/' && after_slash)
            continue;
        after_slash = c == '/';
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

RawPathBatch::~RawPathBatch()
{
    if (m_block && m_block->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        RawPath::free_block(m_block);
}

RawPath RawPathBatch::join(std::string_view folder, std::string_view name)
{
    std::size_t const size = folder.size() + name.size();
    if (size == 0)
        return {};
    // A path longer than a block is made alone.
    if (size + 1 > block_bytes / 4) {
        std::string whole;
        whole.reserve(size);
        whole.append(folder).append(name);
        return RawPath(std::string_view(whole));
    }
    if (!m_block || m_used + size + 1 > block_bytes) {
        // The batch drops its own reference to the full block; paths made from it keep it alive,
        // and the last of them frees it.
        if (m_block && m_block->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            RawPath::free_block(m_block);
        m_block = RawPath::new_block(block_bytes);
        m_used = 0;
    }
    char* const at = m_block->bytes() + m_used;
    std::memcpy(at, folder.data(), folder.size());
    std::memcpy(at + folder.size(), name.data(), name.size());
    at[size] = '\0';
    // The private constructor retains, so the count is the batch's reference plus one for each
    // path.
    RawPath out(m_block, static_cast<std::uint32_t>(m_used), static_cast<std::uint32_t>(size));
    m_used += size + 1;
    return out;
}

std::ostream& operator<<(std::ostream& out, RawPath const& path)
{
    return out << std::quoted(path.native());
}

}
