// Answers one request of the received-file service: admitting a share link counts a redemption and
// puts a read-only copy of the shared file into the mount's "Received" folder.
#pragma once

#include "share_grants.hpp"

#include "wire/received_messages.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <span>

namespace workspace {

inline constexpr char const* received_folder = "Received";

struct ReceivedContext {
    ShareGrants& grants;
    // Copies the record's file into the received folder; the copy's absolute path.
    std::function<std::expected<std::string, file_explorer::wire::ReceivedRefusal>(Id const& record)> materialise;
    std::function<std::uint64_t()> now_ms;
};

[[nodiscard]] file_explorer::wire::Bytes answer_received_request(std::span<std::uint8_t const> body, ReceivedContext const& context);

// The copy of `source` (a file of the mount) in the mount's received folder, read-only, under the
// file's name or its first free numbered variant ("report 2.txt").
[[nodiscard]] std::expected<std::string, file_explorer::wire::ReceivedRefusal> materialise_received(
    std::filesystem::path const& mount, std::filesystem::path const& source);

}
