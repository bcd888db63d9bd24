// What the controller asks of the window it serves: sheets, menus, the location editor and the
// focus of the rows. The root widget implements it; tests can stand in for it.
#pragma once

#include "files_app/detail_sheet.hpp"
#include "files_app/explorer_menus.hpp"

#include <vector>

namespace file_explorer::files_app {

class ExplorerUi {
public:
    virtual ~ExplorerUi() = default;
    // The one modal sheet; opening one replaces any other.
    virtual void open_sheet(DetailSheet sheet) = 0;
    // Drops the open sheet, if any, and the sheet shown now (none when closed).
    virtual void close_sheet() { }
    virtual DetailSheet const* shown_sheet() const { return nullptr; }
    // An entry or template menu at the pointer.
    virtual void open_menu(std::vector<MenuEntry> entries) = 0;
    // A menu that follows up an earlier one (a device or destination to choose), where the last
    // context menu opened.
    virtual void open_follow_up_menu(std::vector<MenuEntry> entries) { open_menu(std::move(entries)); }
    // The path bar turns into a text field holding the location.
    virtual void edit_location() = 0;
    // A rename ended: keyboard focus goes back to the rows.
    virtual void rename_closed() = 0;
    // A location was loaded: the rows scroll back to the top.
    virtual void location_loaded() = 0;
    // The primary entry was chosen from elsewhere (a revealed record): its row scrolls into view.
    virtual void show_primary() { }
};

}
