// The sidebar's group of remote file accounts: what one row shows, how it is drawn and what it tells
// assistive tools. Activating a row lists the account's files.
#pragma once

#include "platform/ui/accessibility.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/theme.hpp"

#include <cairo.h>

#include <string>
#include <string_view>

namespace file_explorer::views {

// The group's title, in the remote files' own English.
inline constexpr std::string_view remote_group_title = "Remote file accounts";

struct RemotePlace {
    std::string account_id;
    std::string resource_id; // "files.remote-account:…", also the row's accessibility id
    std::string label;       // the account's name
    std::string description; // host, provider and status label joined by " · ", for assistive tools
    std::string caption;     // the line under the name: status label first, then the host
    bool needs_user = false; // the status asks the user to act (offline, sign-in, attention)
    bool operator==(RemotePlace const&) const = default;
};

struct RemoteRowLook {
    bool hovered = false;
    bool focused = false;
};

// Glyph, name and, below it, the caption, inside `band` (the row's full band).
void draw_remote_row(cairo_t* cr, platform::ui::Theme const& theme, RemotePlace const& place,
    platform::ui::Rect band, RemoteRowLook look);

platform::ui::AccessibilityNode remote_place_node(RemotePlace const& place, platform::ui::Rect bounds);

}
