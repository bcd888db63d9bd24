// Explorer commands: what keys, menus and views hand to the controller, which applies them in order.
// Interactions carry what a view saw (a click, a press, a drag); `Run` names a row of the command
// table by its id, so a view never decides what a command does.
#pragma once

#include "platform/ui/event.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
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
// The toolbar's menus; `anchor` is where the menu opens (the pressed button's bottom-left corner).
struct ShowSortMenu {
    platform::ui::Point anchor;
};
struct ShowViewMenu {
    platform::ui::Point anchor;
};
struct ShowFavouriteMenu {
    std::filesystem::path path;
};
struct MoveFavourite {
    std::size_t from = 0;
    std::size_t to = 0;
};
// A remote account of the sidebar was activated: list its files.
struct BrowseRemote {
    std::string account_id;
};
// One command of the table, by its id ("back", "new-folder", "sort-name", …). `path` is the
// folder, favourite or template it acts on when that is not the current location or selection.
struct Run {
    std::string id;
    std::optional<std::filesystem::path> path;
    bool operator==(Run const&) const = default;
};

// A choice in the Nearby Send menus: the device to send to, or the destination an offer is
// accepted into (`id` is the device or the transfer).
struct NearbyChoice {
    enum class Kind { SendToDevice, Accept };
    Kind kind = Kind::SendToDevice;
    std::array<std::uint8_t, 16> id {};
    std::array<std::uint8_t, 16> destination {};
    bool remember = false;
    bool operator==(NearbyChoice const&) const = default;
};

// Version history of the primary entry: open it, at a version when one is named.
struct OpenHistory {
    std::optional<std::string> version_id;
    bool operator==(OpenHistory const&) const = default;
};
// Resolves an open conflict of the primary entry, keeping `version` by the chosen strategy.
enum class ConflictStrategy { KeepCurrent, UseOther, KeepBoth, Merge };
struct ResolveConflict {
    ConflictStrategy strategy = ConflictStrategy::KeepCurrent;
    std::array<std::uint8_t, 16> conflict {};
    std::array<std::uint8_t, 16> version {};
    bool operator==(ResolveConflict const&) const = default;
};
// Opens the merge review of a conflict for its incoming `version`.
struct OpenMergeReview {
    std::array<std::uint8_t, 16> conflict {};
    std::array<std::uint8_t, 16> version {};
    bool operator==(OpenMergeReview const&) const = default;
};

using ExplorerCommand = std::variant<ClickItem, FocusItem, ClickEmpty, SortByColumn, OpenPlace, OpenTypedLocation,
    PressItem, BeginDrag, OpenContextMenu, ShowSortMenu, ShowViewMenu, ShowFavouriteMenu, MoveFavourite, Run,
    BrowseRemote, NearbyChoice, OpenHistory, ResolveConflict, OpenMergeReview>;

// Views push, the controller takes them all after each event, in order.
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
