/*
 * Turns a content's per-chunk SHA-256 list into a signed byte string and checks such a string on
 * the way back, and hashes streams chunk by chunk. The stored form is a magic line, the content
 * digest, the chunk size and the length as little-endian u64, every chunk digest, then an
 * HMAC-SHA-256 over all those bytes with the store's key. Decoding refuses a list whose magic,
 * total size, content digest, chunk size bounds or signature disagree. Sha256 wraps one OpenSSL
 * context that restarts after each finish, which lets ChunkHasher close one digest for each full
 * chunk and one for a short tail.
 */
#include "chunk_list.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

namespace workspace {

namespace {

constexpr std::string_view magic = "files-workspace chunks 1\n";
// decode_chunk_list refuses chunk sizes outside 64 KiB to 1 GiB; the lower bound also keeps the
// chunk count from dividing by zero.
constexpr std::uint64_t smallest_chunk = std::uint64_t(64) << 10;
constexpr std::uint64_t largest_chunk = std::uint64_t(1) << 30;

// Writes the value least significant byte first; get_u64 reads the same order.
void put_u64(std::string& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(char((value >> (8 * i)) & 0xff));
}

std::uint64_t get_u64(std::string_view bytes, std::size_t at)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t(std::uint8_t(bytes[at + std::size_t(i)])) << (8 * i);
    return value;
}

void put_digest(std::string& out, Digest const& d) { out.append(reinterpret_cast<char const*>(d.data()), d.size()); }

Digest get_digest(std::string_view bytes, std::size_t at)
{
    Digest d {};
    std::memcpy(d.data(), bytes.data() + at, d.size());
    return d;
}

Digest signature(std::string_view bytes, ChunkListKey const& key)
{
    Digest d {};
    unsigned int size = 0;
    // Writes the 32-byte tag straight into a Digest; the reported size is not used.
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(),
        d.data(), &size);
    return d;
}

}

std::string encode_chunk_list(ChunkList const& list, ChunkListKey const& key)
{
    std::string out(magic);
    put_digest(out, list.content);
    put_u64(out, list.chunk_size);
    put_u64(out, list.length);
    for (auto const& chunk : list.chunks)
        put_digest(out, chunk);
    // The signature covers every byte before it, magic included.
    put_digest(out, signature(out, key));
    return out;
}

std::optional<ChunkList> decode_chunk_list(std::string_view bytes, Digest const& content, ChunkListKey const& key)
{
    // The magic, a 32-byte content digest and two u64 fields. A valid list is at least this plus
    // the 32-byte signature.
    std::size_t const header = magic.size() + 32 + 16;
    if (bytes.size() < header + 32 || bytes.substr(0, magic.size()) != magic)
        return std::nullopt;
    ChunkList list;
    list.content = get_digest(bytes, magic.size());
    list.chunk_size = get_u64(bytes, magic.size() + 32);
    list.length = get_u64(bytes, magic.size() + 40);
    if (list.content != content || list.chunk_size < smallest_chunk || list.chunk_size > largest_chunk)
        return std::nullopt;
    // Rounds up. A length of 10 MiB with 4 MiB chunks gives 3 chunks; length 0 gives none,
    // matching ChunkHasher's empty result for empty content.
    std::uint64_t const count = (list.length + list.chunk_size - 1) / list.chunk_size;
    // The size must match exactly. With 3 chunks that is the header, plus 96 bytes of digests,
    // plus 32 bytes of signature.
    if (bytes.size() != header + 32 * count + 32)
        return std::nullopt;
    // Compares the trailing 32 bytes with an HMAC recomputed over everything before them, in
    // constant time.
    if (CRYPTO_memcmp(bytes.data() + bytes.size() - 32, signature(bytes.substr(0, bytes.size() - 32), key).data(), 32) != 0)
        return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i)
        list.chunks.push_back(get_digest(bytes, header + 32 * std::size_t(i)));
    return list;
}

// Only a failed allocation stops a digest from starting; its answer then matches nothing, so the
// content it checks is refused rather than taken.
Sha256::Sha256() : m_state(EVP_MD_CTX_new()) { EVP_DigestInit_ex(m_state, EVP_sha256(), nullptr); }

Sha256::~Sha256() { EVP_MD_CTX_free(m_state); }

void Sha256::update(void const* data, std::size_t size) { EVP_DigestUpdate(m_state, data, size); }

Digest Sha256::finish()
{
    Digest d {};
    unsigned int size = 0;
    EVP_DigestFinal_ex(m_state, d.data(), &size);
    // Restarts the context, so the same object hashes the next chunk without being rebuilt.
    EVP_DigestInit_ex(m_state, EVP_sha256(), nullptr);
    return d;
}

void ChunkHasher::update(char const* data, std::size_t size)
{
    while (size > 0) {
        // Takes no more than the room left in the current chunk. Example: 4 MiB chunks, 3 MiB
        // already in, 2 MiB passed: 1 MiB closes the chunk and the loop puts the other 1 MiB into
        // the next one.
        std::size_t const take = std::size_t(std::min<std::uint64_t>(size, m_chunk_size - m_in_chunk));
        m_state.update(data, take);
        m_in_chunk += take;
        data += take;
        size -= take;
        if (m_in_chunk == m_chunk_size) {
            m_done.push_back(m_state.finish());
            m_in_chunk = 0;
        }
    }
}

std::vector<Digest> ChunkHasher::finish()
{
    // Closes the short last chunk. An exact multiple of the chunk size adds nothing here.
    if (m_in_chunk > 0)
        m_done.push_back(m_state.finish());
    m_in_chunk = 0;
    return std::move(m_done);
}

}
