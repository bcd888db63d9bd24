/*
 * Fills the input slot of an action's published payload from its first declared input. input_value
 * picks the value and checks it, and derive_input places it into the payload.
 */
#include "platform/actions/derive_input.hpp"

namespace platform::actions {

using platform::ui::InputKind;

namespace {

platform::Result<nlohmann::json> input_value(platform::ui::ActionInput const& input, platform::ui::ActionArgs const& args)
{
    auto const& values = args.values();
    auto it = values.find(input.name);
    nlohmann::json value;
    // A null argument counts as absent, so the default is used when there is one.
    if (it != values.end() && !it->is_null())
        value = *it;
    else if (input.default_value)
        value = *input.default_value;
    else
        return platform::error("the argument \"" + input.name + "\" is missing");
    // Text inputs need a non-empty string; every other input kind needs an integer.
    if (input.kind == InputKind::Text) {
        if (!value.is_string())
            return platform::error("the argument \"" + input.name + "\" must be a text");
        if (value.get_ref<std::string const&>().empty())
            return platform::error("the argument \"" + input.name + "\" must not be empty");
    } else if (!value.is_number_integer()) {
        return platform::error("the argument \"" + input.name + "\" must be an integer");
    }
    return value;
}

}

platform::Result<nlohmann::json> derive_input(platform::ui::ActionSpec const& action, platform::ui::ActionArgs const& args)
{
    if (action.inputs.empty())
        return action.payload;
    // Only the first input is read; later inputs are ignored.
    auto value = input_value(action.inputs.front(), args);
    if (!value)
        return platform::error(value.error());
    auto payload = action.payload;
    if (payload.is_array()) {
        if (payload.empty())
            return platform::error("action \"" + action.id + "\" has no slot for its input");
        // Example: payload ["open", 0] with argument 5 becomes ["open", 5], and the earlier
        // elements stay as published.
        payload.back() = std::move(*value);
        return payload;
    }
    // An object has no place for the value, so it is refused. A string, number or null payload is
    // replaced whole.
    if (payload.is_object())
        return platform::error("action \"" + action.id + "\" has no slot for its input");
    return *value;
}

}
