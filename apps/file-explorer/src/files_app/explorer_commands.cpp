// The root widget applies explorer commands here, whichever way they came: interactions reported by
// the views, and rows of the command table run by keys, menus and the toolbar. Also the handlers
// of the clipboard and naming commands.
#include "files_app/file_explorer_widget.hpp"

#include "favorites/favorites.hpp"
#include "files_app/drag_log.hpp"
#include "fileops/archive/archive_browse.hpp"
#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "i18n/i18n.hpp"
#include "model/utf8.hpp"
#include "platform/ui/clipboard.hpp"
#include "platform/ui/widgets/text_input.hpp"
#include "views/file_view/file_view.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;
using std::filesystem::path;

namespace {

// Merges the lambdas into one visitor for std::visit.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

}

std::vector<path> FileExplorerWidget::selected_paths() const
{
    // Indices past the current entries are skipped, so a selection longer than the list gives only
    // valid paths.
    std::vector<path> out;
    for (auto index : m_selection.selected())
        if (index < m_entries.size())
            out.emplace_back(m_entries[index].path);
    return out;
}

void FileExplorerWidget::select_path(path const& target)
{
    // Both sides are lexically normalised. The first matching entry becomes the only selection;
    // with no match the selection is unchanged.
    auto const wanted = target.lexically_normal();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (path(m_entries[i].path).lexically_normal() == wanted) {
            m_selection.select_only(i);
            return;
        }
    }
}

void FileExplorerWidget::apply_commands(TimePoint now)
{
    // Applying a command may queue others; the loop runs until the queue is empty.
    while (auto next = m_commands.take())
        apply_command(*next, now);
    // The favourite menu opens only after every queued command has run, at the last cursor
    // position.
    if (m_pending_favourite_menu) {
        auto favourite = std::move(*m_pending_favourite_menu);
        m_pending_favourite_menu.reset();
        open_favourite_menu(favourite, m_last_cursor);
    }
}

bool FileExplorerWidget::apply_command(command::ExplorerCommand const& next, TimePoint now)
{
    // A Run with an unknown id reports no change. Any other command goes to apply_interaction, and
    // a change marks the entries for redraw.
    bool changed = true;
    if (auto const* run = std::get_if<command::Run>(&next)) {
        if (auto const* row = find_command(run->id))
            run_command(*row, CommandCall { .path = run->path });
        else
            changed = false;
    } else {
        changed = apply_interaction(next, now);
    }
    if (changed)
        m_entries_changed = true;
    return changed;
}

bool FileExplorerWidget::apply_interaction(command::ExplorerCommand const& next, TimePoint now)
{
    using namespace command;
    // Each handler returns whether the view may have changed.
    return std::visit(Overloaded {
                          [&](ClickItem const& c) {
                              click_item(c, now);
                              // A click on an out-of-range index has no effect and reports no
                              // change.
                              return c.index < m_entries.size();
                          },
                          [&](ClickEmpty const&) {
                              m_selection.clear();
                              m_click_memory.reset();
                              return true;
                          },
                          [&](FocusItem const& c) {
                              if (c.index < m_entries.size())
                                  m_selection.move_to(c.index, c.extend);
                              return true;
                          },
                          [&](SortByColumn const& c) {
                              sort_by_column(c.column);
                              // Only columns 1 to 3 are sortable.
                              return c.column >= 1 && c.column <= 3;
                          },
                          [&](OpenPlace const& c) {
                              navigate(c.path);
                              return true;
                          },
                          [&](OpenTypedLocation const& c) {
                              open_typed_location(c.path);
                              return true;
                          },
                          [&](OpenContextMenu const& c) {
                              open_context_menu(c.index);
                              return true;
                          },
                          [&](ShowFavouriteMenu const& c) {
                              // Deferred to the end of apply_commands.
                              m_pending_favourite_menu = c.path;
                              return true;
                          },
                          [&](MoveFavourite const& c) {
                              favorites::move_favourite(m_favourites, c.from, c.to);
                              favourites_changed();
                              return true;
                          },
                          [&](ShowSortMenu const&) {
                              open_toolbar_menu(next);
                              return true;
                          },
                          [&](ShowViewMenu const&) {
                              open_toolbar_menu(next);
                              return true;
                          },
                          [&](PressItem const& c) {
                              arm_drag(c);
                              // Arming a drag changes nothing visible yet, so it reports no
                              // change.
                              return false;
                          },
                          [&](BeginDrag const& c) {
                              // begin_drag runs only when refuse_for returns false; the result is
                              // true either way.
                              if (!refuse_for(NeedsTake))
                                  begin_drag(c);
                              return true;
                          },
                          [&](Run const&) { return false; },
                      },
        next);
}

void FileExplorerWidget::click_item(command::ClickItem const& c, TimePoint now)
{
    if (c.index >= m_entries.size())
        return;
    // Ctrl- or Shift-style clicks go straight to the selection, and the click memory is left as it
    // was.
    if (c.toggle || c.range) {
        m_selection.apply_click(c.index, c.toggle, c.range);
        return;
    }
    // A drag that starts from this press still carries the selection it collapses.
    m_drag_set.clear();
    // A plain click on a member of a multi-selection collapses the selection, but the drag set
    // keeps its paths.
    if (m_selection.selected_count() >= 2 && m_selection.is_selected(c.index))
        m_drag_set = selected_paths();
    // The same index clicked again within multi_click_interval opens the entry. The memory is
    // cleared so a third click starts over.
    if (m_click_memory && m_click_memory->first == c.index && now - m_click_memory->second < multi_click_interval) {
        m_click_memory.reset();
        open_entry(c.index);
        return;
    }
    m_selection.select_only(c.index);
    m_click_memory = { c.index, now };
}

void FileExplorerWidget::sort_by_column(int column)
{
    // Column 1 sorts by name, 2 by size and 3 by modified time. Choosing the current key again
    // flips the order.
    static constexpr model::SortKey keys[] = { model::SortKey::Name, model::SortKey::Size, model::SortKey::Modified };
    if (column < 1 || column > 3)
        return;
    if (keys[column - 1] != m_sort_key)
        set_sort_key(keys[column - 1]);
    else
        flip_sort_order();
}

void FileExplorerWidget::open_typed_location(path const& text)
{
    // "docs/../pics" is shown and remembered as the folder it names.
    auto typed = text.lexically_normal();
    // A trailing slash is dropped except on the root "/" alone. For example, "docs/../pics/"
    // normalises to "pics/" and then becomes "pics".
    if (typed.native().size() > 1 && typed.native().ends_with('/'))
        typed = typed.parent_path();
    std::error_code ec;
    // A regular file that is not an archive is opened. Archives, folders and paths whose check
    // fails are navigated to.
    if (std::filesystem::is_regular_file(typed, ec) && !fileops::locate_archive(model::RawPath(typed)))
        open_path(typed);
    else
        navigate(typed);
}

void FileExplorerWidget::open_context_menu(std::optional<std::size_t> index)
{
    // Right-clicking an unselected item selects only it; a selected item keeps the whole
    // selection.
    if (index && *index < m_entries.size()) {
        if (!m_selection.is_selected(*index))
            m_selection.select_only(*index);
    } else {
        m_selection.clear();
    }
    // Cleared so the next click is not taken as a double click.
    m_click_memory.reset();
    open_entry_menu(m_last_cursor);
}

void FileExplorerWidget::select_all() { m_selection.select_all(m_entries.size()); }

// ---- Clipboard ------------------------------------------------------------------------------

void FileExplorerWidget::copy_selection(ClipboardMode mode)
{
    auto paths = selected_paths();
    // With nothing selected, the clipboard and its generation are left unchanged.
    if (paths.empty())
        return;
    auto const count = static_cast<int64_t>(paths.size());
    m_clipboard = { std::move(paths), mode };
    // The generation lets collect_file_operation tell whether the clipboard was replaced while a
    // paste ran.
    ++m_clipboard_generation;
    show_status(i18n::tr_args(mode == ClipboardMode::Copy ? "files-copied" : "files-cut", { { "count", count } }));
}

InvokeAnswer FileExplorerWidget::copy_location()
{
    auto const paths = selected_paths();
    // Fails when nothing is selected or there is no system clipboard.
    if (paths.empty() || !m_system_clipboard)
        return InvokeAnswer::failed(not_applied_text);
    std::string text;
    for (auto const& p : paths) {
        if (!text.empty())
            text += '\n';
        // One path per line, converted to UTF-8 lossily.
        text += model::lossy_utf8(p.native());
    }
    m_system_clipboard->set_text(text);
    return InvokeAnswer::handled();
}

InvokeAnswer FileExplorerWidget::paste(CommandCall const& call)
{
    if (m_clipboard.empty())
        return InvokeAnswer::failed("The clipboard is empty");
    // The copy runs on a worker with its own copy of the items; nothing else changes files until
    // its outcome is taken in.
    std::vector<model::RawPath> items(m_clipboard.paths.begin(), m_clipboard.paths.end());
    model::RawPath destination(m_location);
    bool const cut = m_clipboard.mode == ClipboardMode::Cut;
    m_file_operation.start(
        [items = std::move(items), destination, cut] { return fileops::paste_items(items, destination, cut); });
    // Records the origin, the clipboard generation and the destination, so the outcome can be
    // matched later.
    PasteWait wait { call.origin, 0, m_clipboard_generation, m_location };
    // A user paste answers at once, and its status is shown when the worker finishes.
    if (call.origin == Origin::User) {
        m_paste_wait = std::move(wait);
        return InvokeAnswer::handled();
    }
    // Automation uses the caller's invocation id or a newly held one. The answer is pending when
    // an id was given, and held otherwise.
    wait.completion = call.invocation ? *call.invocation : m_next_held++;
    m_paste_wait = wait;
    m_effect_pending = true;
    m_effect_invocation = wait.completion;
    return call.invocation ? InvokeAnswer::pending() : InvokeAnswer::held(wait.completion);
}

void FileExplorerWidget::collect_file_operation()
{
    auto outcome = m_file_operation.take();
    // An outcome with no paste waiting is taken and dropped.
    if (!outcome || !m_paste_wait)
        return;
    auto const wait = std::move(*m_paste_wait);
    m_paste_wait.reset();
    EffectCompletion completion;
    if (outcome->has_value()) {
        auto const& pasted = **outcome;
        // After a cut only what failed to move is left to paste again, unless something else
        // was copied meanwhile.
        if (m_clipboard.mode == ClipboardMode::Cut && m_clipboard_generation == wait.clipboard_generation)
            m_clipboard.paths.assign(pasted.remaining_clipboard.begin(), pasted.remaining_clipboard.end());
        // Refreshes only if the view is still at the paste's destination.
        if (m_location == wait.destination)
            refresh();
        if (wait.origin == Origin::User)
            show_status(fileops::paste_status_text(pasted));
        if (auto error = fileops::paste_automation_error(pasted); !error.empty())
            completion = { false, nullptr, "files.paste_failed", std::move(error) };
    } else {
        if (m_location == wait.destination)
            refresh();
        show_status(outcome->error().message);
        completion = { false, nullptr, "files.paste_failed", outcome->error().message };
    }
    // Only an invoked paste reports a completion, which also ends the pending effect.
    if (wait.origin == Origin::Invocation) {
        m_completion = { wait.completion, std::move(completion) };
        m_effect_pending = false;
    }
    m_entries_changed = true;
}

// ---- Names ----------------------------------------------------------------------------------

InvokeAnswer FileExplorerWidget::new_folder(CommandCall const& call)
{
    // An invoked creation uses the given name and does not start a rename.
    if (call.origin == Origin::Invocation) {
        auto created = fileops::create_folder(model::RawPath(m_location), call.text.value_or(""));
        if (!created)
            return InvokeAnswer::failed(created.error());
        refresh();
        return InvokeAnswer::handled();
    }
    // A user creation uses the default name, then selects the new folder and opens it for
    // renaming.
    auto created = fileops::create_folder(model::RawPath(m_location), i18n::tr("files-new-folder-default-name"));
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

InvokeAnswer FileExplorerWidget::rename(CommandCall const& call)
{
    // A user rename only opens the inline editor; an invoked one renames the given entry directly.
    if (call.origin == Origin::User) {
        begin_rename();
        return InvokeAnswer::handled();
    }
    auto renamed = fileops::rename_item(m_entries[*call.entry].path, call.text.value_or(""));
    if (!renamed)
        return InvokeAnswer::failed(renamed.error());
    refresh();
    return InvokeAnswer::handled();
}

void FileExplorerWidget::begin_rename()
{
    // Opens the editor on the primary selected entry; without one, nothing happens.
    auto p = m_selection.primary();
    if (!p || *p >= m_entries.size())
        return;
    m_rename = Rename { path(m_entries[*p].path), true };
}

void FileExplorerWidget::cancel_rename()
{
    if (!m_rename)
        return;
    m_rename.reset();
    // Focus returns to the file view.
    m_rename_input->set_focus(false);
    m_content->file_view().set_focus(true);
}

bool FileExplorerWidget::commit_rename()
{
    if (!m_rename)
        return false;
    if (refuse_for(NeedsRename | NeedsIdle))
        return false;
    auto const target = m_rename->path;
    std::optional<std::size_t> index;
    // Finds the entry by exact path; if several match, the last one wins.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (path(m_entries[i].path) == target)
            index = i;
    auto const typed = m_rename_input->text();
    auto const trimmed = model::trim_white_space(typed);
    auto const raw_name = target.filename().native();
    // A name that is not valid UTF-8 never counts as unchanged.
    bool const unchanged = model::is_valid_utf8(raw_name) && trimmed == raw_name;
    // Nothing to do: the entry is gone, the text is empty or the name did not change.
    if (!index || trimmed.empty() || unchanged) {
        cancel_rename();
        return false;
    }
    auto renamed = fileops::rename_item(model::RawPath(target), typed);
    // On failure the editor stays open so the name can be corrected.
    if (!renamed) {
        show_status(i18n::tr_args("files-rename-failed", { { "error", renamed.error() } }));
        return false;
    }
    cancel_rename();
    refresh();
    show_status(i18n::tr("files-renamed"));
    return true;
}

}
