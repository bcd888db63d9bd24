/*
 * Builds the byte string that a device certificate's signature covers, and signs or checks it with
 * libsodium's Ed25519. canonical_certificate_bytes lays out every field except the signature in a
 * fixed big-endian order behind a domain tag. sign_certificate and signature_verifies both work
 * over exactly those bytes, so any field changed after signing makes verification fail. Each
 * public function except canonical_certificate_bytes first calls ensure_sodium, which initializes
 * libsodium once per process.
 */
#include "platform/services/identity/device_certificate.hpp"

#include <sodium.h>

#include <cstdlib>
#include <string_view>

namespace platform::services::identity {

namespace {

// Separates these signatures from any other use of the same root key (its zero byte included).
constexpr std::string_view domain { "zarn-device-cert-v1\0", 20 };

void ensure_sodium()
{
    // The static is set once, on the first call from any thread; sodium_init returns 0 or 1 on
    // success and -1 on failure.
    static bool const ready = sodium_init() >= 0;
    if (!ready)
        std::abort(); // no usable randomness: nothing can be signed or checked safely
}

void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v)
{
    // Writes big-endian, so 0x0102 becomes 00 00 00 00 00 00 01 02.
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}

std::vector<std::uint8_t> canonical_certificate_bytes(DeviceCert const& cert)
{
    std::vector<std::uint8_t> out;
    // Reserves the largest size: the 20-byte tag, two 32-byte keys, a 4-byte label length, the
    // label, the capability byte, the issue time, the expiry flag and the expiry. A 6-byte label
    // with no expiry gives 20+64+4+6+1+8+1 = 104 bytes.
    out.reserve(domain.size() + 2 * 32 + 4 + cert.device_label.size() + 1 + 8 + 1 + 8);
    for (char c : domain)
        out.push_back(static_cast<std::uint8_t>(c));
    out.insert(out.end(), cert.user_public_key.begin(), cert.user_public_key.end());
    out.insert(out.end(), cert.device_public_key.begin(), cert.device_public_key.end());
    // The length prefix keeps the label's bytes from running into the fields that follow it.
    auto const length = static_cast<std::uint32_t>(cert.device_label.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(length >> shift));
    out.insert(out.end(), cert.device_label.begin(), cert.device_label.end());
    auto const& c = cert.capabilities;
    // One bit per capability (own 1, admit 2, host 4, read all 8), so a device that can own
    // workspaces and act as host gives 5.
    out.push_back(static_cast<std::uint8_t>((c.can_own_workspaces ? 1 : 0) | (c.can_admit_devices ? 2 : 0)
        | (c.can_act_as_host ? 4 : 0) | (c.can_read_all_workspaces ? 8 : 0)));
    put_u64(out, cert.issued_at_ns);
    // The flag byte keeps an absent expiry distinct from an expiry of zero, which writes 1 and
    // then eight zero bytes.
    out.push_back(cert.expires_at_ns ? 1 : 0);
    if (cert.expires_at_ns)
        put_u64(out, *cert.expires_at_ns);
    return out;
}

bool is_valid_public_key(Key32 const& key)
{
    ensure_sodium();
    return crypto_core_ed25519_is_valid_point(key.data()) == 1;
}

bool signature_verifies(DeviceCert const& cert)
{
    ensure_sodium();
    auto const message = canonical_certificate_bytes(cert);
    return crypto_sign_verify_detached(cert.signature.data(), message.data(), message.size(), cert.user_public_key.data())
        == 0;
}

Result<void> sign_certificate(DeviceCert& cert, SecretKey64 const& root_secret)
{
    ensure_sodium();
    Key32 public_half {};
    // Recomputes the public half from the secret key. Refusing a mismatch stops a certificate from
    // being signed by a key it does not name, which would never verify.
    crypto_sign_ed25519_sk_to_pk(public_half.data(), root_secret.data());
    if (public_half != cert.user_public_key)
        return error("the signing key is not the certificate's user key");
    auto const message = canonical_certificate_bytes(cert);
    crypto_sign_detached(cert.signature.data(), nullptr, message.data(), message.size(), root_secret.data());
    return {};
}

KeyPair generate_key_pair()
{
    ensure_sodium();
    KeyPair pair;
    crypto_sign_keypair(pair.public_key.data(), pair.secret_key.data());
    return pair;
}

KeyPair key_pair_from_seed(std::span<std::uint8_t const, 32> seed)
{
    ensure_sodium();
    KeyPair pair;
    crypto_sign_seed_keypair(pair.public_key.data(), pair.secret_key.data(), seed.data());
    return pair;
}

}
