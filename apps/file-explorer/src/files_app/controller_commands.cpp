// The controller applies explorer commands here, whichever way they came: interactions reported by
// the views, and rows of the command table run by keys, menus and the toolbar. Also selection,
// the clipboard, naming and the drag.
#include "files_app/explorer_controller.hpp"

#include "favorites/favorites.hpp"
#include "files_app/drag_log.hpp"
#include "fileops/archive/archive_browse.hpp"
#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "i18n/i18n.hpp"
#include "model/utf8.hpp"
#include "platform/ui/clipboard.hpp"

#include <algorithm>

namespace file_explorer::files_app {

using namespace platform::ui;
using std::filesystem::path;

// Selection indices beyond the current entries are skipped, so a selection left from a longer
// listing yields only paths still shown.
std::vector<path> ExplorerController::selected_paths() const
{
    std::vector<path> out;
    for (auto index : m_state.selection.selected())
        if (index < m_state.entries.size())
            out.emplace_back(m_state.entries[index].path);
    return out;
}

void ExplorerController::select_path(path const& target)
{
    // Both sides are normalised lexically, without touching the disk, so "a/./b" finds the entry
    // "a/b". When no entry matches, the selection stays as it was.
    auto const wanted = target.lexically_normal();
    for (std::size_t i = 0; i < m_state.entries.size(); ++i) {
        if (path(m_state.entries[i].path).lexically_normal() == wanted) {
            m_state.selection.select_only(i);
            return;
        }
    }
}

bool ExplorerController::apply(command::ExplorerCommand const& next, TimePoint now)
{
    using namespace command;
    // The result tells whether the views may show something new, and a true result also marks the
    // entries changed. An unknown Run id, a click past the listing, a column outside 1 to 3 and a
    // press all report false.
    bool changed = true;
    if (auto const* run = std::get_if<Run>(&next)) {
        if (auto const* row = find_command(run->id))
            run_command(*row, CommandCall { .path = run->path });
        else
            changed = false;
    } else if (auto const* click = std::get_if<ClickItem>(&next)) {
        click_item(*click, now);
        // click_item ignores an index past the listing, so such a click reports no change.
        changed = click->index < m_state.entries.size();
    } else if (std::holds_alternative<ClickEmpty>(next)) {
        m_state.selection.clear();
        m_state.click_memory.reset();
    } else if (auto const* focus = std::get_if<FocusItem>(&next)) {
        if (focus->index < m_state.entries.size())
            m_state.selection.move_to(focus->index, focus->extend);
    } else if (auto const* column = std::get_if<SortByColumn>(&next)) {
        sort_by_column(column->column);
        changed = column->column >= 1 && column->column <= 3;
    } else if (auto const* place = std::get_if<OpenPlace>(&next)) {
        navigate(place->path);
    } else if (auto const* typed = std::get_if<OpenTypedLocation>(&next)) {
        open_typed_location(typed->path);
    } else if (auto const* menu = std::get_if<OpenContextMenu>(&next)) {
        open_context_menu(menu->index);
    } else if (auto const* move = std::get_if<MoveFavourite>(&next)) {
        favorites::move_favourite(m_favourites, move->from, move->to);
        favourites_changed();
    } else if (auto const* remote = std::get_if<BrowseRemote>(&next)) {
        browse_remote(remote->account_id);
    } else if (auto const* press = std::get_if<PressItem>(&next)) {
        arm_drag(*press);
        // An armed press only records where a drag could start. Nothing visible changes until the
        // drag begins or the press is released.
        changed = false;
    } else if (auto const* nearby = std::get_if<NearbyChoice>(&next)) {
        choose_nearby(*nearby);
    } else if (apply_history_command(next)) {
        // Version history: opened, resolved or reviewed by controller_history.cpp.
    } else {
        // The toolbar's menus and a favourite's menu are the window's.
        changed = false;
    }
    if (changed)
        m_entries_changed = true;
    return changed;
}

void ExplorerController::click_item(command::ClickItem const& c, TimePoint now)
{
    // Toggle and range clicks only edit the selection and never open. A plain click on the row
    // remembered within multi_click_interval opens it. Any other plain click selects that row
    // alone and remembers it with its time.
    if (c.index >= m_state.entries.size())
        return;
    if (c.toggle || c.range) {
        m_state.selection.apply_click(c.index, c.toggle, c.range);
        return;
    }
    // A drag that starts from this press still carries the selection it collapses.
    m_state.drag_set.clear();
    // With two or more rows selected and this one among them, their paths are kept so that
    // begin_drag can carry them all, even after select_only below collapses the selection.
    if (m_state.selection.selected_count() >= 2 && m_state.selection.is_selected(c.index))
        m_state.drag_set = selected_paths();
    auto const& memory = m_state.click_memory;
    // Example: a second plain click on row 4 within the interval opens row 4. The memory is reset,
    // so a third click starts a new pair instead of opening again.
    if (memory && memory->first == c.index && now - memory->second < multi_click_interval) {
        m_state.click_memory.reset();
        open_entry(c.index);
        return;
    }
    m_state.selection.select_only(c.index);
    m_state.click_memory = { c.index, now };
}

void ExplorerController::sort_by_column(int column)
{
    // Columns 1, 2 and 3 map to name, size and modified. Clicking the column that already sorts
    // flips the order, while another column switches the key.
    static constexpr model::SortKey keys[] = { model::SortKey::Name, model::SortKey::Size, model::SortKey::Modified };
    if (column < 1 || column > 3)
        return;
    if (keys[column - 1] != m_state.sort_key)
        set_sort_key(keys[column - 1]);
    else
        flip_sort_order();
}

void ExplorerController::open_typed_location(path const& text)
{
    // "docs/../pics" is shown and remembered as the folder it names.
    auto typed = text.lexically_normal();
    // A trailing slash is dropped so that "pics/" and "pics" name the same folder. A lone "/"
    // stays, since it is the root.
    if (typed.native().size() > 1 && typed.native().ends_with('/'))
        typed = typed.parent_path();
    std::error_code ec;
    // A regular file that locate_archive does not find to be an archive is opened. Anything else
    // is navigated to: folders, archives, and missing paths, for which is_regular_file reports
    // false through ec.
    if (std::filesystem::is_regular_file(typed, ec) && !fileops::locate_archive(model::RawPath(typed)))
        open_path(typed);
    else
        navigate(typed);
}

void ExplorerController::open_context_menu(std::optional<std::size_t> index)
{
    // Right-clicking an unselected row selects it alone, while a row inside the selection keeps
    // the whole selection for the menu. A click off the rows clears the selection.
    if (index && *index < m_state.entries.size()) {
        if (!m_state.selection.is_selected(*index))
            m_state.selection.select_only(*index);
    } else {
        m_state.selection.clear();
    }
    // Resetting the click memory keeps the next click from counting as the second half of a double
    // click.
    m_state.click_memory.reset();
    m_ui.open_menu(entry_menu());
}

bool ExplorerController::clear_selection()
{
    // Returns whether anything was cleared. Only then are the entries marked changed.
    if (m_state.selection.is_empty())
        return false;
    m_state.selection.clear();
    m_state.click_memory.reset();
    m_entries_changed = true;
    return true;
}

void ExplorerController::move_cursor(std::size_t index, bool extend)
{
    if (m_state.entries.empty())
        return;
    // An index past the end is clamped to the last row: move_cursor(99, false) on 10 entries moves
    // to row 9.
    m_state.selection.move_to(std::min(index, m_state.entries.size() - 1), extend);
    m_entries_changed = true;
}

void ExplorerController::select_all() { m_state.selection.select_all(m_state.entries.size()); }

// ---- Clipboard ------------------------------------------------------------------------------

void ExplorerController::copy_selection(ClipboardMode mode)
{
    auto paths = selected_paths();
    if (paths.empty())
        return;
    // An empty selection returns early, leaving the earlier clipboard and its generation
    // untouched. Otherwise the paths replace the clipboard and the generation rises once per copy
    // or cut.
    auto const count = static_cast<int64_t>(paths.size());
    m_state.clipboard = { std::move(paths), mode };
    ++m_clipboard_generation;
    show_status(i18n::tr_args(mode == ClipboardMode::Copy ? "files-copied" : "files-cut", { { "count", count } }));
}

InvokeAnswer ExplorerController::copy_location()
{
    auto const paths = selected_paths();
    if (paths.empty() || !m_system_clipboard)
        return InvokeAnswer::failed(not_applied_text);
    // Each path goes on its own line with invalid UTF-8 replaced, so three paths give two
    // separators and no trailing newline.
    std::string text;
    for (auto const& p : paths) {
        if (!text.empty())
            text += '\n';
        text += model::lossy_utf8(p.native());
    }
    m_system_clipboard->set_text(text);
    return InvokeAnswer::handled();
}

// ---- Names ----------------------------------------------------------------------------------

InvokeAnswer ExplorerController::new_folder(CommandCall const& call)
{
    // An invocation names the folder in its text and only reports the result. A user's command
    // creates a default-named folder, then selects it and starts renaming it.
    if (call.origin == Origin::Invocation) {
        auto created = fileops::create_folder(model::RawPath(m_state.location), call.text.value_or(""));
        if (!created)
            return InvokeAnswer::failed(created.error());
        refresh();
        return InvokeAnswer::handled();
    }
    auto created = fileops::create_folder(model::RawPath(m_state.location), i18n::tr("files-new-folder-default-name"));
    if (!created) {
        show_status(i18n::tr_args("files-new-folder-failed", { { "error", created.error() } }));
        return InvokeAnswer::failed(created.error());
    }
    refresh();
    select_path(path(*created));
    begin_rename();
    show_status(i18n::tr("files-created-folder"));
    return InvokeAnswer::handled();
}

InvokeAnswer ExplorerController::rename(CommandCall const& call)
{
    if (call.origin == Origin::User) {
        begin_rename();
        return InvokeAnswer::handled();
    }
    // Other calls rename the entry in call.entry to call.text, or to an empty name when none is
    // given, without a status line.
    auto renamed = fileops::rename_item(m_state.entries[*call.entry].path, call.text.value_or(""));
    if (!renamed)
        return InvokeAnswer::failed(renamed.error());
    refresh();
    return InvokeAnswer::handled();
}

void ExplorerController::begin_rename()
{
    auto p = m_state.selection.primary();
    if (!p || *p >= m_state.entries.size())
        return;
    // Renaming targets the primary selected row; without one, nothing starts.
    m_state.rename = RenameState { path(m_state.entries[*p].path), true };
    // The old result would read as if it were about the name being typed.
    if (m_state.status) {
        m_state.status.reset();
        m_status_changed = true;
    }
}

void ExplorerController::cancel_rename()
{
    if (!m_state.rename)
        return;
    m_state.rename.reset();
    m_entries_changed = true;
    m_ui.rename_closed();
}

bool ExplorerController::commit_rename(std::string const& typed)
{
    if (!m_state.rename)
        return false;
    if (refuse_for(NeedsRename | NeedsIdle))
        return false;
    auto const target = m_state.rename->path;
    std::optional<std::size_t> index;
    // If several entries match, the last index is kept; below, only whether one exists matters.
    for (std::size_t i = 0; i < m_state.entries.size(); ++i)
        if (path(m_state.entries[i].path) == target)
            index = i;
    auto const trimmed = model::trim_white_space(typed);
    auto const raw_name = target.filename().native();
    // A current name holding invalid UTF-8 never counts as unchanged, so committing it still goes
    // to rename_item.
    bool const unchanged = model::is_valid_utf8(raw_name) && trimmed == raw_name;
    // Nothing to do: the entry is gone, the text is empty or the name did not change.
    if (!index || trimmed.empty() || unchanged) {
        cancel_rename();
        return false;
    }
    // The untrimmed text is passed on, so trimming only decides whether there is anything to do.
    auto renamed = fileops::rename_item(model::RawPath(target), typed);
    if (!renamed) {
        show_status(i18n::tr_args("files-rename-failed", { { "error", renamed.error() } }));
        return false;
    }
    // The status is set after the reload because loading clears the status text.
    cancel_rename();
    refresh();
    show_status(i18n::tr("files-renamed"));
    return true;
}

// ---- Drag -----------------------------------------------------------------------------------

void ExplorerController::arm_drag(command::PressItem const& c)
{
    // A location that refuses taking items never arms, so no drag can start from it.
    if (refuse_for(NeedsTake))
        return;
    m_state.drag.phase = DragState::Phase::Armed;
    m_state.drag.pressed = c.path;
    m_state.drag.press = c.position;
    m_state.drag.source_is_folder = c.is_folder;
    drag_log().debug("drag armed");
}

std::optional<std::vector<path>> ExplorerController::begin_drag(command::BeginDrag const& c, Point pointer)
{
    // A second begin while a drag is active, or a refused location, gives nullopt. Otherwise the
    // returned paths are what the drag carries.
    if (m_state.drag.phase == DragState::Phase::Active || refuse_for(NeedsTake))
        return std::nullopt;
    auto& drag = m_state.drag;
    drag.phase = DragState::Phase::Active;
    drag.source = c.path;
    drag.source_is_folder = c.is_folder;
    drag.press = c.press_position;
    // The remembered set travels only if the dragged row is in it: pressing one of three selected
    // rows drags all three, and a row outside the set drags alone. The set is cleared either way
    // so it cannot reach a later drag.
    bool carries = std::find(m_state.drag_set.begin(), m_state.drag_set.end(), c.path) != m_state.drag_set.end();
    drag.dragged = carries ? m_state.drag_set : std::vector<path> { c.path };
    m_state.drag_set.clear();
    drag.target.reset();
    drag.pointer = pointer;
    drag_log().info("drag begins");
    return drag.dragged;
}

void ExplorerController::set_drop_target(std::optional<path> target, std::optional<std::size_t> row, Point pointer)
{
    m_state.drag.target = std::move(target);
    m_state.drag.target_index = row;
    m_state.drag.pointer = pointer;
}

// Assigning a fresh DragState drops the source, target, pointer and dragged paths together.
void ExplorerController::end_drag() { m_state.drag = DragState {}; }

void ExplorerController::release_press()
{
    // Released before moving far enough: a plain click.
    if (m_state.drag.phase == DragState::Phase::Armed)
        m_state.drag.phase = DragState::Phase::Idle;
}

void ExplorerController::drop(bool onto_sidebar)
{
    // The drag is taken and reset first, so the state is reset whatever happens below, even when
    // the drop is refused.
    auto drag = std::move(m_state.drag);
    m_state.drag = DragState {};
    // Nothing is dropped into a location that cannot hold new items, nor next to it.
    if (drag.target && refuse_for(NeedsCreate | NeedsIdle))
        return;
    if (drag.target) {
        std::vector<model::RawPath> items(drag.dragged.begin(), drag.dragged.end());
        auto outcome = fileops::drop_items(items, model::RawPath(*drag.target));
        // A reload happens only when something moved; failures alone only report through the
        // status line.
        if (outcome.moved > 0)
            refresh();
        show_status(fileops::drop_status_text(outcome));
        drag_log().info("drop onto a folder: {} moved, {} failed", outcome.moved, outcome.failed);
        return;
    }
    // Without a target, only one dragged item dropped on the sidebar does anything. If it is a
    // directory itself, not a link to one, it is added through the same add-favorite command the
    // menus run.
    if (onto_sidebar && drag.dragged.size() == 1) {
        std::error_code ec;
        if (std::filesystem::is_directory(std::filesystem::symlink_status(drag.dragged.front(), ec)))
            apply(command::Run { "add-favorite", drag.dragged.front() }, Clock::now());
    }
}

}
