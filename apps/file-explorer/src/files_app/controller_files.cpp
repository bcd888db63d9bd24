// The controller's commands over the Trash, archives, templates and favourites, opening items and
// the sheets these commands open.
#include "files_app/explorer_controller.hpp"

#include "favorites/favorites.hpp"
#include "files_app/opening.hpp"
#include "files_app/properties_sheet.hpp"
#include "fileops/archive/archive_commands.hpp"
#include "fileops/templates.hpp"
#include "i18n/i18n.hpp"
#include "platform/services/trash/trash_service.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;
using std::filesystem::path;

namespace {

// Turns paths into their native strings for the trash calls, keeping their order.
std::vector<std::string> as_strings(std::vector<path> const& paths)
{
    std::vector<std::string> out;
    for (auto const& p : paths)
        out.push_back(p.native());
    return out;
}

}

void ExplorerController::apply_trash_outcome(fileops::TrashOutcome outcome)
{
    // The outcome's undo record replaces the stored one wholesale, so undo_move_to_trash acts on
    // the latest trash outcome. An empty status leaves the current status line in place.
    m_undo = std::move(outcome.undo);
    if (outcome.reload)
        refresh();
    if (!outcome.status.empty())
        show_status(std::move(outcome.status));
}

void ExplorerController::confirm_permanent_delete(std::vector<path> paths)
{
    // Nothing opens for an empty list. Otherwise the sheet carries the paths, and confirm deletes
    // them once the user accepts.
    if (paths.empty())
        return;
    auto texts = fileops::permanent_delete_confirmation(paths.size());
    m_ui.open_sheet(DetailSheet { texts.title, texts.summary, { texts.detail }, PermanentDelete { std::move(paths) } });
}

void ExplorerController::confirm(SheetConfirm const& confirm)
{
    // Order matters here. Nearby choices, safe merges and evictions are handled before the idle
    // check, so a running file operation holds up only the permanent delete and the emptying of
    // the Trash.
    if (confirm_nearby(confirm))
        return;
    if (auto const* merge = std::get_if<ApplySafeMerge>(&confirm)) {
        (void)resolve_conflict(command::ResolveConflict { command::ConflictStrategy::Merge, merge->conflict_id, merge->version_id });
        return;
    }
    // An attribute write to the workspace service, not a file operation: a running paste does not hold it.
    if (auto const* eviction = std::get_if<DestructiveEviction>(&confirm)) {
        remove_local_copies(eviction->paths);
        return;
    }
    if (refuse_for(NeedsIdle))
        return;
    if (auto const* del = std::get_if<PermanentDelete>(&confirm)) {
        apply_trash_outcome(fileops::delete_permanently(*m_trash, as_strings(del->paths)));
    } else if (std::holds_alternative<EmptyTrash>(confirm)) {
        apply_trash_outcome(fileops::empty_trash(*m_trash));
    }
}

InvokeAnswer ExplorerController::move_to_trash(CommandCall const&)
{
    auto paths = selected_paths();
    // An empty selection fails rather than quietly doing nothing, so an invoker learns that
    // nothing moved.
    if (paths.empty())
        return InvokeAnswer::failed(not_applied_text);
    // In the Trash, Delete asks before deleting for good; invocations were refused before this.
    if (location().holds_trash) {
        confirm_permanent_delete(std::move(paths));
        return InvokeAnswer::handled();
    }
    apply_trash_outcome(
        fileops::move_to_trash(*m_trash, m_trash_folder, model::RawPath(m_state.location), as_strings(paths), m_undo));
    return InvokeAnswer::handled();
}

void ExplorerController::undo_move_to_trash()
{
    // Uses the undo record that the last trash outcome stored, and replaces it with whatever this
    // outcome returns.
    apply_trash_outcome(fileops::undo_move_to_trash(*m_trash, m_trash_folder, m_undo));
}

void ExplorerController::restore()
{
    // Outside the Trash, restore does nothing and shows no status.
    if (location().holds_trash)
        apply_trash_outcome(fileops::restore_from_trash(*m_trash, as_strings(selected_paths())));
}

InvokeAnswer ExplorerController::delete_permanently(CommandCall const& call)
{
    // Outside the Trash this reports not handled rather than failing.
    if (!location().holds_trash)
        return InvokeAnswer::not_handled();
    auto paths = selected_paths();
    if (paths.empty())
        return InvokeAnswer::failed(not_applied_text);
    // The action is published as destructive: its invoker has asked already, so no sheet then.
    if (call.origin == Origin::User)
        confirm_permanent_delete(std::move(paths));
    else
        apply_trash_outcome(fileops::delete_permanently(*m_trash, as_strings(paths)));
    return InvokeAnswer::handled();
}

InvokeAnswer ExplorerController::empty_trash(CommandCall const& call)
{
    // An invocation empties the Trash at once. A user's command asks first, sized by the entries
    // shown, or reports the Trash already empty when empty_trash_confirmation gives nothing.
    if (call.origin == Origin::Invocation) {
        apply_trash_outcome(fileops::empty_trash(*m_trash));
        return InvokeAnswer::handled();
    }
    if (auto texts = fileops::empty_trash_confirmation(m_state.entries.size()))
        m_ui.open_sheet(DetailSheet { texts->title, texts->summary, { texts->detail }, EmptyTrash {} });
    else
        show_status(fileops::trash_already_empty_status());
    return InvokeAnswer::handled();
}

// ---- Archives and sharing -------------------------------------------------------------------

void ExplorerController::extract_selected()
{
    std::vector<model::RawPath> items;
    for (auto const& p : selected_paths())
        items.emplace_back(p);
    // Every selected path is passed on, with the shown folder as the place to extract into; the
    // status shows whatever the outcome reports.
    auto outcome = fileops::extract_selected_archives(items, model::RawPath(m_state.location));
    if (outcome.reload)
        refresh();
    show_status(outcome.status);
}

void ExplorerController::extract_archive()
{
    // Only an extractable location goes on. Its path is given as both arguments, and a nullopt
    // outcome leaves the status line alone.
    if (!location().extractable)
        return;
    if (auto outcome = fileops::extract_browsed_archive(model::RawPath(m_state.location), model::RawPath(m_state.location)))
        show_status(outcome->status);
}

void ExplorerController::compress()
{
    std::vector<model::RawPath> items;
    for (auto const& p : selected_paths())
        items.emplace_back(p);
    // With nothing selected, nothing is compressed and no status shows.
    if (items.empty())
        return;
    auto outcome = fileops::compress_selection(items, model::RawPath(m_state.location));
    if (outcome.reload)
        refresh();
    show_status(outcome.status);
}

InvokeAnswer ExplorerController::share_link(CommandCall const& call)
{
    // The entry is selected before the failure, so the selection moves even though nothing is
    // created.
    m_state.selection.select_only(*call.entry);
    // No share service is reachable from here yet, so no creation starts.
    return InvokeAnswer::failed("sharing is unavailable for this file");
}

// ---- Favourites and templates ---------------------------------------------------------------

void ExplorerController::favourites_changed()
{
    // Favourites are saved only when a config folder is known, and the sidebar places are rebuilt
    // either way.
    if (m_config_folder)
        favorites::save_favourites(*m_config_folder, m_favourites);
    build_places();
}

std::vector<TemplateItem> ExplorerController::current_templates() const
{
    std::vector<TemplateItem> out;
    // The templates are listed afresh on each call, so a menu reflects them as they are when it
    // opens.
    for (auto const& t : fileops::list_templates()) {
        out.push_back({ path(t), fileops::template_label(t) });
    }
    return out;
}

void ExplorerController::show_template_menu()
{
    auto templates = current_templates();
    // With no templates, no menu opens.
    if (!templates.empty())
        m_ui.open_menu(build_template_menu(templates));
}

InvokeAnswer ExplorerController::new_from_template(CommandCall const& call)
{
    // Without a template path, the command fails before anything is created.
    if (!call.path)
        return InvokeAnswer::failed("the template is no longer available");
    // An invocation only creates the file. A user's command also reloads when asked, then selects
    // the new file and starts renaming it.
    if (call.origin == Origin::Invocation) {
        auto created = fileops::create_from_template(model::RawPath(*call.path), model::RawPath(m_state.location));
        if (!created)
            return InvokeAnswer::failed(created.error());
        refresh();
        return InvokeAnswer::handled();
    }
    auto outcome = fileops::new_file_from_template(model::RawPath(*call.path), model::RawPath(m_state.location));
    if (outcome.reload)
        refresh();
    if (outcome.created) {
        select_path(path(*outcome.created));
        begin_rename();
    }
    show_status(outcome.status);
    return InvokeAnswer::handled();
}

std::optional<path> ExplorerController::find_place_by_resource(std::string_view id) const
{
    // The first place whose resource id matches wins; nullopt when none does.
    for (auto const& place : m_places)
        if (place_resource_id(place.path) == id)
            return place.path;
    return std::nullopt;
}

bool ExplorerController::location_is_folder() const
{
    std::error_code ec;
    // The location must be marked on_disk and be a directory on disk. An error from the check
    // counts as not a folder.
    return location().on_disk && std::filesystem::is_directory(m_state.location, ec);
}

InvokeAnswer ExplorerController::add_favourite(CommandCall const& call)
{
    auto const target = call.path.value_or(m_state.location);
    // An empty home is passed as nullopt. When add_favourite returns false, nothing is saved and
    // no status shows, yet the command still answers handled.
    if (!favorites::add_favourite(m_favourites, target, m_home.empty() ? std::nullopt : std::optional(m_home),
            m_user_dirs))
        return InvokeAnswer::handled();
    favourites_changed();
    show_status(i18n::tr("files-added-favourite"));
    return InvokeAnswer::handled();
}

InvokeAnswer ExplorerController::remove_favourite(CommandCall const& call)
{
    // As with adding, a false result saves nothing and shows no status but still answers handled.
    if (!favorites::remove_favourite(m_favourites, call.path.value_or(m_state.location)))
        return InvokeAnswer::handled();
    favourites_changed();
    show_status(i18n::tr("files-removed-favourite"));
    return InvokeAnswer::handled();
}

// ---- Opening and sheets ---------------------------------------------------------------------

void ExplorerController::open_entry(std::size_t index)
{
    if (index >= m_state.entries.size())
        return;
    // Opening resets the click memory, so the next click starts a fresh pair.
    m_state.click_memory.reset();
    open_path(path(m_state.entries[index].path));
}

void ExplorerController::open_path(path const& target)
{
    // decide_open chooses among navigating, a translated status message, an error text, or handing
    // the path to open_with_desktop, whose failure shows in the status line.
    std::visit(
        [&](auto const& d) {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, OpenNavigate>) {
                navigate(d.path);
            } else if constexpr (std::is_same_v<T, OpenShowStatus>) {
                show_status(i18n::tr(d.message_id));
            } else if constexpr (std::is_same_v<T, OpenFailed>) {
                show_status(d.error);
            } else {
                if (auto opened = open_with_desktop(d.path); !opened)
                    show_status(opened.error());
            }
        },
        decide_open(target));
}

InvokeAnswer ExplorerController::open(CommandCall const& call)
{
    // An explicit path wins over the selection. With neither, the command still answers handled.
    if (call.path) {
        open_path(*call.path);
        return InvokeAnswer::handled();
    }
    if (auto p = m_state.selection.primary(); p && *p < m_state.entries.size())
        open_entry(*p);
    return InvokeAnswer::handled();
}

InvokeAnswer ExplorerController::open_terminal(CommandCall const& call)
{
    auto started = files_app::open_terminal(m_state.location);
    if (started)
        return InvokeAnswer::handled();
    // Only a user's command shows the failure in the status line; every caller gets it in the
    // answer.
    if (call.origin == Origin::User)
        show_status(started.error());
    return InvokeAnswer::failed(started.error());
}

void ExplorerController::show_properties()
{
    auto p = m_state.selection.primary();
    // Properties open only when exactly one row is selected.
    if (!p || *p >= m_state.entries.size() || m_state.selection.selected_count() != 1)
        return;
    m_ui.open_sheet(properties_sheet(m_state.entries[*p]));
}

}
