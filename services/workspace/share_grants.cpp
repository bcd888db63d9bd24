/*
 * Keeps every record's share grants in a vector, in creation order, guarded by one mutex, and
 * writes each change through to the catalog. add, revoke, redeem and unredeem change a grant and
 * save it, and they restore the old value in memory when the save fails. Statuses are never
 * stored; they are computed from the time and the redemption counts. projection renders one
 * record's grants as size-bounded JSON for the file manager.
 */
#include "share_grants.hpp"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>
#include <sodium.h>

#include <algorithm>

namespace workspace {

using Json = nlohmann::ordered_json;

namespace {

char const* status_text(GrantStatus status)
{
    switch (status) {
    case GrantStatus::Active: return "active";
    case GrantStatus::Expired: return "expired";
    case GrantStatus::Revoked: return "revoked";
    case GrantStatus::Exhausted: return "exhausted";
    }
    return "revoked";
}

// A link has no subject key, while a person's key is written as an array of byte values.
// Permission 1 reads as Edit and any other value as View, and expired, exhausted and status are
// computed for now_ms.
Json grant_json(Grant const& g, std::uint64_t now_ms)
{
    Json subject;
    if (g.link) {
        subject = { { "kind", "bearer_link" } };
    } else {
        Json key = Json::array();
        for (auto b : g.person)
            key.push_back(int(b));
        subject = { { "kind", "person" }, { "person", key } };
    }
    Json j;
    j["grant_id"] = format_uuid(g.id);
    j["subject"] = subject;
    j["permission"] = g.permission == 1 ? "Edit" : "View";
    j["expires_at_ms"] = g.expires_at_ms ? Json(*g.expires_at_ms) : Json(nullptr);
    j["revoked"] = g.revoked;
    j["expired"] = grant_expired(g, now_ms);
    j["used"] = g.redemptions > 0;
    j["exhausted"] = grant_exhausted(g);
    j["status"] = status_text(grant_status(g, now_ms));
    j["redemptions"] = g.redemptions;
    j["max_redemptions"] = g.max_redemptions ? Json(*g.max_redemptions) : Json(nullptr);
    return j;
}

}

// Loads the stored grants once; after that, memory changes only alongside a catalog save.
Result<std::unique_ptr<ShareGrants>> ShareGrants::load(Catalog& catalog)
{
    auto grants = catalog.load_grants();
    if (!grants)
        return std::unexpected(grants.error());
    std::unique_ptr<ShareGrants> out(new ShareGrants(catalog));
    out->m_grants = std::move(*grants);
    return out;
}

Grant* ShareGrants::find(Id const& id)
{
    auto it = std::find_if(m_grants.begin(), m_grants.end(), [&](Grant const& g) { return g.id == id; });
    return it == m_grants.end() ? nullptr : &*it;
}

// Called with the lock held after a grant was changed in place. When the catalog refuses, the
// grant in memory is put back to `before`, so memory and catalog still agree.
bool ShareGrants::store(Grant const& changed, Grant const& before)
{
    if (auto saved = m_catalog.save_grant(changed); !saved) {
        spdlog::error("share grant {}: {}", format_uuid(changed.id), saved.error());
        if (Grant* g = find(changed.id))
            *g = before;
        return false;
    }
    return true;
}

// Only active grants of the same record count, so expired, revoked or exhausted ones never block a
// new grant. The grant joins memory only after the catalog has saved it.
std::expected<void, GrantRefusal> ShareGrants::add(Grant const& grant, std::uint64_t now_ms)
{
    std::lock_guard lock(m_mutex);
    auto const active = std::count_if(m_grants.begin(), m_grants.end(), [&](Grant const& g) {
        return g.record == grant.record && grant_status(g, now_ms) == GrantStatus::Active;
    });
    if (std::size_t(active) >= max_projected_grants)
        return std::unexpected(GrantRefusal::LimitReached);
    if (auto saved = m_catalog.save_grant(grant); !saved) {
        spdlog::error("share grant {}: {}", format_uuid(grant.id), saved.error());
        return std::unexpected(GrantRefusal::Internal);
    }
    m_grants.push_back(grant);
    return {};
}

std::expected<bool, GrantRefusal> ShareGrants::revoke(Id const& id, std::uint64_t now_ms)
{
    std::lock_guard lock(m_mutex);
    Grant* g = find(id);
    if (!g)
        return std::unexpected(GrantRefusal::NotFound);
    if (grant_status(*g, now_ms) != GrantStatus::Active)
        return false;
    Grant const before = *g;
    g->revoked = true;
    if (!store(*g, before))
        return std::unexpected(GrantRefusal::Internal);
    return true;
}

std::expected<Grant, GrantRefusal> ShareGrants::redeem(Id const& id, Digest const& secret_hash, std::uint64_t now_ms)
{
    std::lock_guard lock(m_mutex);
    Grant* g = find(id);
    // A person grant answers NotFound just as an unknown id does.
    if (!g || !g->link)
        return std::unexpected(GrantRefusal::NotFound);
    // Compared in constant time: the link's secret is the only thing that guards the file.
    if (sodium_memcmp(g->secret_hash.data(), secret_hash.data(), secret_hash.size()) != 0)
        return std::unexpected(GrantRefusal::WrongSecret);
    // The status is checked only after the secret matched, so a wrong secret learns nothing of the
    // grant's state.
    switch (grant_status(*g, now_ms)) {
    case GrantStatus::Revoked: return std::unexpected(GrantRefusal::Revoked);
    case GrantStatus::Exhausted: return std::unexpected(GrantRefusal::Exhausted);
    case GrantStatus::Expired: return std::unexpected(GrantRefusal::Expired);
    case GrantStatus::Active: break;
    }
    Grant const before = *g;
    ++g->redemptions;
    if (!store(*g, before))
        return std::unexpected(GrantRefusal::Internal);
    return *g;
}

void ShareGrants::unredeem(Id const& id)
{
    std::lock_guard lock(m_mutex);
    Grant* g = find(id);
    // A count of zero is never taken below zero. A failed save is logged and rolled back by store,
    // and the caller is not told.
    if (!g || g->redemptions == 0)
        return;
    Grant const before = *g;
    --g->redemptions;
    (void)store(*g, before);
}

bool ShareGrants::has_grants(Id const& record) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_grants.begin(), m_grants.end(), [&](Grant const& g) { return g.record == record; });
}

std::optional<std::string> ShareGrants::projection(Id const& record, std::uint64_t now_ms) const
{
    std::lock_guard lock(m_mutex);
    // Active grants first, then the newest inactive ones, up to the bound; shown in the order made.
    std::vector<Grant const*> active, inactive;
    for (auto const& g : m_grants)
        if (g.record == record)
            (grant_status(g, now_ms) == GrantStatus::Active ? active : inactive).push_back(&g);
    if (active.empty() && inactive.empty())
        return std::nullopt;
    if (active.size() > max_projected_grants)
        active.resize(max_projected_grants);
    // Example: 3 active and 40 inactive grants keep 3 plus the newest 29 inactive. Each pass whose
    // text exceeds share_projection_bound drops the oldest inactive grant still kept. Active
    // grants are never dropped, so the text can exceed the bound once keep_inactive reaches 0.
    std::size_t keep_inactive = std::min(inactive.size(), max_projected_grants - active.size());
    for (;;) {
        std::vector<Grant const*> shown(active);
        shown.insert(shown.end(), inactive.end() - std::ptrdiff_t(keep_inactive), inactive.end());
        // Every pointer points into m_grants, so ordering by address restores the order in which
        // the grants were made.
        std::sort(shown.begin(), shown.end(), std::less<Grant const*>());
        Json grants = Json::array();
        for (auto const* g : shown)
            grants.push_back(grant_json(*g, now_ms));
        Json j;
        j["schema_version"] = 1;
        j["record_id"] = format_uuid(record);
        j["observed_at_ms"] = now_ms;
        j["grants"] = grants;
        std::string text = j.dump();
        if (text.size() <= share_projection_bound || keep_inactive == 0)
            return text;
        --keep_inactive;
    }
}

}
