/*
 * Checks an invocation against its action. The operation type must be known and equal to the
 * action's own, then the payload must match the published payload's JSON type, element by element
 * for arrays.
 */
#include "platform/actions/operation_type.hpp"

#include "platform/ui/invocation.hpp"

namespace platform::actions {

namespace {

// Integers and unsigned integers are one shape; so are all numbers when the published one is a float.
bool same_type(nlohmann::json const& a, nlohmann::json const& b)
{
    // Example: a published 1.5 accepts 2 or 2.5; a published 3 accepts 4 and an unsigned 4, but
    // not 4.5.
    if (a.is_number() && b.is_number())
        return a.is_number_float() || (b.is_number_integer() == a.is_number_integer());
    return a.type() == b.type();
}

}

bool is_known_operation_type(int kind)
{
    return kind == platform::ui::OperationEffect || kind == platform::ui::OperationNavigation;
}

std::expected<void, TypeMismatch> enforce_operation_type(ActionSpec const& action, int kind, nlohmann::json const& payload)
{
    // This is checked first, so an unknown kind is reported as unknown even when it also differs
    // from the action's kind.
    if (!is_known_operation_type(kind))
        return std::unexpected(TypeMismatch { TypeMismatch::Kind::UnknownOperation,
            "unknown operation type " + std::to_string(kind) });
    if (kind != action.kind)
        return std::unexpected(TypeMismatch { TypeMismatch::Kind::OperationMismatch,
            "action \"" + action.id + "\" is of operation type " + std::to_string(action.kind) + ", not "
                + std::to_string(kind) });
    auto const& published = action.payload;
    bool ok = same_type(published, payload);
    // Only the top level of an array is compared: ["a", [1]] accepts ["b", ["x", "y"]], because
    // inner arrays only need the same JSON type.
    if (ok && published.is_array()) {
        ok = published.size() == payload.size();
        for (std::size_t i = 0; ok && i < published.size(); ++i)
            ok = same_type(published[i], payload[i]);
    }
    if (!ok)
        return std::unexpected(TypeMismatch { TypeMismatch::Kind::PayloadShape,
            "payload for action \"" + action.id + "\" does not have the published shape " + published.dump() });
    return {};
}

}
