// The explorer's context menus as plain lists: the entry menu of the content area (read from the
// command table), its template submenu and the menu of a favourite. The controller opens them with
// the toolkit menu and runs the command of the chosen entry.
#pragma once

#include "command/explorer_command.hpp"
#include "favorites/place.hpp"
#include "files_app/explorer_resources.hpp"
#include "model/file_entry.hpp"
#include "platform/ui/widgets/context_menu.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::files_app {

struct MenuEntry {
    bool separator = false;
    // A catalog message id, or the text itself when label_is_text is set (template names).
    std::string label;
    // None: an inert line that is shown but runs nothing.
    std::optional<command::ExplorerCommand> command;
    // "New File": choosing it keeps the menu open and opens the template submenu beside it, built
    // from the templates that exist at that moment.
    bool opens_template_submenu = false;
    bool label_is_text = false;
    // Arguments of the label's message, and a text appended after it (" · " and a device).
    std::vector<std::pair<std::string, std::string>> label_args;
    std::string label_suffix;
};

struct MenuContext {
    std::filesystem::path location;
    unsigned menu = 1;                         // the MenuSet of the location (plain, Trash, archive)
    std::span<model::FileEntry const> entries; // the shown entries
    std::span<std::size_t const> selected;     // indices into entries; those out of range are ignored
    std::optional<std::size_t> primary;
    bool clipboard_has_items = false;
    bool has_templates = false;
    bool show_hidden = false;
    std::span<favorites::PlaceRecord const> favourites;
    // Recognises archive files among the entries (by name, unless the caller knows better).
    std::function<bool(model::FileEntry const&)> is_archive_file;

    // What the command rows ask of it; selected indices past the entries do not count.
    std::size_t selection_size() const;
    std::optional<std::size_t> first_selected() const;
    std::optional<std::size_t> valid_primary() const;
    bool selects_archive() const;
    // The selected folder when exactly one entry is selected and it is a folder.
    std::optional<std::filesystem::path> single_selected_folder() const;
    // The location is a favourite that is not one of the fixed places.
    bool location_is_removable_favourite() const;
};

std::vector<MenuEntry> build_entry_menu(MenuContext const& ctx);
// One item per template, labelled with its name, each creating a new file from it here.
std::vector<MenuEntry> build_template_menu(std::span<TemplateItem const> templates);
// Open, and remove unless a fixed favourite has this path.
std::vector<MenuEntry> build_favourite_menu(std::filesystem::path const& path,
    std::span<favorites::PlaceRecord const> favourites);

// The toolkit's items: labels localised, entries with a command get the id menu_item_id(index),
// inert lines none (choosing them only closes the menu).
std::vector<platform::ui::MenuItem> to_menu_items(std::span<MenuEntry const> entries);
std::string menu_item_id(std::size_t index);
// The entry index an activation id names, if it is one of ours.
std::optional<std::size_t> menu_index_of(std::string_view item_id);

}
