// The sharing entries of the entry menu: share with the people of the identity directory, the
// one-time link and the link choices, and revoking the active grants of a shared file.
#pragma once

#include "files_app/explorer_menus.hpp"

#include <cstddef>
#include <vector>

namespace file_explorer::files_app {

// A menu offers at most this many people, each with nine entries.
inline constexpr std::size_t share_menu_people = 16;

// "Share with …" and the person composer entries for the first people with a device.
std::vector<MenuEntry> share_people_entries(MenuContext const& ctx);
// The link composer entries: View then Edit, a day, a week or a month, one use or ten.
std::vector<MenuEntry> share_link_entries(MenuContext const& ctx);
// One entry per active grant of the primary entry whose id is a UUID.
std::vector<MenuEntry> revoke_entries(MenuContext const& ctx);

// The primary entry can be shared from here: a file with a record id in a workspace that
// publishes its share service.
bool can_share(MenuContext const& ctx);

}
