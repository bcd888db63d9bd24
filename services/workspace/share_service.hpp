// Answers one request of the share service (person grants, links, revocations) as a response body.
#pragma once

#include "record.hpp"
#include "share_grants.hpp"

#include "wire/share_messages.hpp"

#include <functional>
#include <optional>
#include <span>

namespace workspace {

// Links may be redeemed at most this many times (and at least once).
inline constexpr std::uint32_t max_link_redemptions = 1000;
inline constexpr std::size_t max_grant_devices = 32;

struct ShareContext {
    ShareGrants& grants;
    // The kind of the record with this id, nothing for an unknown one.
    std::function<std::optional<Kind>(Id const&)> record_kind;
    Digest granted_by {};
    std::function<std::uint64_t()> now_ms;
};

[[nodiscard]] file_explorer::wire::Bytes answer_share_request(std::span<std::uint8_t const> body, ShareContext const& context);

}
