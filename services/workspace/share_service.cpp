/*
 * Answers share-service requests. The body's version is checked first, then the request is
 * decoded, and each kind goes to its own function, which validates it, checks that the record is a
 * file and acts through ShareGrants. Every refusal is encoded as a ShareRefused body, so each path
 * returns a response to send.
 */
#include "share_service.hpp"

#include "share_link.hpp"

#include <spdlog/spdlog.h>
#include <sodium.h>

#include <algorithm>

namespace workspace {

namespace wire = file_explorer::wire;
using wire::ShareRefusal;

namespace {

wire::Bytes refused(ShareRefusal code) { return wire::encode_share_response(wire::ShareRefused { code }); }

// Only LimitReached and NotFound get their own answers; every other refusal, a failed save
// included, is Internal. A grant id that revoke cannot find is answered as RecordNotFound.
ShareRefusal refusal_of(GrantRefusal r)
{
    return r == GrantRefusal::LimitReached ? ShareRefusal::LimitReached
        : r == GrantRefusal::NotFound      ? ShareRefusal::RecordNotFound
                                           : ShareRefusal::Internal;
}

// Only files are shared; an unknown record and a folder are told apart.
std::optional<ShareRefusal> check_record(Id const& record, ShareContext const& context)
{
    auto kind = context.record_kind(record);
    if (!kind)
        return ShareRefusal::RecordNotFound;
    if (*kind != Kind::File)
        return ShareRefusal::InvalidRequest;
    return std::nullopt;
}

// The request's own fields are checked before the record is looked up. The devices are sorted on a
// copy so that adjacent_find spots repeats: {b, a, b} sorts to {a, b, b} and is refused. An absent
// expiry is accepted, but one at or before now is refused.
wire::Bytes person_grant(wire::CreatePersonGrant const& request, ShareContext const& context)
{
    auto const now = context.now_ms();
    auto devices = request.devices;
    std::sort(devices.begin(), devices.end());
    bool const repeated = std::adjacent_find(devices.begin(), devices.end()) != devices.end();
    if (devices.empty() || devices.size() > max_grant_devices || repeated || (request.expires_at_ms && *request.expires_at_ms <= now))
        return refused(ShareRefusal::InvalidRequest);
    if (auto bad = check_record(request.record_id, context))
        return refused(*bad);
    Grant g;
    g.id = random_id();
    g.record = request.record_id;
    g.person = request.person;
    g.devices = std::move(devices);
    g.permission = std::uint8_t(request.permission);
    g.expires_at_ms = request.expires_at_ms;
    g.created_ms = now;
    if (auto added = context.grants.add(g, now); !added)
        return refused(refusal_of(added.error()));
    spdlog::info("share: granted {} to a person's {} devices", format_uuid(g.record), g.devices.size());
    // Nothing delivers grants to other devices yet, so every delivery stays pending.
    return wire::encode_share_response(wire::GrantCreated { g.id, g.record, random_id(), g.person, request.permission,
        g.expires_at_ms, context.granted_by, wire::Delivery::Pending });
}

wire::Bytes link(wire::CreateLink const& request, ShareContext const& context)
{
    auto const now = context.now_ms();
    // A missing max_redemptions reads as 0 and is refused, so every link has a bound from 1 to
    // max_link_redemptions. The expiry is required and must lie after now.
    auto const uses = request.max_redemptions.value_or(0);
    if (request.expires_at_ms <= now || uses < 1 || uses > max_link_redemptions)
        return refused(ShareRefusal::InvalidRequest);
    if (auto bad = check_record(request.record_id, context))
        return refused(*bad);
    // The plain secret exists only in the returned link text; the grant keeps its SHA-256, which
    // redeem compares against.
    ShareLinkParts parts { random_id(), {} };
    randombytes_buf(parts.secret.data(), parts.secret.size());
    Grant g;
    g.id = parts.grant;
    g.record = request.record_id;
    g.link = true;
    g.permission = std::uint8_t(request.permission);
    g.expires_at_ms = request.expires_at_ms;
    g.max_redemptions = uses;
    g.secret_hash = sha256(std::string_view(reinterpret_cast<char const*>(parts.secret.data()), parts.secret.size()));
    g.created_ms = now;
    if (auto added = context.grants.add(g, now); !added)
        return refused(refusal_of(added.error()));
    spdlog::info("share: link {} for {} ({} uses)", format_uuid(g.id), format_uuid(g.record), uses);
    return wire::encode_share_response(wire::LinkCreated { format_share_link(parts) });
}

wire::Bytes revoke(wire::Revoke const& request, ShareContext const& context)
{
    auto revoked = context.grants.revoke(request.grant_id, context.now_ms());
    if (!revoked)
        return refused(refusal_of(revoked.error()));
    spdlog::info("share: revoke {}: {}", format_uuid(request.grant_id), *revoked ? "revoked" : "was not active");
    return wire::encode_share_response(wire::RevokeResult { request.grant_id, *revoked });
}

}

wire::Bytes answer_share_request(std::span<std::uint8_t const> body, ShareContext const& context)
{
    // The version decides how the rest reads, so it is looked at first.
    wire::Reader version_reader(body);
    // When the version field reads and differs, the answer is UnsupportedVersion even if the rest
    // would not decode. A body too short to hold the version is left to the full decode.
    auto const version = version_reader.u16();
    if (version_reader.ok() && version != wire::share_protocol_version)
        return refused(ShareRefusal::UnsupportedVersion);
    auto envelope = wire::decode_share_request(body);
    if (!envelope)
        return refused(ShareRefusal::InvalidRequest);
    return std::visit(
        [&](auto const& request) -> wire::Bytes {
            using T = std::decay_t<decltype(request)>;
            // Any alternative other than the two creations goes to revoke.
            if constexpr (std::is_same_v<T, wire::CreatePersonGrant>)
                return person_grant(request, context);
            else if constexpr (std::is_same_v<T, wire::CreateLink>)
                return link(request, context);
            else
                return revoke(request, context);
        },
        envelope->request);
}

}
