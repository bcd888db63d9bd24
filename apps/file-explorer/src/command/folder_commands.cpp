/*
 * A fixed table of folder commands: navigation, the hidden-file toggle, view mode, sort key and
 * order, zoom and the shortcuts sheet. Each row pairs an id, a label, a payload, an operation kind
 * and a handler that calls one FileExplorerWidget method. folder_commands exposes the table in its
 * order, and find_folder_command picks a row by payload so the caller can run row.run on the
 * widget. The table is static, so the span and the row pointers stay valid for the life of the
 * program.
 */
#include "command/folder_commands.hpp"

#include "files_app/file_explorer_widget.hpp"
#include "platform/ui/invocation.hpp"

namespace file_explorer::command {

using files_app::FileExplorerWidget;
using model::SortDirection;
using model::SortKey;
using platform::ui::OperationNavigation;

namespace {

// Captureless lambdas convert to plain function pointers, which lets the table be constexpr. Every
// row uses OperationNavigation. The payload is not always the id: "toggle-hidden" has payload
// "hidden" and "keyboard-shortcuts" has "shortcuts".
constexpr FolderCommand table[] = {
    { "up", "Parent folder", "up", OperationNavigation, [](FileExplorerWidget& w) { w.up(); } },
    { "back", "Back", "back", OperationNavigation, [](FileExplorerWidget& w) { w.back(); } },
    { "forward", "Forward", "forward", OperationNavigation, [](FileExplorerWidget& w) { w.forward(); } },
    { "toggle-hidden", "Toggle hidden files", "hidden", OperationNavigation, [](FileExplorerWidget& w) { w.toggle_hidden(); } },
    { "list", "Use list view", "list", OperationNavigation, [](FileExplorerWidget& w) { w.set_view_mode(files_app::ViewMode::List); } },
    { "grid", "Use grid view", "grid", OperationNavigation, [](FileExplorerWidget& w) { w.set_view_mode(files_app::ViewMode::Grid); } },
    { "sort-name", "Sort by name", "sort-name", OperationNavigation, [](FileExplorerWidget& w) { w.set_sort_key(SortKey::Name); } },
    { "sort-size", "Sort by size", "sort-size", OperationNavigation, [](FileExplorerWidget& w) { w.set_sort_key(SortKey::Size); } },
    { "sort-type", "Sort by type", "sort-type", OperationNavigation, [](FileExplorerWidget& w) { w.set_sort_key(SortKey::Type); } },
    { "sort-modified", "Sort by modified date", "sort-modified", OperationNavigation, [](FileExplorerWidget& w) { w.set_sort_key(SortKey::Modified); } },
    { "sort-ascending", "Sort ascending", "sort-ascending", OperationNavigation, [](FileExplorerWidget& w) { w.set_sort_order(SortDirection::Ascending); } },
    { "sort-descending", "Sort descending", "sort-descending", OperationNavigation, [](FileExplorerWidget& w) { w.set_sort_order(SortDirection::Descending); } },
    { "zoom-in", "Increase item size", "zoom-in", OperationNavigation, [](FileExplorerWidget& w) { w.zoom_in(); } },
    { "zoom-out", "Decrease item size", "zoom-out", OperationNavigation, [](FileExplorerWidget& w) { w.zoom_out(); } },
    { "keyboard-shortcuts", "Keyboard shortcuts", "shortcuts", OperationNavigation, [](FileExplorerWidget& w) { w.show_shortcuts(); } },
};

}

std::span<FolderCommand const> folder_commands() { return table; }

// Linear scan in table order, and the first matching payload wins. Lookup is by payload, so
// find_folder_command("toggle-hidden") returns nullptr, while "hidden" finds that row.
FolderCommand const* find_folder_command(std::string_view payload)
{
    for (auto const& row : table) {
        if (row.payload == payload)
            return &row;
    }
    return nullptr;
}

}
