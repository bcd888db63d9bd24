// Device certificates: the fields a person's root key signs, their canonical bytes, signing and checking.
#pragma once

#include "platform/ui/result.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::services::identity {

using Key32 = std::array<std::uint8_t, 32>;
using Signature64 = std::array<std::uint8_t, 64>;
// A libsodium Ed25519 secret key: the 32-byte seed followed by the public key.
using SecretKey64 = std::array<std::uint8_t, 64>;

struct DeviceCapabilities {
    bool can_own_workspaces = false;
    bool can_admit_devices = false;
    bool can_act_as_host = false;
    bool can_read_all_workspaces = false;
    bool operator==(DeviceCapabilities const&) const = default;
};

struct DeviceCert {
    Key32 user_public_key {};
    Key32 device_public_key {};
    std::string device_label;
    DeviceCapabilities capabilities;
    std::uint64_t issued_at_ns = 0;
    std::optional<std::uint64_t> expires_at_ns;
    Signature64 signature {};
    bool operator==(DeviceCert const&) const = default;
};

// Everything but the signature, in the fixed layout docs/identity.md describes.
[[nodiscard]] std::vector<std::uint8_t> canonical_certificate_bytes(DeviceCert const& cert);

// Whether `key` is the canonical encoding of an Ed25519 point that can serve as a public key.
[[nodiscard]] bool is_valid_public_key(Key32 const& key);

// Whether the signature is the user key's Ed25519 signature over the canonical bytes.
[[nodiscard]] bool signature_verifies(DeviceCert const& cert);

// Fills in the signature with `root_secret`, whose public half must be the certificate's user key.
[[nodiscard]] Result<void> sign_certificate(DeviceCert& cert, SecretKey64 const& root_secret);

struct KeyPair {
    Key32 public_key {};
    SecretKey64 secret_key {};
};
// A fresh key pair, or one derived from a 32-byte seed (tests and demonstrations use fixed seeds).
[[nodiscard]] KeyPair generate_key_pair();
[[nodiscard]] KeyPair key_pair_from_seed(std::span<std::uint8_t const, 32> seed);

}
