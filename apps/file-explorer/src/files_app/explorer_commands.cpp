// The root widget applies explorer commands here, whichever way they came: keys, menus, views, actions.
#include "files_app/file_explorer_widget.hpp"

#include "files_app/drag_log.hpp"
#include "fileops/archive/archive_commands.hpp"
#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "i18n/i18n.hpp"
#include "model/utf8.hpp"
#include "platform/ui/widgets/context_menu.hpp"
#include "platform/ui/widgets/text_input.hpp"
#include "views/file_view/file_view.hpp"
#include "views/toolbar/file_toolbar.hpp"

#include <spdlog/spdlog.h>

namespace file_explorer::files_app {

using namespace platform::ui;
using std::filesystem::path;

namespace {

template<class... Ts>
bool holds_any(command::ExplorerCommand const& c)
{
    return (std::holds_alternative<Ts>(c) || ...);
}

}

std::vector<path> FileExplorerWidget::selected_paths() const
{
    std::vector<path> out;
    for (auto index : m_selection.selected())
        if (index < m_entries.size())
            out.emplace_back(m_entries[index].path);
    return out;
}

void FileExplorerWidget::select_path(path const& target)
{
    auto const wanted = target.lexically_normal();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (path(m_entries[i].path).lexically_normal() == wanted) {
            m_selection.select_only(i);
            return;
        }
    }
}

bool FileExplorerWidget::refuse_in_archive(command::ExplorerCommand const& c)
{
    using namespace command;
    if (!m_archive)
        return false;
    if (!holds_any<NewFolder, NewFileFromTemplate, BeginRename, CommitRename, MoveToTrash, Copy, Cut, Paste,
            ExtractSelected, Compress, OpenTerminal, PressItem, BeginDrag>(c))
        return false;
    show_status(i18n::tr("files-archive-read-only"));
    return true;
}

void FileExplorerWidget::apply_commands(TimePoint now)
{
    while (auto next = m_commands.take())
        apply_command(*next, now);
    if (m_pending_favourite_menu) {
        auto favourite = std::move(*m_pending_favourite_menu);
        m_pending_favourite_menu.reset();
        open_favourite_menu(favourite, m_last_cursor);
    }
}

bool FileExplorerWidget::apply_command(command::ExplorerCommand const& next, TimePoint now)
{
    if (refuse_in_archive(next))
        return true;
    bool changed = true;
    std::visit(
        [&](auto const& c) {
            using T = std::decay_t<decltype(c)>;
            using namespace command;
            if constexpr (std::is_same_v<T, ClickItem>) {
                if (c.index >= m_entries.size()) {
                    changed = false;
                    return;
                }
                if (c.toggle || c.range) {
                    m_selection.apply_click(c.index, c.toggle, c.range);
                    return;
                }
                // A drag that starts from this press still carries the selection it collapses.
                m_drag_set.clear();
                if (m_selection.selected_count() >= 2 && m_selection.is_selected(c.index))
                    m_drag_set = selected_paths();
                if (m_click_memory && m_click_memory->first == c.index
                    && now - m_click_memory->second < multi_click_interval) {
                    m_click_memory.reset();
                    open_entry(c.index);
                    return;
                }
                m_selection.select_only(c.index);
                m_click_memory = { c.index, now };
            } else if constexpr (std::is_same_v<T, ClickEmpty>) {
                m_selection.clear();
                m_click_memory.reset();
            } else if constexpr (std::is_same_v<T, FocusItem>) {
                if (c.index < m_entries.size())
                    m_selection.move_to(c.index, c.extend);
            } else if constexpr (std::is_same_v<T, SortByColumn>) {
                static constexpr model::SortKey keys[] = { model::SortKey::Name, model::SortKey::Size,
                    model::SortKey::Modified };
                if (c.column < 1 || c.column > 3) {
                    changed = false;
                    return;
                }
                if (keys[c.column - 1] != m_sort_key)
                    set_sort_key(keys[c.column - 1]);
                else
                    flip_sort_order();
            } else if constexpr (std::is_same_v<T, OpenPlace>) {
                navigate(c.path);
            } else if constexpr (std::is_same_v<T, OpenTypedLocation>) {
                // "docs/../pics" is shown and remembered as the folder it names.
                auto typed = c.path.lexically_normal();
                if (typed.native().size() > 1 && typed.native().ends_with('/'))
                    typed = typed.parent_path();
                std::error_code ec;
                if (std::filesystem::is_regular_file(typed, ec) && !fileops::locate_archive(typed))
                    open_path(typed);
                else
                    navigate(typed);
            } else if constexpr (std::is_same_v<T, GoUp>) {
                up();
            } else if constexpr (std::is_same_v<T, GoBack>) {
                back();
            } else if constexpr (std::is_same_v<T, GoForward>) {
                forward();
            } else if constexpr (std::is_same_v<T, Refresh>) {
                refresh();
            } else if constexpr (std::is_same_v<T, SetViewMode>) {
                set_view_mode(c.grid ? ViewMode::Grid : ViewMode::List);
            } else if constexpr (std::is_same_v<T, SetSortKey>) {
                set_sort_key(c.key);
            } else if constexpr (std::is_same_v<T, SetSortOrder>) {
                set_sort_order(c.order);
            } else if constexpr (std::is_same_v<T, FlipSortOrder>) {
                flip_sort_order();
            } else if constexpr (std::is_same_v<T, ZoomIn>) {
                zoom_in();
            } else if constexpr (std::is_same_v<T, ZoomOut>) {
                zoom_out();
            } else if constexpr (std::is_same_v<T, ToggleHidden>) {
                toggle_hidden();
            } else if constexpr (std::is_same_v<T, SelectAll>) {
                m_selection.select_all(m_entries.size());
            } else if constexpr (std::is_same_v<T, OpenPrimary>) {
                if (auto p = m_selection.primary(); p && *p < m_entries.size())
                    open_entry(*p);
            } else if constexpr (std::is_same_v<T, OpenContextMenu>) {
                if (c.index && *c.index < m_entries.size()) {
                    if (!m_selection.is_selected(*c.index))
                        m_selection.select_only(*c.index);
                } else {
                    m_selection.clear();
                }
                m_click_memory.reset();
                open_entry_menu(m_last_cursor);
            } else if constexpr (std::is_same_v<T, ShowShortcuts>) {
                show_shortcuts();
            } else if constexpr (std::is_same_v<T, ShowFavouriteMenu>) {
                m_pending_favourite_menu = c.path;
            } else if constexpr (std::is_same_v<T, ShowSortMenu> || std::is_same_v<T, ShowViewMenu>
                || std::is_same_v<T, ShowTemplateMenu> || std::is_same_v<T, ShowProperties>) {
                changed = apply_chrome_command(next);
            } else if constexpr (std::is_same_v<T, NewFolder>) {
                new_folder();
            } else if constexpr (std::is_same_v<T, BeginRename>) {
                begin_rename();
            } else if constexpr (std::is_same_v<T, CommitRename>) {
                commit_rename();
            } else if constexpr (std::is_same_v<T, CancelRename>) {
                cancel_rename();
            } else if constexpr (std::is_same_v<T, Copy>) {
                copy_selection(ClipboardMode::Copy);
            } else if constexpr (std::is_same_v<T, Cut>) {
                copy_selection(ClipboardMode::Cut);
            } else if constexpr (std::is_same_v<T, Paste>) {
                paste();
            } else if constexpr (std::is_same_v<T, ExtractSelected>) {
                auto outcome = fileops::extract_selected_archives(
                    [&] {
                        std::vector<model::RawPath> out;
                        for (auto const& p : selected_paths())
                            out.emplace_back(p);
                        return out;
                    }(),
                    model::RawPath(m_location));
                if (outcome.reload)
                    refresh();
                show_status(outcome.status);
            } else if constexpr (std::is_same_v<T, ExtractBrowsedArchive>) {
                if (!m_archive) {
                    changed = false;
                    return;
                }
                auto outcome = fileops::extract_browsed_archive(model::RawPath(m_location), model::RawPath(m_location));
                if (outcome)
                    show_status(outcome->status);
            } else if constexpr (std::is_same_v<T, Compress>) {
                std::vector<model::RawPath> items;
                for (auto const& p : selected_paths())
                    items.emplace_back(p);
                if (items.empty()) {
                    changed = false;
                    return;
                }
                auto outcome = fileops::compress_selection(items, model::RawPath(m_location));
                if (outcome.reload)
                    refresh();
                show_status(outcome.status);
            } else if constexpr (std::is_same_v<T, OpenTerminal>) {
                open_terminal();
            } else if constexpr (std::is_same_v<T, EditLocation>) {
                changed = apply_chrome_command(next);
            } else if constexpr (std::is_same_v<T, PressItem>) {
                m_drag.phase = DragState::Phase::Armed;
                m_drag.pressed = c.path;
                m_drag.press = c.position;
                m_drag.source_is_folder = c.is_folder;
                drag_log().debug("drag armed");
                changed = false;
            } else if constexpr (std::is_same_v<T, BeginDrag>) {
                begin_drag(c);
            } else {
                // Trash, templates and favourites.
                changed = apply_file_command(next);
            }
        },
        next);
    if (changed)
        m_entries_changed = true;
    return changed;
}

// ---- Clipboard ------------------------------------------------------------------------------

void FileExplorerWidget::copy_selection(ClipboardMode mode)
{
    auto paths = selected_paths();
    if (paths.empty())
        return;
    auto const count = static_cast<int64_t>(paths.size());
    m_clipboard = { std::move(paths), mode };
    show_status(i18n::tr_args(mode == ClipboardMode::Copy ? "files-copied" : "files-cut", { { "count", count } }));
}

fileops::PasteOutcome FileExplorerWidget::paste_clipboard()
{
    std::vector<model::RawPath> items(m_clipboard.paths.begin(), m_clipboard.paths.end());
    auto outcome = fileops::paste_items(items, model::RawPath(m_location), m_clipboard.mode == ClipboardMode::Cut);
    // After a cut only what failed to move is left to paste again.
    if (m_clipboard.mode == ClipboardMode::Cut)
        m_clipboard.paths.assign(outcome.remaining_clipboard.begin(), outcome.remaining_clipboard.end());
    refresh();
    return outcome;
}

void FileExplorerWidget::paste()
{
    if (m_clipboard.empty())
        return;
    show_status(fileops::paste_status_text(paste_clipboard()));
}

// ---- Names ----------------------------------------------------------------------------------

void FileExplorerWidget::new_folder()
{
    auto created = fileops::create_folder(model::RawPath(m_location), i18n::tr("files-new-folder-default-name"));
    if (!created) {
        show_status(i18n::tr_args("files-new-folder-failed", { { "error", created.error() } }));
        return;
    }
    refresh();
    select_path(path(*created));
    begin_rename();
    show_status(i18n::tr("files-created-folder"));
}

void FileExplorerWidget::begin_rename()
{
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
    m_rename_input->set_focus(false);
    m_content->file_view().set_focus(true);
}

bool FileExplorerWidget::commit_rename()
{
    if (!m_rename)
        return false;
    auto const target = m_rename->path;
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (path(m_entries[i].path) == target)
            index = i;
    auto const typed = m_rename_input->text();
    auto const trimmed = model::trim_white_space(typed);
    auto const raw_name = target.filename().native();
    bool const unchanged = model::is_valid_utf8(raw_name) && trimmed == raw_name;
    // Nothing to do: the entry is gone, the text is empty or the name did not change.
    if (!index || trimmed.empty() || unchanged) {
        cancel_rename();
        return false;
    }
    auto renamed = fileops::rename_item(model::RawPath(target), typed);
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
