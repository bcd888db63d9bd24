// Explorer commands: what the views report back to the root widget, which applies them in order.
#pragma once

#include "model/folder_listing.hpp"
#include "platform/ui/event.hpp"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <variant>

namespace file_explorer::command {

struct ClickItem {
    std::size_t index = 0;
    bool toggle = false;
    bool range = false;
};
struct FocusItem {
    std::size_t index = 0;
    bool extend = false;
};
// A primary press on empty space in the content.
struct ClickEmpty { };
// Column codes: 1 name, 2 size, 3 modified.
struct SortByColumn {
    int column = 0;
};
struct OpenPlace {
    std::filesystem::path path;
};
struct OpenTypedLocation {
    std::filesystem::path path;
};
// A primary press on an entry without Shift, Ctrl or Super: a drag may start from here.
struct PressItem {
    std::filesystem::path path;
    platform::ui::Point position;
    bool is_folder = false;
};
// The pointer left the press position of a pressed entry by more than the drag distance.
struct BeginDrag {
    std::filesystem::path path;
    platform::ui::Point press_position;
    bool is_folder = false;
};
// A secondary press, on an entry (its index) or on empty space.
struct OpenContextMenu {
    std::optional<std::size_t> index;
};

// Navigation.
struct GoUp { };
struct GoBack { };
struct GoForward { };
struct Refresh { };
// Presentation.
struct SetViewMode {
    bool grid = false;
};
struct SetSortKey {
    model::SortKey key = model::SortKey::Name;
};
struct SetSortOrder {
    model::SortDirection order = model::SortDirection::Ascending;
};
struct FlipSortOrder { };
struct ZoomIn { };
struct ZoomOut { };
struct ToggleHidden { };
// Selection and opening.
struct SelectAll { };
struct OpenPrimary { };
// Menus and sheets; `anchor` is where the menu opens (the pressed button's bottom-left corner).
struct ShowSortMenu {
    platform::ui::Point anchor;
};
struct ShowViewMenu {
    platform::ui::Point anchor;
};
struct ShowTemplateMenu { };
struct ShowFavouriteMenu {
    std::filesystem::path path;
};
struct ShowShortcuts { };
struct ShowProperties { };
// Naming.
struct NewFolder { };
struct NewFileFromTemplate {
    std::filesystem::path template_path;
};
struct BeginRename { };
struct CommitRename { };
struct CancelRename { };
// Clipboard.
struct Copy { };
struct Cut { };
struct Paste { };
// Trash.
struct MoveToTrash { };
struct UndoMoveToTrash { };
struct Restore { };
struct DeletePermanently { };
struct ConfirmEmptyTrash { };
struct EmptyTrashNow { };
// Archives.
struct ExtractSelected { };
struct ExtractBrowsedArchive { };
struct Compress { };
// Favourites.
struct AddFavourite {
    std::filesystem::path path;
};
struct RemoveFavourite {
    std::filesystem::path path;
};
struct MoveFavourite {
    std::size_t from = 0;
    std::size_t to = 0;
};
// Programs.
struct OpenTerminal { };
// Ctrl+L and the path bar's own request: edit the location as text.
struct EditLocation { };

using ExplorerCommand = std::variant<ClickItem, FocusItem, ClickEmpty, SortByColumn, OpenPlace, OpenTypedLocation,
    PressItem, BeginDrag, OpenContextMenu, GoUp, GoBack, GoForward, Refresh, SetViewMode, SetSortKey,
    SetSortOrder, FlipSortOrder, ZoomIn, ZoomOut, ToggleHidden, SelectAll, OpenPrimary, ShowSortMenu, ShowViewMenu,
    ShowTemplateMenu, ShowFavouriteMenu, ShowShortcuts, ShowProperties, NewFolder, NewFileFromTemplate, BeginRename,
    CommitRename, CancelRename, Copy, Cut, Paste, MoveToTrash, UndoMoveToTrash, Restore, DeletePermanently,
    ConfirmEmptyTrash, EmptyTrashNow, ExtractSelected, ExtractBrowsedArchive, Compress, AddFavourite,
    RemoveFavourite, MoveFavourite, OpenTerminal, EditLocation>;

// Views push, the root widget takes them all after each event, in order.
class CommandQueue {
public:
    void push(ExplorerCommand command) { m_queue.push_back(std::move(command)); }
    std::optional<ExplorerCommand> take()
    {
        if (m_queue.empty())
            return std::nullopt;
        auto c = std::move(m_queue.front());
        m_queue.pop_front();
        return c;
    }
    bool empty() const { return m_queue.empty(); }
    void clear() { m_queue.clear(); }

private:
    std::deque<ExplorerCommand> m_queue;
};

}
