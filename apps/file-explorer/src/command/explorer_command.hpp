// Explorer commands: what the views report back to the root widget, which applies them in order.
#pragma once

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
enum class FolderMove { Back, Forward, Up, Refresh };
struct MoveInFolders {
    FolderMove move = FolderMove::Refresh;
};
struct SetGridView {
    bool grid = false;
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

using ExplorerCommand = std::variant<ClickItem, FocusItem, ClickEmpty, SortByColumn, OpenPlace, OpenTypedLocation,
    MoveInFolders, SetGridView, PressItem, BeginDrag, OpenContextMenu>;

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

private:
    std::deque<ExplorerCommand> m_queue;
};

}
