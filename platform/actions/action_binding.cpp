/*
 * Builds key bindings that target published unit actions. For each chord, a depth-first search
 * finds the resource that offers the action, then unit_for builds the binding from that action.
 */
#include "platform/actions/action_binding.hpp"

namespace platform::actions {

namespace {

platform::ui::Resource const* offering(std::span<platform::ui::Resource const> tree, std::string_view action_id)
{
    // Preorder search: a resource is tried before its children, and its whole subtree is tried
    // before the next sibling, so earlier siblings win.
    for (auto const& r : tree) {
        if (auto const* a = r.action(action_id); a && a->inputs.empty() && a->availability.available)
            return &r;
        if (auto const* found = offering(r.children, action_id))
            return found;
    }
    return nullptr;
}

}

std::optional<ActionBinding> ActionBinding::unit_for(std::string control, platform::ui::Resource const& resource,
    std::string_view action_id)
{
    auto const* action = resource.action(action_id);
    if (!action || !action->inputs.empty() || !action->availability.available)
        return std::nullopt;
    return ActionBinding { std::move(control), ActionAddress { resource.id, action->id }, action->address, action->kind,
        action->payload };
}

std::vector<ActionBinding> semantic_action_bindings(std::span<platform::ui::Resource const> tree,
    std::span<KeyChord const> chords)
{
    std::vector<ActionBinding> out;
    for (auto const& chord : chords) {
        // Output follows chord order. Two chords naming one action give two bindings with the same
        // control id, such as "zarn.key-action:copy".
        if (auto const* r = offering(tree, chord.action_id)) {
            if (auto b = ActionBinding::unit_for(std::string(key_action_prefix) + chord.action_id, *r, chord.action_id))
                out.push_back(std::move(*b));
        }
    }
    return out;
}

}
