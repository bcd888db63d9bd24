// The root widget's file commands over the Trash, templates and favourites, its menus, opening,
// and what it publishes as resources.
#include "files_app/file_explorer_widget.hpp"

#include "favorites/favorites.hpp"
#include "files_app/content_pages.hpp"
#include "files_app/explorer_menus.hpp"
#include "files_app/explorer_resources.hpp"
#include "files_app/opening.hpp"
#include "fileops/archive/archive_commands.hpp"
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

// Native strings, in the same order as the paths.
std::vector<std::string> as_strings(std::vector<path> const& paths)
{
    std::vector<std::string> out;
    for (auto const& p : paths)
        out.push_back(p.native());
    return out;
}

bool is_archive_entry(model::FileEntry const& entry)
{
    // Directories never count as archives, even when their name matches an archive name.
    return !entry.is_dir && fileops::is_archive_name(path(entry.path).filename().native());
}

std::string without_submenu_arrow(std::string label)
{
    // Strips any run of trailing spaces and arrows: "New File ›" becomes "New File". The arrow is
    // removed by its byte length in the string, not one char.
    while (!label.empty() && (label.back() == ' ' || label.ends_with("›"))) {
        if (label.back() == ' ')
            label.pop_back();
        else
            label.resize(label.size() - std::string_view("›").size());
    }
    return label;
}

}

// ---- Trash ----------------------------------------------------------------------------------

void FileExplorerWidget::apply_trash_outcome(fileops::TrashOutcome outcome)
{
    // m_undo is always replaced by the outcome's undo, even when that is empty. Refresh happens
    // before the status is shown; an empty status leaves the status line as it was.
    m_undo = std::move(outcome.undo);
    if (outcome.reload)
        refresh();
    if (!outcome.status.empty())
        show_status(std::move(outcome.status));
}

void FileExplorerWidget::confirm_permanent_delete(std::vector<path> paths)
{
    // An empty list opens no sheet; otherwise the paths travel inside the sheet until
    // apply_confirmation receives them.
    if (paths.empty())
        return;
    auto texts = fileops::permanent_delete_confirmation(paths.size());
    open_sheet(DetailSheet { texts.title, texts.summary, { texts.detail }, PermanentDelete { std::move(paths) } });
}

void FileExplorerWidget::apply_confirmation(SheetConfirm const& confirm)
{
    // With only NeedsIdle the location mask cannot refuse, so this refuses only while a file
    // operation is busy; the confirmed action is then dropped.
    if (refuse_for(NeedsIdle))
        return;
    if (auto const* del = std::get_if<PermanentDelete>(&confirm)) {
        apply_trash_outcome(fileops::delete_permanently(*m_trash, as_strings(del->paths)));
    } else if (std::holds_alternative<EmptyTrash>(confirm)) {
        apply_trash_outcome(fileops::empty_trash(*m_trash));
    }
}

InvokeAnswer FileExplorerWidget::move_to_trash(CommandCall const&)
{
    auto paths = selected_paths();
    if (paths.empty())
        return InvokeAnswer::failed(not_applied_text);
    // In the Trash, Delete asks before deleting for good; invocations were refused before this.
    if (location().holds_trash) {
        // Returns handled once the sheet is open; nothing is deleted until it is confirmed.
        confirm_permanent_delete(std::move(paths));
        return InvokeAnswer::handled();
    }
    apply_trash_outcome(
        fileops::move_to_trash(*m_trash, m_trash_folder, model::RawPath(m_location), as_strings(paths), m_undo));
    return InvokeAnswer::handled();
}

void FileExplorerWidget::undo_move_to_trash()
{
    apply_trash_outcome(fileops::undo_move_to_trash(*m_trash, m_trash_folder, m_undo));
}

void FileExplorerWidget::restore()
{
    // Outside the Trash this does nothing and shows no status.
    if (location().holds_trash)
        apply_trash_outcome(fileops::restore_from_trash(*m_trash, as_strings(selected_paths())));
}

InvokeAnswer FileExplorerWidget::delete_permanently(CommandCall const& call)
{
    // Outside the Trash the command is left unhandled rather than refused.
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

InvokeAnswer FileExplorerWidget::empty_trash(CommandCall const& call)
{
    // Invocations empty the Trash without a sheet. Users get a sheet whose text is sized by the
    // current listing's entry count, or a status when there is nothing to confirm.
    if (call.origin == Origin::Invocation) {
        apply_trash_outcome(fileops::empty_trash(*m_trash));
        return InvokeAnswer::handled();
    }
    if (auto texts = fileops::empty_trash_confirmation(m_entries.size()))
        open_sheet(DetailSheet { texts->title, texts->summary, { texts->detail }, EmptyTrash {} });
    else
        show_status(fileops::trash_already_empty_status());
    return InvokeAnswer::handled();
}

// ---- Archives -------------------------------------------------------------------------------

void FileExplorerWidget::extract_selected()
{
    std::vector<model::RawPath> items;
    for (auto const& p : selected_paths())
        items.emplace_back(p);
    // Every selected path is passed on; the status is shown whatever the outcome.
    auto outcome = fileops::extract_selected_archives(items, model::RawPath(m_location));
    if (outcome.reload)
        refresh();
    show_status(outcome.status);
}

void FileExplorerWidget::extract_archive()
{
    // Acts only where the location is extractable; the location path is passed as both of the
    // call's arguments, and a nullopt outcome shows nothing.
    if (!location().extractable)
        return;
    if (auto outcome = fileops::extract_browsed_archive(model::RawPath(m_location), model::RawPath(m_location)))
        show_status(outcome->status);
}

void FileExplorerWidget::compress()
{
    std::vector<model::RawPath> items;
    for (auto const& p : selected_paths())
        items.emplace_back(p);
    // With nothing selected, nothing is compressed and no status is shown.
    if (items.empty())
        return;
    auto outcome = fileops::compress_selection(items, model::RawPath(m_location));
    if (outcome.reload)
        refresh();
    show_status(outcome.status);
}

// ---- Sharing --------------------------------------------------------------------------------

InvokeAnswer FileExplorerWidget::share_link(CommandCall const& call)
{
    // The selection changes to this entry alone even though the answer is a failure.
    m_selection.select_only(*call.entry);
    // No share service is reachable from here yet, so no creation starts.
    return InvokeAnswer::failed("sharing is unavailable for this file");
}

// ---- Favourites and templates ---------------------------------------------------------------

void FileExplorerWidget::favourites_changed()
{
    // Saved only when a config folder is known; the generation is bumped and the places rebuilt
    // either way.
    if (m_config_folder)
        favorites::save_favourites(*m_config_folder, m_favourites);
    ++m_favourites_generation;
    build_places();
}

std::vector<TemplateItem> FileExplorerWidget::current_templates() const
{
    std::vector<TemplateItem> out;
    // Lists the templates again on each call, so menus and resources see the current set.
    for (auto const& t : fileops::list_templates()) {
        out.push_back({ path(t), fileops::template_label(t) });
    }
    return out;
}

InvokeAnswer FileExplorerWidget::new_from_template(CommandCall const& call)
{
    if (!call.path)
        return InvokeAnswer::failed("the template is no longer available");
    // Invocations create the file and report the creation's error text. Users also get the new
    // file selected, a rename started on it, and a status.
    if (call.origin == Origin::Invocation) {
        auto created = fileops::create_from_template(model::RawPath(*call.path), model::RawPath(m_location));
        if (!created)
            return InvokeAnswer::failed(created.error());
        refresh();
        return InvokeAnswer::handled();
    }
    auto outcome = fileops::new_file_from_template(model::RawPath(*call.path), model::RawPath(m_location));
    if (outcome.reload)
        refresh();
    if (outcome.created) {
        select_path(path(*outcome.created));
        begin_rename();
    }
    show_status(outcome.status);
    return InvokeAnswer::handled();
}

std::optional<path> FileExplorerWidget::find_place_by_resource(std::string_view id) const
{
    // The first place whose resource id matches wins.
    for (auto const& place : m_places)
        if (place_resource_id(place.path) == id)
            return place.path;
    return std::nullopt;
}

bool FileExplorerWidget::location_is_folder() const
{
    std::error_code ec;
    // Uses the error_code overload, so a failing check gives false instead of throwing; locations
    // not on disk are never folders.
    return location().on_disk && std::filesystem::is_directory(m_location, ec);
}

InvokeAnswer FileExplorerWidget::add_favourite(CommandCall const& call)
{
    // With no path in the call, the current location is the target. An empty home is passed as
    // nullopt.
    auto const target = call.path.value_or(m_location);
    if (!favorites::add_favourite(m_favourites, target, m_home.empty() ? std::nullopt : std::optional(m_home),
            m_user_dirs))
        return InvokeAnswer::handled();
    favourites_changed();
    show_status(i18n::tr("files-added-favourite"));
    return InvokeAnswer::handled();
}

InvokeAnswer FileExplorerWidget::remove_favourite(CommandCall const& call)
{
    // Same defaulting and same quiet handled answer as add_favourite when nothing was removed.
    if (!favorites::remove_favourite(m_favourites, call.path.value_or(m_location)))
        return InvokeAnswer::handled();
    favourites_changed();
    show_status(i18n::tr("files-removed-favourite"));
    return InvokeAnswer::handled();
}

// ---- Opening --------------------------------------------------------------------------------

void FileExplorerWidget::open_entry(std::size_t index)
{
    // An out-of-range index is ignored; the click memory is reset only when something is opened.
    if (index >= m_entries.size())
        return;
    m_click_memory.reset();
    open_path(path(m_entries[index].path));
}

void FileExplorerWidget::open_path(path const& target)
{
    // decide_open picks one of four outcomes: navigate there, show a translated message, show a
    // failure text as given, or hand the path to the desktop and show its error if that fails.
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

InvokeAnswer FileExplorerWidget::open(CommandCall const& call)
{
    // An explicit path wins over the selection. The answer is handled even when nothing was
    // opened.
    if (call.path) {
        open_path(*call.path);
        return InvokeAnswer::handled();
    }
    if (auto p = m_selection.primary(); p && *p < m_entries.size())
        open_entry(*p);
    return InvokeAnswer::handled();
}

InvokeAnswer FileExplorerWidget::open_terminal(CommandCall const& call)
{
    auto started = files_app::open_terminal(m_location);
    if (started)
        return InvokeAnswer::handled();
    // Only a user gets the error on the status line; both kinds of caller get it in the failed
    // answer.
    if (call.origin == Origin::User)
        show_status(started.error());
    return InvokeAnswer::failed(started.error());
}

// ---- Menus ----------------------------------------------------------------------------------

void FileExplorerWidget::open_entry_menus(std::vector<MenuEntry> entries, Point at)
{
    // Items, entries and commands stay index-parallel, so item i runs command i.
    auto items = to_menu_items(entries);
    std::vector<std::optional<command::ExplorerCommand>> commands;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        commands.push_back(entries[i].command);
        // The menu draws its own submenu arrow once the submenu is built; the label's would double it.
        if (entries[i].opens_template_submenu)
            items[i].label = without_submenu_arrow(items[i].label);
    }
    // The entries and origin are kept so open_template_submenu can rebuild this same menu later.
    m_menu_entries = std::move(entries);
    m_menu_origin = at;
    open_menu(std::move(items), std::move(commands), at);
}

bool FileExplorerWidget::open_template_submenu(std::size_t item, bool by_keyboard, Context& ctx)
{
    auto const templates = current_templates();
    // Returns false when the item is out of range or no templates exist, and leaves the open menu
    // as it is.
    if (item >= m_menu_entries.size() || templates.empty())
        return false;
    // Moved out because open_entry_menus stores them again; the rebuild refills m_menu_commands
    // for the main items.
    auto entries = std::move(m_menu_entries);
    auto const origin = m_menu_origin;
    open_entry_menus(entries, origin);
    // The templates of this moment hang off "New File"; their items carry indices after the menu's.
    auto items = m_menu->items();
    auto sub_entries = build_template_menu(templates);
    auto sub_items = to_menu_items(sub_entries);
    for (std::size_t k = 0; k < sub_items.size(); ++k) {
        // Template ids continue after the main menu's commands: with 9 commands already, the
        // templates get ids 9, 10, and so on, each pushed onto the same list.
        sub_items[k].id = menu_item_id(m_menu_commands.size());
        m_menu_commands.push_back(sub_entries[k].command);
    }
    items[item].submenu = std::move(sub_items);
    auto commands = std::move(m_menu_commands);
    open_menu(std::move(items), std::move(commands), origin);
    // Open it as hovering the entry does; by keys, its first template is highlighted as well.
    auto const panel = m_menu->level_rect(0);
    // y walks down to the item's row: padding plus one height per earlier item, separator or row.
    // For item 2 after a row and a separator, y is top + padding + row_height + separator_height.
    double y = panel.top + ContextMenu::padding;
    for (std::size_t i = 0; i < item; ++i)
        y += m_menu->items()[i].kind == MenuItem::Kind::Separator ? ContextMenu::separator_height : ContextMenu::row_height;
    // The synthetic pointer move lands at the vertical middle of that row.
    m_menu->handle_event(PointerMoveEvent { { panel.center().x, y + ContextMenu::row_height / 2 } }, ctx);
    if (by_keyboard)
        m_menu->handle_event(KeyEvent { .key = "Home", .pressed = true }, ctx);
    return true;
}

void FileExplorerWidget::open_entry_menu(Point at)
{
    MenuContext ctx;
    ctx.location = m_location;
    ctx.menu = location().menu;
    ctx.entries = m_entries;
    auto selected = m_selection.selected();
    ctx.selected = selected;
    ctx.primary = m_selection.primary();
    ctx.clipboard_has_items = !m_clipboard.empty();
    // Templates are offered only where the location grants NeedsCreate and at least one template
    // exists.
    ctx.has_templates = (location().grants & NeedsCreate) && !fileops::list_templates().empty();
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
    // A retry resource is published only while a load error is held.
    if (!m_load_error)
        return {};
    return { retry_button_resource(i18n::tr("files-try-again")) };
}

ResourceContext FileExplorerWidget::resource_context(std::span<TemplateItem const> templates,
    std::span<Resource const> retry) const
{
    ResourceContext ctx;
    ctx.location = m_location;
    std::error_code ec;
    // Locations not on disk count as existing without a filesystem check; a failing check counts
    // as absent.
    ctx.location_exists = !location().on_disk || std::filesystem::exists(m_location, ec);
    // The context keeps spans over the caller's templates and retry list, so those must outlive
    // every use of it; both callers build and use it within one expression.
    ctx.retry_resources = retry;
    ctx.location_text = display_path(m_location);
    ctx.location_is_folder = location_is_folder();
    ctx.holds_trash = location().holds_trash;
    ctx.clipboard_empty = m_clipboard.empty();
    ctx.undo_trash_available = m_undo.has_value();
    ctx.location_is_favourite = favorites::is_favourite(m_favourites, m_location);
    // Creating needs both a real folder and the NeedsCreate grant.
    ctx.can_create_items = ctx.location_is_folder && (location().grants & NeedsCreate);
    ctx.error_page_shown = m_load_error.has_value();
    ctx.entries = m_entries;
    ctx.templates = templates;
    ctx.places = m_places;
    ctx.is_archive_file = is_archive_entry;
    return ctx;
}

std::vector<Resource> FileExplorerWidget::resources() const
{
    // Inside the Trash no templates are published.
    auto templates = location().holds_trash ? std::vector<TemplateItem> {} : current_templates();
    return build_resources(resource_context(templates, retry_resources()));
}

std::optional<Resource> FileExplorerWidget::lookup_resource(std::string_view id) const
{
    // Ids are resolved against a context built the same way as in resources(), except that
    // templates are listed whatever the location.
    auto templates = current_templates();
    return files_app::lookup_resource(resource_context(templates, retry_resources()), id);
}

}
