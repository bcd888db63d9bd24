/*
 * Turns the user's share options into a wire request, checking them before anything is sent, and
 * works out expiry times in milliseconds since the epoch.
 */
#include "sharing/share_options.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

namespace file_explorer::sharing {

std::uint64_t now_ms()
{
    auto const ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A clock set before the epoch gives a negative count, which is clamped to 0 instead of
    // wrapping to a huge unsigned time.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::optional<std::uint64_t> expires_at(Expiry expiry, std::uint64_t now)
{
    std::uint64_t duration = 0;
    switch (expiry) {
    case Expiry::Day: duration = 86'400'000; break;
    case Expiry::Week: duration = 604'800'000; break;
    case Expiry::Month: duration = 2'592'000'000; break;
    case Expiry::Never: return std::nullopt;
    }
    auto const max = std::numeric_limits<std::uint64_t>::max();
    // Saturates instead of wrapping: with now at max minus 1000 and Day, now exceeds max minus
    // 86,400,000, so max comes back.
    return now > max - duration ? max : now + duration;
}

std::expected<wire::ShareRequest, ShareFailure> request_for(ShareOptions const& options, wire::Uuid const& record_id,
    std::uint64_t now)
{
    auto const expiry = expires_at(options.expiry, now);
    if (options.link) {
        if (!options.recipients.empty())
            return std::unexpected(ShareFailure { "files-share-invalid-options" });
        // A link must expire, so Never is refused; its uses are 1 for OneUse or 2 to 1000 for
        // Bounded, and Unlimited is refused.
        if (!expiry)
            return std::unexpected(ShareFailure { "files-share-link-needs-expiry" });
        std::uint32_t uses = 0;
        if (options.use_limit.kind == UseLimitKind::OneUse)
            uses = 1;
        else if (options.use_limit.kind == UseLimitKind::Bounded && options.use_limit.count >= 2 && options.use_limit.count <= 1000)
            uses = options.use_limit.count;
        else
            return std::unexpected(ShareFailure { "files-share-invalid-uses" });
        return wire::CreateLink { record_id, options.permission, *expiry, uses };
    }
    auto recipients = options.recipients;
    std::sort(recipients.begin(), recipients.end());
    // Sorting and deduplicating first makes the 1 to 32 bound count distinct recipients, so [B, A,
    // B] becomes [A, B]; a person grant takes no use limit and may have no expiry.
    recipients.erase(std::unique(recipients.begin(), recipients.end()), recipients.end());
    if (options.use_limit.kind != UseLimitKind::Unlimited || recipients.empty() || recipients.size() > 32)
        return std::unexpected(ShareFailure { "files-share-invalid-options" });
    return wire::CreatePersonGrant { record_id, options.person, std::move(recipients), options.permission, expiry };
}

}
