// Checks that a payload built at invocation time agrees with the action it is sent to.
#pragma once

#include "platform/ui/resource.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

namespace platform::actions {

using platform::ui::ActionInput;
using platform::ui::ActionSpec;
using platform::ui::Availability;
using platform::ui::Resource;

// Why a payload was refused; callers decide on the kind, people read the message.
struct TypeMismatch {
    enum class Kind { UnknownOperation, OperationMismatch, PayloadShape };
    Kind kind;
    std::string message;
};

// The operation types the framework knows: 1 effect, 2 navigation.
bool is_known_operation_type(int kind);

// Accepts when `kind` is a known operation type equal to the action's own, and `payload` has the
// shape of the published one: the same JSON type, and for arrays the same length and element
// types. A payload built by the caller can so never smuggle another command's shape.
[[nodiscard]] std::expected<void, TypeMismatch> enforce_operation_type(ActionSpec const& action, int kind,
    nlohmann::json const& payload);

}
