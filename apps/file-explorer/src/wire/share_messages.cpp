/*
 * Encodes and decodes the sharing service's requests and responses, for both the client and the
 * service side. Each message is a version, the variant index as its tag, then that alternative's
 * fields. Encoders pick the branch with std::visit through Overload, and decoders switch on the
 * tag. Each encoder and decoder pair must list the fields in the same order. Every decoder ends
 * with finish, whose error becomes the result.
 */
#include "wire/share_messages.hpp"

namespace file_explorer::wire {

namespace {

// Lets std::visit take one lambda per alternative.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

void put_permission(Writer& w, Permission p) { w.varint(static_cast<std::uint8_t>(p)); }
// A permission is written as its enum value and read back as one of two alternatives.
Permission get_permission(Reader& r) { return static_cast<Permission>(r.alternative(2)); }

// Checks present(), mirroring the encoder's w.optional, then reads the value through get and casts
// it to T.
template <class T>
std::optional<T> get_optional(Reader& r, auto get)
{
    if (!r.present())
        return std::nullopt;
    return static_cast<T>(get());
}

}

std::string_view refusal_name(ShareRefusal code)
{
    // The names follow the enum's order, since the code is the index.
    static constexpr std::string_view names[] = { "UnsupportedVersion", "InvalidRequest", "RecordNotFound", "LimitReached",
        "FrameTooLarge", "Internal" };
    return names[static_cast<std::size_t>(code)];
}

Bytes encode_share_request(ShareRequest const& request, std::uint16_t version)
{
    Writer w;
    w.varint(version);
    // Request tags are 0 for a person grant, 1 for a link and 2 for a revoke.
    w.varint(request.index());
    std::visit(Overload {
                   [&](CreatePersonGrant const& g) {
                       w.uuid(g.record_id);
                       w.key(g.person);
                       // Devices go as a count followed by that many keys.
                       w.varint(g.devices.size());
                       for (auto const& d : g.devices)
                           w.key(d);
                       put_permission(w, g.permission);
                       w.optional(g.expires_at_ms, [&](std::uint64_t v) { w.varint(v); });
                   },
                   [&](CreateLink const& l) {
                       w.uuid(l.record_id);
                       put_permission(w, l.permission);
                       // Unlike a grant's expiry, a link's expiry is always written.
                       w.varint(l.expires_at_ms);
                       w.optional(l.max_redemptions, [&](std::uint32_t v) { w.varint(v); });
                   },
                   [&](Revoke const& r) { w.uuid(r.grant_id); },
               },
        request);
    return w.take();
}

platform::Result<ShareRequestEnvelope> decode_share_request(std::span<std::uint8_t const> body)
{
    Reader r(body);
    ShareRequestEnvelope envelope;
    envelope.protocol_version = r.u16();
    switch (r.alternative(3)) {
    case 0: {
        CreatePersonGrant g;
        g.record_id = r.uuid();
        g.person = r.key();
        // The count is read with count(32), and the vector is sized from it before each key is
        // read.
        g.devices.resize(r.count(32));
        for (auto& d : g.devices)
            d = r.key();
        g.permission = get_permission(r);
        g.expires_at_ms = get_optional<std::uint64_t>(r, [&] { return r.varint(); });
        envelope.request = std::move(g);
        break;
    }
    case 1: {
        CreateLink l;
        l.record_id = r.uuid();
        l.permission = get_permission(r);
        l.expires_at_ms = r.varint();
        l.max_redemptions = get_optional<std::uint32_t>(r, [&] { return r.u32(); });
        envelope.request = l;
        break;
    }
    // Tag 2 falls to the default and decodes as a revoke.
    default: envelope.request = Revoke { r.uuid() }; break;
    }
    if (auto done = r.finish(); !done)
        return platform::error(done.error());
    return envelope;
}

Bytes encode_share_response(ShareResponse const& response, std::uint16_t version)
{
    Writer w;
    w.varint(version);
    // Response tags are 0 for a created grant, 1 for a link, 2 for a revoke result and 3 for a
    // refusal.
    w.varint(response.index());
    std::visit(Overload {
                   [&](GrantCreated const& g) {
                       w.uuid(g.grant_id);
                       w.uuid(g.record_id);
                       w.uuid(g.delivery_id);
                       w.key(g.recipient);
                       put_permission(w, g.permission);
                       w.optional(g.expires_at_ms, [&](std::uint64_t v) { w.varint(v); });
                       w.key(g.granted_by);
                       // Delivery is written as its enum value and read back as one of two
                       // alternatives.
                       w.varint(static_cast<std::uint8_t>(g.delivery));
                   },
                   [&](LinkCreated const& l) { w.text(l.link); },
                   [&](RevokeResult const& r) {
                       w.uuid(r.grant_id);
                       w.boolean(r.revoked);
                   },
                   [&](ShareRefused const& s) { w.varint(static_cast<std::uint8_t>(s.code)); },
               },
        response);
    return w.take();
}

platform::Result<ShareResponse> decode_share_response(std::span<std::uint8_t const> body)
{
    Reader r(body);
    (void)r.u16(); // the service's version is not checked
    ShareResponse response;
    switch (r.alternative(4)) {
    case 0: {
        GrantCreated g;
        g.grant_id = r.uuid();
        g.record_id = r.uuid();
        g.delivery_id = r.uuid();
        g.recipient = r.key();
        g.permission = get_permission(r);
        g.expires_at_ms = get_optional<std::uint64_t>(r, [&] { return r.varint(); });
        g.granted_by = r.key();
        g.delivery = static_cast<Delivery>(r.alternative(2));
        response = g;
        break;
    }
    case 1: response = LinkCreated { r.text() }; break;
    case 2: {
        RevokeResult v;
        v.grant_id = r.uuid();
        v.revoked = r.boolean();
        response = v;
        break;
    }
    // Tag 3 falls to the default and becomes a refusal whose code is read as one of six.
    default: response = ShareRefused { static_cast<ShareRefusal>(r.alternative(6)) }; break;
    }
    if (auto done = r.finish(); !done)
        return platform::error(done.error());
    return response;
}

}
