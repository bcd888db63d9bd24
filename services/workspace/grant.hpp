// One share grant as the catalog keeps it: a person's devices, or a bearer link, on one record.
#pragma once

#include "ids.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace workspace {

struct Grant {
    Id id {};
    Id record {};
    bool link = false;
    Digest person {};             // people only
    std::vector<Digest> devices;  // people only: the device keys, sorted, no duplicates
    std::uint8_t permission = 0;  // 0 View, 1 Edit
    std::optional<std::uint64_t> expires_at_ms;
    std::optional<std::uint32_t> max_redemptions;
    std::uint32_t redemptions = 0;
    bool revoked = false;
    Digest secret_hash {};        // links: SHA-256 of the secret the link text carries
    std::uint64_t created_ms = 0;
};

enum class GrantStatus { Active, Expired, Revoked, Exhausted };

// Computed when asked, so a grant expires or runs out without anything rewriting it.
inline bool grant_expired(Grant const& g, std::uint64_t now_ms) { return g.expires_at_ms && *g.expires_at_ms <= now_ms; }
inline bool grant_exhausted(Grant const& g) { return g.max_redemptions && g.redemptions >= *g.max_redemptions; }
inline GrantStatus grant_status(Grant const& g, std::uint64_t now_ms)
{
    if (g.revoked)
        return GrantStatus::Revoked;
    if (grant_exhausted(g))
        return GrantStatus::Exhausted;
    if (grant_expired(g, now_ms))
        return GrantStatus::Expired;
    return GrantStatus::Active;
}

}
