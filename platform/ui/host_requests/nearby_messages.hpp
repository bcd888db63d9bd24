// What an application asks the collaboration runtime about nearby devices and transfers, what it
// answers, and the JSON lines that carry both over the runtime's socket.
#pragma once

#include "platform/ui/result.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::ui::nearby {

using Id16 = std::array<std::uint8_t, 16>;

struct SnapshotRequest {
    bool operator==(SnapshotRequest const&) const = default;
};
struct SendRequest {
    Id16 device {};
    std::string path; // bytes; need not be UTF-8
    bool operator==(SendRequest const&) const = default;
};
struct DecideRequest {
    Id16 transfer {};
    std::optional<Id16> destination; // none declines
    bool remember = false;
    bool operator==(DecideRequest const&) const = default;
};
struct CancelRequest {
    Id16 transfer {};
    bool operator==(CancelRequest const&) const = default;
};
struct RetryRequest {
    Id16 transfer {};
    bool operator==(RetryRequest const&) const = default;
};
using Request = std::variant<SnapshotRequest, SendRequest, DecideRequest, CancelRequest, RetryRequest>;

struct Device {
    std::string label;
    Id16 id {};
    bool certified = false;
    bool operator==(Device const&) const = default;
};
struct Destination {
    std::string name;
    Id16 id {};
    bool remembered = false;
    bool operator==(Destination const&) const = default;
};
struct Transfer {
    std::string name;
    std::string device;
    Id16 id {};
    std::uint64_t transferred = 0;
    std::uint64_t total = 0;
    bool awaiting_decision = false;
    std::uint8_t state = 0;
    bool operator==(Transfer const&) const = default;
};

struct TransportFailure {
    std::string error;
    bool operator==(TransportFailure const&) const = default;
};
struct Snapshot {
    std::vector<Device> devices;
    std::vector<Destination> destinations;
    std::vector<Transfer> transfers;
    bool operator==(Snapshot const&) const = default;
};
struct Queued {
    bool operator==(Queued const&) const = default;
};
struct Ok {
    bool operator==(Ok const&) const = default;
};
struct Failed {
    std::string error;
    bool operator==(Failed const&) const = default;
};
using Response = std::variant<TransportFailure, Snapshot, Queued, Ok, Failed>;

// One request as the application hands it to the toolkit.
struct Outgoing {
    std::uint64_t id = 0;
    Request request;
};

// One line (without its line end) each way. The runtime never sends a transport failure.
[[nodiscard]] std::string encode_request_line(std::string const& app_id, std::uint64_t id, Request const& request);
[[nodiscard]] Result<std::pair<std::uint64_t, Response>> decode_response_line(std::string_view line);
// The runtime's side.
struct IncomingRequest {
    std::string app_id;
    std::uint64_t id = 0;
    Request request;
};
[[nodiscard]] Result<IncomingRequest> decode_request_line(std::string_view line);
[[nodiscard]] std::string encode_response_line(std::uint64_t id, Response const& response);

}
