// Published resources and their actions as plain data, shared by widgets, the action framework and automation.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// Whether an action can run now; when not, a stable reason code for programs and a message for people.
struct Availability {
    bool available = true;
    std::string code;
    std::string message;

    static Availability yes() { return {}; }
    static Availability no(std::string code, std::string message) { return { false, std::move(code), std::move(message) }; }
    bool operator==(Availability const&) const = default;
};

enum class InputKind { Text, Integer };

// One named input an action takes from the invocation's arguments, such as the text "value".
struct ActionInput {
    std::string name = "value";
    InputKind kind = InputKind::Text;
    std::string label;
    std::optional<nlohmann::json> default_value;
};

// How an action runs: at once, answering in the invocation, or later, answering through a completion.
enum class Execution { Immediate, Deferred };

struct ActionSpec {
    std::string id;
    std::string label;
    std::string address;
    int kind = 0;
    nlohmann::json payload;
    Availability availability;
    std::vector<ActionInput> inputs;
    bool destructive = false;
    Execution execution = Execution::Immediate;
    bool returns = false;

    ActionSpec& with_contract(std::vector<ActionInput> contract)
    {
        inputs = std::move(contract);
        return *this;
    }
    ActionSpec& with_availability(Availability a)
    {
        availability = std::move(a);
        return *this;
    }
    ActionSpec& as_destructive()
    {
        destructive = true;
        return *this;
    }
    // Declares a deferred run with a result (the invocation answers pending, the completion carries it).
    ActionSpec& with_execution(Execution e, bool has_result)
    {
        execution = e;
        returns = has_result;
        return *this;
    }
};

struct Resource {
    std::string kind;
    std::string id;
    std::string label;
    // A line that says more than the label, and the name of the glyph that stands for it; both
    // optional (left out of the JSON form when empty).
    std::string description;
    std::string glyph;
    std::vector<ActionSpec> actions;
    std::vector<Resource> children;

    Resource& with_action(ActionSpec action)
    {
        actions.push_back(std::move(action));
        return *this;
    }
    Resource& with_child(Resource child)
    {
        children.push_back(std::move(child));
        return *this;
    }
    ActionSpec const* action(std::string_view action_id) const
    {
        for (auto const& a : actions)
            if (a.id == action_id)
                return &a;
        return nullptr;
    }
};

// The first resource with this id in a tree, depth first in published order.
inline Resource const* find_resource(std::span<Resource const> tree, std::string_view id)
{
    for (auto const& r : tree) {
        if (r.id == id)
            return &r;
        if (auto const* found = find_resource(r.children, id))
            return found;
    }
    return nullptr;
}

inline nlohmann::ordered_json to_json(ActionSpec const& a)
{
    nlohmann::ordered_json out {
        { "id", a.id }, { "label", a.label }, { "address", a.address }, { "kind", a.kind },
        { "payload", nlohmann::ordered_json(a.payload) },
    };
    if (a.availability.available)
        out["availability"] = { { "available", true } };
    else
        out["availability"] = { { "available", false }, { "code", a.availability.code }, { "message", a.availability.message } };
    auto inputs = nlohmann::ordered_json::array();
    for (auto const& in : a.inputs) {
        nlohmann::ordered_json i { { "name", in.name }, { "type", in.kind == InputKind::Text ? "text" : "integer" },
            { "label", in.label } };
        i["default"] = in.default_value ? nlohmann::ordered_json(*in.default_value) : nlohmann::ordered_json(nullptr);
        inputs.push_back(std::move(i));
    }
    out["inputs"] = std::move(inputs);
    out["destructive"] = a.destructive;
    out["execution"] = a.execution == Execution::Immediate ? "immediate" : "deferred";
    out["returns"] = a.returns;
    return out;
}

inline nlohmann::ordered_json to_json(Resource const& r)
{
    nlohmann::ordered_json out { { "kind", r.kind }, { "id", r.id }, { "label", r.label } };
    if (!r.description.empty())
        out["description"] = r.description;
    if (!r.glyph.empty())
        out["glyph"] = r.glyph;
    auto actions = nlohmann::ordered_json::array();
    for (auto const& a : r.actions)
        actions.push_back(to_json(a));
    out["actions"] = std::move(actions);
    auto children = nlohmann::ordered_json::array();
    for (auto const& c : r.children)
        children.push_back(to_json(c));
    out["children"] = std::move(children);
    return out;
}

}
