// Accessibility nodes: what assistive tools and the end-to-end tests read of every widget.
#pragma once

#include "platform/ui/geometry.hpp"

#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

enum class Role {
    Window, Group, Pane, Toolbar, Button, Label, List, ListItem, Grid, GridCell, ProgressIndicator,
    Status, Dialog, Menu, MenuItem, TextInput, Navigation, Image, ScrollArea, Alert, Heading,
};

char const* role_name(Role role);

struct AccessibilityNode {
    Role role = Role::Group;
    std::string id;
    std::string label;
    std::string description;
    std::string value;
    Rect bounds;
    bool focused = false;
    bool selected = false;
    bool disabled = false;
    // Position within the parent's set, 1-based, and the set's size (0 when not part of a set).
    uint32_t position = 0;
    uint32_t set_size = 0;
    std::vector<std::string> actions;
    std::vector<AccessibilityNode> children;
};

// Appends the node and everything below it as one JSON object, written straight into `out`.
void append_json(std::string& out, AccessibilityNode const& node);

}
