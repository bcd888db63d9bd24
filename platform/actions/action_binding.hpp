// Bindings from controls and keys to published actions, so a press runs the same path as automation.
#pragma once

#include "platform/actions/action_address.hpp"
#include "platform/ui/event.hpp"
#include "platform/ui/resource.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::actions {

// The address that carries a control id (JSON text) to the root widget.
inline constexpr std::string_view control_invoke_address = "zarn.ui.control.invoke";
// Keyboard actions are published under ids with this prefix.
inline constexpr std::string_view key_action_prefix = "zarn.key-action:";

struct ActionBinding {
    std::string control;     // the control id or key-action id that triggers it
    ActionAddress target;    // which action of which resource
    std::string address;     // the action's invocation address, kind and payload, ready to send
    int kind = 0;
    nlohmann::json payload;

    // A button press bound to a unit action: one that takes no input and is available now.
    // Nothing when the resource has no such action.
    static std::optional<ActionBinding> unit_for(std::string control, platform::ui::Resource const& resource,
        std::string_view action_id);
};

// A key chord and the action id it runs on the first resource that offers it.
struct KeyChord {
    std::string key;
    platform::ui::Modifiers mods = platform::ui::ModNone;
    std::string action_id;
};

// The bindings of the chords whose action some resource in the tree offers as a unit action,
// each under the control id key_action_prefix + action id; chords without one are left out.
std::vector<ActionBinding> semantic_action_bindings(std::span<platform::ui::Resource const> tree,
    std::span<KeyChord const> chords);

}
