// Who makes the versions: the person's Ed25519 root key and this device's key, from an identity file or
// derived, and the trusted-identity directory entry that lets Files show the person's name.
#pragma once

#include "ids.hpp"
#include "result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace workspace {

struct Actor {
    Digest person {};
    Digest device {};
};

struct IdentityFile {
    Digest person_seed {};
    Digest device_seed {};
    std::string display_name;
    std::string device_label;
};

inline constexpr std::size_t identity_file_bound = 4096;

// Reads the file, or creates it (mode 0600, fresh seeds) when it does not exist.
[[nodiscard]] Result<IdentityFile> load_or_create_identity(std::filesystem::path const& file, std::string_view display_name,
    std::string_view device_label);
Actor actor_of(IdentityFile const& identity);
// The public key of the Ed25519 pair made from `seed`.
Digest public_key(Digest const& seed);
// Keys of a device known only by its name (the ctl requests that act for another device, and this
// device when no identity file is given): seeds are SHA-256 of a fixed text and the name.
Digest derived_device_key(std::string_view device);
Actor derived_actor(std::string_view device);
// A version 2 trusted-identity directory with this person and a certificate of this device, signed
// by the person's root key.
[[nodiscard]] Result<std::string> trusted_directory(IdentityFile const& identity, std::uint64_t issued_at_ns);

}
