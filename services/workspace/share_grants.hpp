// The share grants of every record: kept in memory, written through to the catalog, and projected
// as the JSON the file manager reads, with their states computed from the time and the redemptions.
#pragma once

#include "catalog.hpp"
#include "grant.hpp"

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace workspace {

// A projection lists at most this many grants, so a record holds at most this many active ones.
inline constexpr std::size_t max_projected_grants = 32;
inline constexpr std::size_t share_projection_bound = 16384;

enum class GrantRefusal { LimitReached, NotFound, Revoked, Expired, Exhausted, WrongSecret, Internal };

class ShareGrants {
public:
    [[nodiscard]] static Result<std::unique_ptr<ShareGrants>> load(Catalog& catalog);

    // Adds a new grant; LimitReached while its record already has the most active grants.
    [[nodiscard]] std::expected<void, GrantRefusal> add(Grant const& grant, std::uint64_t now_ms);
    // True when the grant was active and is revoked now, false when it was no longer active.
    [[nodiscard]] std::expected<bool, GrantRefusal> revoke(Id const& id, std::uint64_t now_ms);
    // Counts one redemption of an active link whose secret matches; answers the grant as it is now.
    [[nodiscard]] std::expected<Grant, GrantRefusal> redeem(Id const& id, Digest const& secret_hash, std::uint64_t now_ms);
    // Takes back a redemption whose file could not be made after all.
    void unredeem(Id const& id);

    [[nodiscard]] bool has_grants(Id const& record) const;
    [[nodiscard]] std::optional<std::string> projection(Id const& record, std::uint64_t now_ms) const;

private:
    explicit ShareGrants(Catalog& catalog) : m_catalog(catalog) { }
    Grant* find(Id const& id);
    [[nodiscard]] bool store(Grant const& changed, Grant const& before);

    Catalog& m_catalog;
    mutable std::mutex m_mutex;
    std::vector<Grant> m_grants; // in the order they were made
};

}
