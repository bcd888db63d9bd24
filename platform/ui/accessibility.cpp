#include "platform/ui/accessibility.hpp"

#include <nlohmann/json.hpp>

namespace platform::ui {

char const* role_name(Role role)
{
    switch (role) {
    case Role::Window: return "window";
    case Role::Group: return "group";
    case Role::Pane: return "pane";
    case Role::Toolbar: return "toolbar";
    case Role::Button: return "button";
    case Role::Label: return "label";
    case Role::List: return "list";
    case Role::ListItem: return "list_item";
    case Role::Grid: return "grid";
    case Role::GridCell: return "grid_cell";
    case Role::ProgressIndicator: return "progress_indicator";
    case Role::Status: return "status";
    case Role::Dialog: return "dialog";
    case Role::Menu: return "menu";
    case Role::MenuItem: return "menu_item";
    case Role::TextInput: return "text_input";
    case Role::Navigation: return "navigation";
    case Role::Image: return "image";
    case Role::ScrollArea: return "scroll_area";
    case Role::Alert: return "alert";
    }
    return "group";
}

nlohmann::json to_json(AccessibilityNode const& node)
{
    nlohmann::json j = nlohmann::json::object();
    j["role"] = role_name(node.role);
    if (!node.id.empty())
        j["id"] = node.id;
    j["label"] = node.label;
    if (!node.description.empty())
        j["description"] = node.description;
    if (!node.value.empty())
        j["value"] = node.value;
    j["bounds"] = { node.bounds.left, node.bounds.top, node.bounds.right, node.bounds.bottom };
    j["focused"] = node.focused;
    if (node.selected)
        j["selected"] = true;
    if (node.disabled)
        j["disabled"] = true;
    if (node.set_size > 0) {
        j["position"] = node.position;
        j["set_size"] = node.set_size;
    }
    if (!node.actions.empty())
        j["actions"] = node.actions;
    auto children = nlohmann::json::array();
    for (auto const& child : node.children)
        children.push_back(to_json(child));
    j["children"] = std::move(children);
    return j;
}

}
