/*
 * Builds keys as SHA-256 digests using libsodium's streaming API: a domain tag first, then
 * fixed-width little-endian integers and raw bytes. The same inputs therefore give the same key on
 * any host. The two kinds of key use different tags, so a path key can never equal a content key
 * built from the same bytes.
 */
#include "platform/services/thumbnails/thumbnail_key.hpp"
#include "platform/ui/hex.hpp"

#include <sodium.h>

#include <cassert>
#include <string_view>

namespace platform::services {

namespace {

// The static local runs sodium_init once across all threads; the assert is active only in debug
// builds.
void ensure_sodium()
{
    // sodium_init is thread-safe and idempotent; SHA-256 works without it, but the library asks for it.
    [[maybe_unused]] static int const initialised = sodium_init();
    assert(initialised >= 0);
}

// Shifts the unsigned form, so signed values are written in two's complement: a modification time
// of -1 becomes eight 0xFF bytes. A uint16_t 0x0102 is written as 02 01.
template <class T>
void update_le(crypto_hash_sha256_state& state, T value)
{
    std::uint8_t bytes[sizeof(T)];
    auto u = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<std::uint8_t>(u >> (8 * i));
    crypto_hash_sha256_update(&state, bytes, sizeof bytes);
}

void update_text(crypto_hash_sha256_state& state, std::string_view text)
{
    crypto_hash_sha256_update(&state, reinterpret_cast<unsigned char const*>(text.data()), text.size());
}

}

ThumbnailKey ThumbnailKey::of_path_meta(std::filesystem::path const& path, std::int64_t modified_ms,
    std::uint64_t size, std::uint32_t thumbnail_size)
{
    ensure_sodium();
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    // The tag keeps the two kinds of key apart; the length keeps path bytes from running into the numbers.
    update_text(state, "thumbnail-key/path-meta/1");
    // On POSIX the native form is the raw byte string, so keys follow the exact bytes of the path,
    // with no encoding conversion.
    std::string const& raw = path.native();
    update_le(state, static_cast<std::uint64_t>(raw.size()));
    update_text(state, raw);
    update_le(state, modified_ms);
    update_le(state, size);
    update_le(state, thumbnail_size);
    Digest digest;
    crypto_hash_sha256_final(&state, digest.data());
    return ThumbnailKey(digest);
}

ThumbnailKey ThumbnailKey::of_content_hash(std::span<std::uint8_t const, 32> content_hash, std::uint32_t thumbnail_size)
{
    ensure_sodium();
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    update_text(state, "thumbnail-key/content/1");
    // The content hash always has 32 bytes, so no length prefix is needed here.
    crypto_hash_sha256_update(&state, content_hash.data(), content_hash.size());
    update_le(state, thumbnail_size);
    Digest digest;
    crypto_hash_sha256_final(&state, digest.data());
    return ThumbnailKey(digest);
}

std::string ThumbnailKey::hex() const
{
    return platform::to_hex(m_digest);
}

}
