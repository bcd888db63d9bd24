// The share service's requests and responses, encoded and decoded both ways (Files sends requests
// and reads responses; the stand-in service does the opposite).
#pragma once

#include "wire/wire_codec.hpp"

#include <variant>

namespace file_explorer::wire {

// The explicit underlying values fix View at 0 and Edit at 1, so the numbering cannot shift if
// members are reordered.
enum class Permission : std::uint8_t { View = 0, Edit = 1 };
enum class Delivery : std::uint8_t { Pending = 0, Delivered = 1 };
// These have no explicit values, so reordering the enumerators changes each one's underlying
// number; Internal is the default code of ShareRefused.
enum class ShareRefusal : std::uint8_t { UnsupportedVersion, InvalidRequest, RecordNotFound, LimitReached, FrameTooLarge, Internal };

// Both encoders take this as their default version, and ShareRequestEnvelope starts with it until
// a decoded body says otherwise.
constexpr std::uint16_t share_protocol_version = 2;

struct CreatePersonGrant {
    Uuid record_id {};
    Key32 person {};
    std::vector<Key32> devices;
    Permission permission = Permission::View;
    // Optional here, while CreateLink's expiry is a plain value that defaults to 0.
    std::optional<std::uint64_t> expires_at_ms;
    // Defaulted equality compares every field, so two grants differ if their device lists hold the
    // same keys in a different order.
    bool operator==(CreatePersonGrant const&) const = default;
};
struct CreateLink {
    Uuid record_id {};
    Permission permission = Permission::View;
    std::uint64_t expires_at_ms = 0;
    // Left empty when the link names no redemption limit.
    std::optional<std::uint32_t> max_redemptions;
    bool operator==(CreateLink const&) const = default;
};
struct Revoke {
    Uuid grant_id {};
    bool operator==(Revoke const&) const = default;
};
using ShareRequest = std::variant<CreatePersonGrant, CreateLink, Revoke>;

struct GrantCreated {
    Uuid grant_id {};
    Uuid record_id {};
    Uuid delivery_id {};
    Key32 recipient {};
    Permission permission = Permission::View;
    std::optional<std::uint64_t> expires_at_ms;
    Key32 granted_by {};
    Delivery delivery = Delivery::Pending;
    bool operator==(GrantCreated const&) const = default;
};
struct LinkCreated {
    std::string link;
    bool operator==(LinkCreated const&) const = default;
};
struct RevokeResult {
    Uuid grant_id {};
    bool revoked = false;
    bool operator==(RevokeResult const&) const = default;
};
struct ShareRefused {
    ShareRefusal code = ShareRefusal::Internal;
    bool operator==(ShareRefused const&) const = default;
};
using ShareResponse = std::variant<GrantCreated, LinkCreated, RevokeResult, ShareRefused>;

// The version argument lets a caller encode for a version other than share_protocol_version.
[[nodiscard]] Bytes encode_share_request(ShareRequest const& request, std::uint16_t version = share_protocol_version);
// Failures come back as a platform::Result error, not as a partly filled response.
[[nodiscard]] platform::Result<ShareResponse> decode_share_response(std::span<std::uint8_t const> body);

// The service's side.
struct ShareRequestEnvelope {
    std::uint16_t protocol_version = share_protocol_version;
    ShareRequest request;
};
// The envelope carries the version the sender wrote along with the request, so the service can
// answer UnsupportedVersion.
[[nodiscard]] platform::Result<ShareRequestEnvelope> decode_share_request(std::span<std::uint8_t const> body);
[[nodiscard]] Bytes encode_share_response(ShareResponse const& response, std::uint16_t version = share_protocol_version);

// "UnsupportedVersion", "InvalidRequest", …
[[nodiscard]] std::string_view refusal_name(ShareRefusal code);

}
