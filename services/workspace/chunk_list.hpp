// The SHA-256 of every fixed-size chunk of a content, so a fetch can hand out chunks as they are verified.
#pragma once

#include "ids.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct evp_md_ctx_st;

namespace workspace {

inline constexpr std::uint64_t default_chunk_size = std::uint64_t(4) << 20;

struct ChunkList {
    Digest content {};
    std::uint64_t chunk_size = default_chunk_size;
    std::uint64_t length = 0;
    std::vector<Digest> chunks;

    std::size_t count() const { return chunks.size(); }
    std::uint64_t begin(std::size_t chunk) const { return std::uint64_t(chunk) * chunk_size; }
    std::uint64_t end(std::size_t chunk) const { return std::min(length, begin(chunk) + chunk_size); }
};

// The key a store signs its chunk lists with, so only lists it wrote itself (in the same pass as the
// content's digest) are taken.
using ChunkListKey = std::array<std::uint8_t, 32>;

// The stored form carries the content's digest, the chunk size and the length, and ends with an
// HMAC-SHA-256 of all that: a torn list, one written for other content or by anyone else is refused.
std::string encode_chunk_list(ChunkList const& list, ChunkListKey const& key);
std::optional<ChunkList> decode_chunk_list(std::string_view bytes, Digest const& content, ChunkListKey const& key);

// SHA-256 with the CPU's SHA instructions (OpenSSL): three to five times libsodium's speed.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256 const&) = delete;
    Sha256& operator=(Sha256 const&) = delete;
    void update(void const* data, std::size_t size);
    // The digest of everything since the last reset; starts afresh.
    Digest finish();

private:
    evp_md_ctx_st* m_state;
};

// Hashes a stream of bytes chunk by chunk as they pass.
class ChunkHasher {
public:
    explicit ChunkHasher(std::uint64_t chunk_size = default_chunk_size) : m_chunk_size(chunk_size) { }
    void update(char const* data, std::size_t size);
    // The digests of every chunk, the last one possibly short; none for empty content.
    std::vector<Digest> finish();

private:
    std::uint64_t m_chunk_size;
    std::uint64_t m_in_chunk = 0;
    Sha256 m_state;
    std::vector<Digest> m_done;
};

}
