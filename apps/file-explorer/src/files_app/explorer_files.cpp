// The root widget's file commands over the Trash, templates and favourites, its menus, opening,
// and what it publishes as resources.
#include "files_app/file_explorer_widget.hpp"

#include "favorites/favorites.hpp"
#include "files_app/content_pages.hpp"
#include "files_app/explorer_menus.hpp"
#include "files_app/explorer_resources.hpp"
#include "files_app/opening.hpp"
#include "fileops/archive/archive_scan.hpp"
#include "fileops/templates.hpp"
#include "fileops/trash_commands.hpp"
#include "i18n/i18n.hpp"
#include "model/utf8.hpp"
#include "platform/services/trash/trash_service.hpp"
#include "platform/ui/widgets/context_menu.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;
using std::filesystem::path;

namespace {

std::vector<std::string> as_strings(std::vector<path> const& paths)
{
    std::vector<std::string> out;
    for (auto const& p : paths)
        out.push_back(p.native());
    return out;
}

bool is_archive_entry(model::FileEntry const& entry)
{
    return !entry.is_dir && fileops::is_archive_name(path(entry.path).filename().native());
}

}

// ---- Trash ----------------------------------------------------------------------------------

bool FileExplorerWidget::is_trash_view() const
{
    return fileops::is_trash_view(model::RawPath(m_location), m_trash_folder);
}

void FileExplorerWidget::apply_trash_outcome(fileops::TrashOutcome outcome)
{
    m_undo = std::move(outcome.undo);
    if (outcome.reload)
        refresh();
    if (!outcome.status.empty())
        show_status(std::move(outcome.status));
}

void FileExplorerWidget::confirm_permanent_delete(std::vector<path> paths)
{
    if (paths.empty())
        return;
    auto texts = fileops::permanent_delete_confirmation(paths.size());
    open_sheet(DetailSheet { texts.title, texts.summary, { texts.detail }, PermanentDelete { std::move(paths) } });
}

void FileExplorerWidget::apply_confirmation(SheetConfirm const& confirm)
{
    if (auto const* del = std::get_if<PermanentDelete>(&confirm)) {
        apply_trash_outcome(fileops::delete_permanently(*m_trash, as_strings(del->paths)));
    } else if (std::holds_alternative<EmptyTrash>(confirm)) {
        apply_trash_outcome(fileops::empty_trash(*m_trash));
    }
}

platform::ui::InvokeAnswer FileExplorerWidget::invoke_purge_selection()
{
    // The action is published as destructive: its invoker has asked already, so no sheet here.
    auto paths = selected_paths();
    if (paths.empty())
        return InvokeAnswer::failed("file operation could not be applied");
    apply_trash_outcome(fileops::delete_permanently(*m_trash, as_strings(paths)));
    return InvokeAnswer::handled();
}

// ---- Favourites and templates ---------------------------------------------------------------

void FileExplorerWidget::favourites_changed()
{
    if (m_config_folder)
        favorites::save_favourites(*m_config_folder, m_favourites);
    ++m_favourites_generation;
    build_places();
}

std::vector<TemplateItem> FileExplorerWidget::current_templates() const
{
    std::vector<TemplateItem> out;
    for (auto const& t : fileops::list_templates()) {
        out.push_back({ path(t), fileops::template_label(t) });
    }
    return out;
}

void FileExplorerWidget::new_file_from_template(path const& template_path)
{
    auto outcome = fileops::new_file_from_template(model::RawPath(template_path), model::RawPath(m_location));
    if (outcome.reload)
        refresh();
    if (outcome.created) {
        select_path(path(*outcome.created));
        begin_rename();
    }
    show_status(outcome.status);
}

InvokeAnswer FileExplorerWidget::invoke_new_from_template(nlohmann::json const& payload)
{
    if (!payload.is_string())
        return InvokeAnswer::failed("the template is no longer available");
    auto found = fileops::find_template(fileops::templates_folder(), payload.get<std::string>());
    if (!found)
        return InvokeAnswer::failed(found.error());
    if (refuse_in_archive(command::NewFileFromTemplate { path(*found) }))
        return read_only_answer();
    auto created = fileops::create_from_template(*found, model::RawPath(m_location));
    if (!created)
        return InvokeAnswer::failed(created.error());
    refresh();
    return InvokeAnswer::handled();
}

std::optional<path> FileExplorerWidget::find_place_by_resource(std::string_view id) const
{
    for (auto const& place : m_places)
        if (place_resource_id(place.path) == id)
            return place.path;
    return std::nullopt;
}

bool FileExplorerWidget::location_is_folder() const
{
    std::error_code ec;
    return !m_archive && std::filesystem::is_directory(m_location, ec);
}

bool FileExplorerWidget::apply_file_command(command::ExplorerCommand const& next)
{
    using namespace command;
    if (std::holds_alternative<MoveToTrash>(next)) {
        auto paths = selected_paths();
        if (paths.empty())
            return false;
        if (is_trash_view()) {
            confirm_permanent_delete(std::move(paths));
            return true;
        }
        apply_trash_outcome(fileops::move_to_trash(*m_trash, m_trash_folder, model::RawPath(m_location),
            as_strings(paths), m_undo));
    } else if (std::holds_alternative<UndoMoveToTrash>(next)) {
        apply_trash_outcome(fileops::undo_move_to_trash(*m_trash, m_trash_folder, m_undo));
    } else if (std::holds_alternative<Restore>(next)) {
        if (!is_trash_view())
            return false;
        apply_trash_outcome(fileops::restore_from_trash(*m_trash, as_strings(selected_paths())));
    } else if (std::holds_alternative<DeletePermanently>(next)) {
        if (!is_trash_view())
            return false;
        confirm_permanent_delete(selected_paths());
    } else if (std::holds_alternative<ConfirmEmptyTrash>(next)) {
        if (auto texts = fileops::empty_trash_confirmation(m_entries.size()))
            open_sheet(DetailSheet { texts->title, texts->summary, { texts->detail }, EmptyTrash {} });
        else
            show_status(fileops::trash_already_empty_status());
    } else if (std::holds_alternative<EmptyTrashNow>(next)) {
        apply_trash_outcome(fileops::empty_trash(*m_trash));
    } else if (auto const* t = std::get_if<NewFileFromTemplate>(&next)) {
        new_file_from_template(t->template_path);
    } else if (auto const* add = std::get_if<AddFavourite>(&next)) {
        if (!favorites::add_favourite(m_favourites, add->path, m_home.empty() ? std::nullopt : std::optional(m_home),
                m_user_dirs))
            return false;
        favourites_changed();
        show_status(i18n::tr("files-added-favourite"));
    } else if (auto const* remove = std::get_if<RemoveFavourite>(&next)) {
        if (!favorites::remove_favourite(m_favourites, remove->path))
            return false;
        favourites_changed();
        show_status(i18n::tr("files-removed-favourite"));
    } else if (auto const* move = std::get_if<MoveFavourite>(&next)) {
        favorites::move_favourite(m_favourites, move->from, move->to);
        favourites_changed();
    } else {
        return false;
    }
    return true;
}

InvokeAnswer FileExplorerWidget::dispatch_file_folder_command(std::string_view operation)
{
    using namespace command;
    auto const now = Clock::now();
    if (operation == "add-favorite") {
        if (!location_is_folder())
            return InvokeAnswer::failed("the current location cannot be a favourite");
        apply_command(AddFavourite { m_location }, now);
    } else if (operation == "remove-favorite") {
        apply_command(RemoveFavourite { m_location }, now);
    } else if (operation == "empty-trash") {
        if (!is_trash_view())
            return InvokeAnswer::not_handled();
        apply_command(EmptyTrashNow {}, now);
    } else if (operation == "undo-trash") {
        apply_command(UndoMoveToTrash {}, now);
    } else {
        return InvokeAnswer::not_handled();
    }
    return InvokeAnswer::handled();
}

// ---- Opening --------------------------------------------------------------------------------

void FileExplorerWidget::open_entry(std::size_t index)
{
    if (index >= m_entries.size())
        return;
    m_click_memory.reset();
    open_path(path(m_entries[index].path));
}

void FileExplorerWidget::open_path(path const& target)
{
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

std::string FileExplorerWidget::start_terminal()
{
    auto started = files_app::open_terminal(m_location);
    return started ? std::string() : started.error();
}

void FileExplorerWidget::open_terminal()
{
    if (auto error = start_terminal(); !error.empty())
        show_status(error);
}

// ---- Menus ----------------------------------------------------------------------------------

void FileExplorerWidget::open_entry_menus(std::vector<MenuEntry> entries, Point at)
{
    // The template submenu hangs off "New File": its items carry indices after the entry menu's.
    auto items = to_menu_items(entries);
    std::vector<std::optional<command::ExplorerCommand>> commands;
    for (auto const& e : entries)
        commands.push_back(e.command);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].opens_template_submenu)
            continue;
        auto templates = current_templates();
        auto sub_entries = build_template_menu(templates);
        auto sub_items = to_menu_items(sub_entries);
        for (std::size_t k = 0; k < sub_items.size(); ++k) {
            if (!sub_items[k].id.empty())
                sub_items[k].id = menu_item_id(commands.size());
            commands.push_back(sub_entries[k].command);
        }
        if (!sub_items.empty()) {
            // The menu draws its own submenu arrow; the label's own one would double it.
            auto& label = items[i].label;
            while (!label.empty() && (label.back() == ' ' || label.ends_with("›"))) {
                if (label.back() == ' ')
                    label.pop_back();
                else
                    label.resize(label.size() - std::string_view("›").size());
            }
            items[i].submenu = std::move(sub_items);
        }
        else
            items[i].id.clear();
    }
    open_menu(std::move(items), std::move(commands), at);
}

void FileExplorerWidget::open_entry_menu(Point at)
{
    MenuContext ctx;
    ctx.location = m_location;
    ctx.in_archive = m_archive.has_value();
    ctx.in_trash = is_trash_view();
    ctx.entries = m_entries;
    auto selected = m_selection.selected();
    ctx.selected = selected;
    ctx.primary = m_selection.primary();
    ctx.clipboard_has_items = !m_clipboard.empty();
    ctx.has_templates = !ctx.in_trash && !ctx.in_archive && !fileops::list_templates().empty();
    ctx.show_hidden = m_show_hidden;
    ctx.favourites = m_favourites;
    ctx.is_archive_file = is_archive_entry;
    open_entry_menus(build_entry_menu(ctx), at);
}

void FileExplorerWidget::open_favourite_menu(path const& favourite, Point at)
{
    open_entry_menus(build_favourite_menu(favourite, m_favourites), at);
}

// ---- Resources ------------------------------------------------------------------------------

std::vector<Resource> FileExplorerWidget::retry_resources() const
{
    if (!m_load_error)
        return {};
    return { retry_button_resource(i18n::tr("files-try-again")) };
}

ResourceContext FileExplorerWidget::resource_context(std::vector<TemplateItem> const& templates,
    std::vector<Resource> const& retry) const
{
    ResourceContext ctx;
    ctx.location = m_location;
    std::error_code ec;
    ctx.location_exists = m_archive || std::filesystem::exists(m_location, ec);
    ctx.retry_resources = retry;
    ctx.location_text = display_path(m_location);
    ctx.location_is_folder = location_is_folder();
    ctx.in_trash = is_trash_view();
    ctx.in_archive = m_archive.has_value();
    ctx.clipboard_empty = m_clipboard.empty();
    ctx.undo_trash_available = m_undo.has_value();
    ctx.location_is_favourite = favorites::is_favourite(m_favourites, m_location);
    ctx.can_create_items = ctx.location_is_folder && !ctx.in_archive;
    ctx.error_page_shown = m_load_error.has_value();
    ctx.entries = m_entries;
    ctx.templates = templates;
    ctx.places = m_places;
    ctx.is_archive_file = is_archive_entry;
    return ctx;
}

std::vector<Resource> FileExplorerWidget::resources() const
{
    auto templates = is_trash_view() ? std::vector<TemplateItem> {} : current_templates();
    return build_resources(resource_context(templates, retry_resources()));
}

std::optional<Resource> FileExplorerWidget::lookup_resource(std::string_view id) const
{
    auto templates = current_templates();
    return files_app::lookup_resource(resource_context(templates, retry_resources()), id);
}

}
