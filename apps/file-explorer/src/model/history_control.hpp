// The history-control request that asks the workspace service to resolve a version conflict or
// restore a version, written to the file's `user.zarn.history-control` attribute.
#pragma once

#include "model/control_requests.hpp"
#include "model/projections.hpp"

#include <expected>
#include <optional>
#include <string>
#include <variant>

namespace file_explorer::model {

namespace control_attr {
inline constexpr char const* history = "user.zarn.history-control";
}

inline constexpr std::size_t history_control_bound = 1024;

struct ResolveConflictRequest {
    Uuid conflict_id {};
    ConflictStrategy strategy = ConflictStrategy::KeepCurrent;
    Uuid version_id {};
};
struct RestoreVersionRequest {
    Uuid version_id {};
};
using HistoryControlRequest = std::variant<ResolveConflictRequest, RestoreVersionRequest>;

// A failure as a catalog message id and its `error` argument (empty when the message has none).
struct HistoryControlError {
    std::string message_id;
    std::string error;
};

std::string_view strategy_text(ConflictStrategy strategy);
// The JSON written, keys in their fixed order.
std::optional<std::string> encode_history_control(HistoryControlRequest const& request);
[[nodiscard]] std::expected<void, HistoryControlError> write_history_control(RawPath const& path,
    HistoryControlRequest const& request, AttributeWriter const& writer = {});

}
