// The received-file service's requests and responses, encoded and decoded both ways.
#pragma once

#include "wire/wire_codec.hpp"

#include <utility>
#include <variant>

namespace file_explorer::wire {

// The encoders write this version first by default. decode_received_request reports the version a
// client sent, while decode_received_response ignores it.
constexpr std::uint16_t received_protocol_version = 1;

// The enum order is both the wire code and the index into refusal_name's table. A new value must
// go at the same place in both, and the decoder's count of eight must grow with it.
enum class ReceivedRefusal : std::uint8_t {
    UnsupportedVersion,
    InvalidRequest,
    InvalidLink,
    Collision,
    NotFound,
    LimitReached,
    FrameTooLarge,
    Internal
};

// Sent as request tag 0.
struct AdmitLink {
    std::string link;
    bool operator==(AdmitLink const&) const = default;
};
// Requests 1 and 2 carry two UUIDs each; Files never sends them, the service may still be asked.
struct ReceivedPair {
    // The kind is written as the request tag itself, so only 1 or 2 decode back as a pair.
    std::size_t kind = 1; // 1 or 2
    Uuid first {};
    Uuid second {};
    bool operator==(ReceivedPair const&) const = default;
};
using ReceivedRequest = std::variant<AdmitLink, ReceivedPair>;

struct LocalMount {
    std::string path;
    bool ready = false;
    bool operator==(LocalMount const&) const = default;
};
// The field order here is the order that put_record and get_record use on the wire.
struct AdmissionRecord {
    Uuid share_id {};
    Uuid record_id {};
    std::uint8_t mode = 0; // alternative of two
    std::optional<std::uint64_t> expires_at_ms;
    std::optional<std::pair<std::uint8_t, std::uint64_t>> limit; // alternative of six, then a count
    std::optional<LocalMount> local_mount;
    bool operator==(AdmissionRecord const&) const = default;
};
struct Admitted {
    bool fresh = false;
    AdmissionRecord record;
    bool operator==(Admitted const&) const = default;
};
struct AdmissionOnly {
    AdmissionRecord record;
    bool operator==(AdmissionOnly const&) const = default;
};
// This is third in ReceivedResponse, so its tag is 2; the variant's order is the wire tag.
struct ReceivedRefused {
    ReceivedRefusal code = ReceivedRefusal::Internal;
    bool operator==(ReceivedRefused const&) const = default;
};
using ReceivedResponse = std::variant<Admitted, AdmissionOnly, ReceivedRefused>;

[[nodiscard]] Bytes encode_received_request(ReceivedRequest const& request, std::uint16_t version = received_protocol_version);
[[nodiscard]] platform::Result<ReceivedResponse> decode_received_response(std::span<std::uint8_t const> body);

// The service's side.
struct ReceivedRequestEnvelope {
    // Starts at the current version and is overwritten by the decoded one.
    std::uint16_t protocol_version = received_protocol_version;
    ReceivedRequest request;
};
[[nodiscard]] platform::Result<ReceivedRequestEnvelope> decode_received_request(std::span<std::uint8_t const> body);
[[nodiscard]] Bytes encode_received_response(ReceivedResponse const& response, std::uint16_t version = received_protocol_version);

// "UnsupportedVersion", "InvalidRequest", "InvalidLink", …
[[nodiscard]] std::string_view refusal_name(ReceivedRefusal code);

}
