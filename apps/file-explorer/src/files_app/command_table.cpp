// The rows of the command table. Folder rows are published in the order they appear here, then
// the entry rows on every entry resource; menus order rows by their place.
#include "files_app/command_table.hpp"

#include "files_app/command_decoders.hpp"
#include "files_app/explorer_controller.hpp"
#include "files_app/history_actions.hpp"
#include "files_app/share_menu.hpp"
#include "model/uuid.hpp"

namespace file_explorer::files_app {

using platform::ui::Availability;
using platform::ui::InvokeAnswer;
using platform::ui::OperationEffect;
using platform::ui::OperationNavigation;
using C = ExplorerController;
using Call = CommandCall const&;
using R = ResourceContext const&;
using E = model::FileEntry const*;
using M = MenuContext const&;

namespace {

// Shared end of every handler that finishes its work at once. It answers the invocation as
// handled. VIEW_ROW and most folder rows return it after calling the controller, while rows whose
// controller call builds its own answer return that answer instead.
InvokeAnswer done() { return InvokeAnswer::handled(); }

// Menu offers.
MenuOffer with_selection(M ctx) { return ctx.selection_size() > 0 ? MenuOffer::runs() : MenuOffer::hidden(); }
// Menu offer of "open", shown in the plain, Trash and archive menus. It has three outcomes, so the
// menu can show a line that does nothing rather than hide it when the selection has no usable
// primary entry.
MenuOffer open_primary(M ctx)
{
    // An empty selection hides the line before the primary is looked at, so right-clicking empty
    // space never shows "Open".
    if (ctx.selection_size() == 0)
        return MenuOffer::hidden();
    // With a selection but no valid primary, the line is inert. For example, a selection whose
    // valid_primary() is empty shows "Open" greyed out; once a primary exists, it runs.
    return ctx.valid_primary() ? MenuOffer::runs() : MenuOffer::inert();
}
// Basis of the single-entry offers (properties, sharing, history, availability, share-link): they
// run only when exactly one entry is selected and it is the valid primary.
MenuOffer one_primary(M ctx)
{
    // The two optionals are compared directly. A selection of {3} with valid_primary() of 3 runs.
    // The same selection with valid_primary() of 5, or with two entries selected, is hidden.
    return ctx.selection_size() == 1 && ctx.valid_primary() == ctx.first_selected() ? MenuOffer::runs()
                                                                                  : MenuOffer::hidden();
}
// One primary entry selected, and it has a version history.
MenuOffer with_history(M ctx)
{
    // Reuses one_primary, so the entries index below is reached only after the single-selection
    // test has passed.
    auto const offer = one_primary(ctx);
    // The Runs test comes first so the entry is read only when one_primary accepted it. The offer
    // is then kept as it is, or hidden when the entry's history is empty.
    return offer.kind == MenuOffer::Kind::Runs && ctx.entries[*ctx.valid_primary()].history ? offer : MenuOffer::hidden();
}
// Offer of "extract" in the plain menu; whether the selection counts as an archive is left to the
// menu context.
MenuOffer archive_selected(M ctx) { return ctx.selects_archive() ? MenuOffer::runs() : MenuOffer::hidden(); }

// Publication conditions and details.
bool is_record(R, E entry) { return entry && entry->record_id.has_value(); }
// Publication test of "extract". A null entry (the folder) is never an archive; otherwise the
// resource context decides for the given entry.
bool is_archive_entry(R ctx, E entry) { return entry && ctx.entry_is_archive(*entry); }
// Availability shared by add-favorite and remove-favorite. Their published_when conditions are
// opposite, so at most one of the two is published at a time, and both are unavailable at a
// location that is not a folder.
Availability favourite_availability(R ctx)
{
    // The refusal carries a machine code and an English text, as every Availability::no in this
    // table does.
    return ctx.location_is_folder ? Availability::yes()
                                  : Availability::no("location_unavailable", "The current location cannot be a favourite");
}

// The folder operations of the view: navigation kind, no menu, one handler each.
#define VIEW_ROW(ID, OPERATION, LABEL, RUN)                                                                            \
    CommandRow { .id = ID, .scope = Scope::Folder, .operation = OPERATION, .kind = OperationNavigation, .label = LABEL, \
        .publish = Publish::Folder, .run = [](C& c, Call) { RUN; return done(); } }

// Entry operations whose panels are not wired in yet: known (so their kind is checked) but not applied.
#define PANEL_ROW(ID, OPERATION, KIND, LABEL, PUBLISH, WHEN)                                                           \
    CommandRow { .id = ID, .scope = Scope::Entry, .operation = OPERATION, .kind = KIND, .label = LABEL,                \
        .publish = PUBLISH, .published_when = WHEN, .decode = decoders::not_applied }

// The storage actions of workspace items: offered in the menu when one selected entry qualifies,
// published on each entry that qualifies; they act on every eligible selected entry.
bool any_selected(M ctx, bool (*eligible)(model::FileEntry const&))
{
    // Selected indices at or past the end of entries are skipped rather than used, so a selection
    // that outlives a shorter listing reads no entry that is not there.
    for (auto const i : ctx.selected)
        if (i < ctx.entries.size() && eligible(ctx.entries[i]))
            return true;
    // An empty selection, or one with no eligible entry, ends here, so the STORAGE_ROW offer hides
    // the line.
    return false;
}
// ELIGIBLE is used twice: it is passed as a function pointer to any_selected for the menu, and
// called on the single entry for publication. It must therefore name a plain function taking a
// FileEntry. The lambdas capture nothing, so they convert to CommandRow's function pointers.
#define STORAGE_ROW(ID, OPERATION, LABEL, PLACE, ELIGIBLE, REQUEST)                                                    \
    CommandRow { .id = ID, .scope = Scope::Entry, .operation = OPERATION, .kind = OperationEffect, .label = LABEL,      \
        .menu_label = LABEL, .menus = InPlainMenu, .menu_place = PLACE, .menu_separated = true,                        \
        .offer = [](M ctx) { return any_selected(ctx, ELIGIBLE) ? MenuOffer::runs() : MenuOffer::hidden(); },          \
        .publish = Publish::Entry, .published_when = [](R, E entry) { return entry && ELIGIBLE(*entry); },             \
        .run = [](C& c, Call) { return c.request_storage(REQUEST); } }

// Builds the table once, on the first call, as a function-local static. The order of rows is the
// published order for folder and entry resources. Menus ignore it and sort by menu_place instead,
// and lookups by id, address or operation all read this same vector.
std::vector<CommandRow> const& rows()
{
    // Every lambda here captures nothing, as CommandRow stores plain function pointers. Fields
    // left out keep their defaults: scope Own, publish Never, no menus, no chords. Rows such as
    // select-all are therefore reached only by their key, and the nearby rows only by their own
    // address.
    static std::vector<CommandRow> const table {
        // ---- The folder resource, in published order ------------------------------------
        { .id = "refresh", .address = "files.refresh", .kind = OperationEffect, .label = "Refresh folder",
            .chords = { { { "F5" } } }, .help_line = "files-shortcuts-location", .publish = Publish::Folder,
            .availability = [](R ctx) {
                // Refresh stays published when the folder is gone, but it is marked unavailable
                // with the location_missing code. An invocation can then be refused with that
                // text.
                return ctx.location_exists ? Availability::yes()
                                           : Availability::no("location_missing", "The current folder no longer exists");
            },
            .run = [](C& c, Call) { c.refresh(); return done(); } },
        { .id = "up", .scope = Scope::Folder, .operation = "up", .kind = OperationNavigation, .label = "Parent folder",
            .chords = { { { "Backspace" } } }, .help_line = "files-shortcuts-navigate", .publish = Publish::Folder,
            .run = [](C& c, Call) { c.up(); return done(); } },
        VIEW_ROW("back", "back", "Back", c.back()),
        VIEW_ROW("forward", "forward", "Forward", c.forward()),
        { .id = "open-terminal", .scope = Scope::Folder, .operation = "terminal", .kind = OperationEffect,
            .label = "Open terminal here", .menu_label = "files-menu-open-terminal", .menus = InPlainMenu,
            .menu_place = 800, .needs = NeedsFolder, .publish = Publish::Folder,
            .run = [](C& c, Call call) { return c.open_terminal(call); } },
        { .id = "toggle-hidden", .scope = Scope::Folder, .operation = "hidden", .kind = OperationNavigation,
            .label = "Toggle hidden files", .menu_label = "files-menu-show-hidden", .menus = InPlainMenu,
            .menu_place = 600,
            .offer = [](M ctx) {
                // The offer always runs; only its label changes, so one row serves as both the
                // show and the hide line.
                auto offer = MenuOffer::runs();
                // When hidden files are already shown, the offer's label replaces the row's
                // menu_label "files-menu-show-hidden". The menu then reads "hide" for the same
                // toggle_hidden call.
                if (ctx.show_hidden)
                    offer.label = "files-menu-hide-hidden";
                // Returned with no path, so the call acts on the current location.
                return offer;
            },
            .chords = { { { "h", ChordMods::Primary } } }, .help_line = "files-shortcuts-hidden",
            .publish = Publish::Folder, .run = [](C& c, Call) { c.toggle_hidden(); return done(); } },
        VIEW_ROW("list", "list", "Use list view", c.set_view_mode(ViewMode::List)),
        VIEW_ROW("grid", "grid", "Use grid view", c.set_view_mode(ViewMode::Grid)),
        { .id = "sort-name", .scope = Scope::Folder, .operation = "sort-name", .kind = OperationNavigation,
            .label = "Sort by name", .menu_label = "files-menu-sort-name", .menus = InPlainMenu, .menu_place = 700,
            .publish = Publish::Folder, .run = [](C& c, Call) { c.set_sort_key(model::SortKey::Name); return done(); } },
        { .id = "sort-size", .scope = Scope::Folder, .operation = "sort-size", .kind = OperationNavigation,
            .label = "Sort by size", .menu_label = "files-menu-sort-size", .menus = InPlainMenu, .menu_place = 701,
            .publish = Publish::Folder, .run = [](C& c, Call) { c.set_sort_key(model::SortKey::Size); return done(); } },
        { .id = "sort-type", .scope = Scope::Folder, .operation = "sort-type", .kind = OperationNavigation,
            .label = "Sort by type", .menu_label = "files-menu-sort-type", .menus = InPlainMenu, .menu_place = 702,
            .publish = Publish::Folder, .run = [](C& c, Call) { c.set_sort_key(model::SortKey::Type); return done(); } },
        { .id = "sort-modified", .scope = Scope::Folder, .operation = "sort-modified", .kind = OperationNavigation,
            .label = "Sort by modified date", .menu_label = "files-menu-sort-date", .menus = InPlainMenu,
            .menu_place = 703, .publish = Publish::Folder,
            .run = [](C& c, Call) { c.set_sort_key(model::SortKey::Modified); return done(); } },
        VIEW_ROW("sort-ascending", "sort-ascending", "Sort ascending", c.set_sort_order(model::SortDirection::Ascending)),
        VIEW_ROW("sort-descending", "sort-descending", "Sort descending",
            c.set_sort_order(model::SortDirection::Descending)),
        { .id = "zoom-in", .scope = Scope::Folder, .operation = "zoom-in", .kind = OperationNavigation,
            .label = "Increase item size",
            .chords = { { { "+", ChordMods::Primary }, { "=", ChordMods::Primary, false } } },
            .help_line = "files-shortcuts-size", .publish = Publish::Folder,
            .run = [](C& c, Call) { c.zoom_in(); return done(); } },
        // The sheet writes "Primary + −" with a minus sign, which no key sends.
        { .id = "zoom-out", .scope = Scope::Folder, .operation = "zoom-out", .kind = OperationNavigation,
            .label = "Decrease item size",
            .chords = { { { "-", ChordMods::Primary, false }, { "_", ChordMods::Primary, false } } },
            .help_line = "files-shortcuts-size", .publish = Publish::Folder,
            .run = [](C& c, Call) { c.zoom_out(); return done(); } },
        { .id = "keyboard-shortcuts", .scope = Scope::Folder, .operation = "shortcuts", .kind = OperationNavigation,
            .label = "Keyboard shortcuts", .chords = { { { "?", ChordMods::Any }, { "F1" } } },
            .help_line = "files-shortcuts-close", .publish = Publish::Folder,
            .run = [](C& c, Call) { c.show_shortcuts(); return done(); } },
        { .id = "add-favorite", .scope = Scope::Folder, .operation = "add-favorite", .kind = OperationEffect,
            .label = "Add to Favourites", .menu_label = "files-menu-add-favourite", .menus = InPlainMenu,
            .menu_place = 500,
            .offer = [](M ctx) {
                // The favourite is the selected folder, not the location: single_selected_folder()
                // gives a path only when exactly one folder is selected.
                auto folder = ctx.single_selected_folder();
                // The folder's path is moved into the offer and travels with the menu call. With
                // no single selected folder the line is hidden, though the published folder action
                // stays governed by published_when.
                return folder ? MenuOffer::runs(std::move(folder)) : MenuOffer::hidden();
            },
            .publish = Publish::Folder,
            .published_when = [](R ctx, E) { return !ctx.location_is_favourite; },
            .availability = favourite_availability, .decode = decoders::add_favourite,
            .run = [](C& c, Call call) { return c.add_favourite(call); } },
        { .id = "remove-favorite", .scope = Scope::Folder, .operation = "remove-favorite", .kind = OperationEffect,
            .label = "Remove from Favourites", .menu_label = "files-menu-remove-favourite", .menus = InPlainMenu,
            .menu_place = 501,
            .offer = [](M ctx) {
                // Remove is hidden whenever add-favorite would run (one folder selected), so the
                // menu never offers both for different targets. Otherwise it runs on the current
                // location, but only when that location is a favourite that can be removed.
                return !ctx.single_selected_folder() && ctx.location_is_removable_favourite()
                    ? MenuOffer::runs(ctx.location)
                    : MenuOffer::hidden();
            },
            .publish = Publish::Folder,
            .published_when = [](R ctx, E) { return ctx.location_is_favourite; },
            .availability = favourite_availability, .decode = decoders::remove_favourite,
            .run = [](C& c, Call call) { return c.remove_favourite(call); } },
        { .id = "new-folder", .address = "files.new-folder", .kind = OperationEffect, .label = "New folder",
            .menu_label = "files-menu-new-folder", .menus = InPlainMenu, .menu_place = 300,
            .chords = { { { "n", ChordMods::PrimaryShift } } }, .help_line = "files-shortcuts-new-folder",
            .needs = NeedsCreate | NeedsIdle, .publish = Publish::Folder,
            .payload = [](R, E) { return nlohmann::json("New Folder"); },
            .availability = [](R ctx) {
                // Publication of new-folder depends on can_create_items. The payload and
                // input_default both give "New Folder", the name used when an invocation supplies
                // none.
                return ctx.can_create_items
                    ? Availability::yes()
                    : Availability::no("location_unavailable", "The current location cannot contain a new folder");
            },
            .input_label = "Folder name", .input_default = "New Folder", .decode = decoders::new_folder,
            .run = [](C& c, Call call) { return c.new_folder(call); } },
        { .id = "paste", .address = "files.paste", .kind = OperationEffect, .label = "Paste",
            .menu_label = "files-menu-paste", .menus = InPlainMenu, .menu_place = 290,
            .offer = [](M ctx) { return ctx.clipboard_has_items ? MenuOffer::runs() : MenuOffer::hidden(); },
            .chords = { { { "v", ChordMods::Primary } } }, .help_line = "files-shortcuts-edit",
            .needs = NeedsCreate | NeedsIdle, .publish = Publish::Folder,
            .availability = [](R ctx) {
                // The menu offer reads clipboard_has_items while this availability reads
                // clipboard_empty. Paste is still published with an empty clipboard, marked
                // unavailable with the clipboard_empty code and a hint text.
                return ctx.clipboard_empty ? Availability::no("clipboard_empty", "Copy or cut files before pasting")
                                           : Availability::yes();
            },
            .run = [](C& c, Call call) { return c.paste(call); } },
        { .id = "undo-trash", .scope = Scope::Folder, .operation = "undo-trash", .kind = OperationEffect,
            .label = "files-undo-move-trash", .chords = { { { "z", ChordMods::Primary } } },
            .help_line = "files-shortcuts-edit", .needs = NeedsIdle, .publish = Publish::Folder,
            .published_when = [](R ctx, E) { return ctx.undo_trash_available; },
            .run = [](C& c, Call) { c.undo_move_to_trash(); return done(); } },
        { .id = "empty-trash", .scope = Scope::Folder, .operation = "empty-trash", .kind = OperationEffect,
            .label = "files-menu-empty-trash", .menu_label = "files-menu-empty-trash", .menus = InTrashMenu,
            .menu_place = 300, .needs = NeedsIdle, .publish = Publish::Folder,
            .published_when = [](R ctx, E) { return ctx.holds_trash; },
            .destructive = true, .decode = decoders::only_in_trash,
            .run = [](C& c, Call call) { return c.empty_trash(call); } },

        // ---- Entry resources, in published order ------------------------------------------
        { .id = "reveal", .address = "files.reveal-record", .kind = OperationNavigation, .label = "files-action-reveal",
            .publish = Publish::Entry, .published_when = is_record,
            .payload = [](R, E entry) { return nlohmann::json(model::format_uuid(*entry->record_id)); },
            .decode = decoders::reveal,
            .run = [](C& c, Call call) { return c.reveal_record(call); } },
        { .id = "open", .address = "files.open", .kind = OperationNavigation, .label = "files-menu-open",
            .menu_label = "files-menu-open", .menus = InPlainMenu | InTrashMenu | InArchiveMenu, .menu_place = 100,
            .offer = open_primary, .chords = { { { "Enter" } } }, .help_line = "files-shortcuts-open",
            .publish = Publish::Entry,
            .payload = [](R, E entry) { return nlohmann::json(entry_resource_id(*entry)); },
            .decode = decoders::open, .run = [](C& c, Call call) { return c.open(call); } },
        { .id = "rename", .address = "files.rename", .kind = OperationEffect, .label = "files-menu-rename",
            .menu_label = "files-menu-rename", .menus = InPlainMenu, .menu_place = 110, .offer = with_selection,
            .chords = { { { "F2" } } }, .help_line = "files-shortcuts-open", .needs = NeedsRename | NeedsIdle,
            .publish = Publish::EntryOutsideTrash,
            .payload = [](R, E entry) { return nlohmann::json::array({ entry_resource_id(*entry), entry->name }); },
            .input_label = "files-action-rename-prompt", .decode = decoders::rename,
            .run = [](C& c, Call call) { return c.rename(call); } },
        { .id = "send-nearby", .scope = Scope::Entry, .operation = "send-nearby", .kind = OperationNavigation,
            .label = "files-menu-send-nearby", .menu_label = "files-menu-send-nearby", .menus = InPlainMenu,
            .menu_place = 203, .offer = [](M ctx) { return ctx.selection_size() == 1 ? MenuOffer::runs() : MenuOffer::hidden(); },
            .publish = Publish::EntryLookupOnly, .run = [](C& c, Call) { return c.send_nearby(); } },
        { .id = "restore", .scope = Scope::Entry, .operation = "restore", .kind = OperationEffect,
            .label = "files-menu-restore", .menu_label = "files-menu-restore", .menus = InTrashMenu,
            .menu_place = 200, .offer = with_selection, .needs = NeedsIdle, .publish = Publish::EntryInTrash,
            .decode = decoders::only_in_trash, .run = [](C& c, Call) { c.restore(); return done(); } },
        { .id = "delete-permanently", .scope = Scope::Entry, .operation = "purge", .kind = OperationEffect,
            .label = "files-menu-delete-permanently", .menu_label = "files-menu-delete-permanently",
            .menus = InTrashMenu, .menu_place = 201, .offer = with_selection, .needs = NeedsIdle,
            .publish = Publish::EntryInTrash,
            .destructive = true, .decode = decoders::only_in_trash,
            .run = [](C& c, Call call) { return c.delete_permanently(call); } },
        { .id = "copy", .scope = Scope::Entry, .operation = "copy", .kind = OperationEffect, .label = "files-menu-copy",
            .menu_label = "files-menu-copy", .menus = InPlainMenu, .menu_place = 201, .offer = with_selection,
            .chords = { { { "c", ChordMods::Primary } } }, .help_line = "files-shortcuts-edit", .needs = NeedsTake,
            .publish = Publish::EntryOutsideTrash,
            .run = [](C& c, Call) { c.copy_selection(ClipboardMode::Copy); return done(); } },
        { .id = "cut", .scope = Scope::Entry, .operation = "cut", .kind = OperationEffect, .label = "files-menu-cut",
            .menu_label = "files-menu-cut", .menus = InPlainMenu, .menu_place = 200, .offer = with_selection,
            .chords = { { { "x", ChordMods::Primary } } }, .help_line = "files-shortcuts-edit", .needs = NeedsTake,
            .publish = Publish::EntryOutsideTrash,
            .run = [](C& c, Call) { c.copy_selection(ClipboardMode::Cut); return done(); } },
        { .id = "copy-location", .scope = Scope::Entry, .operation = "copy-location", .kind = OperationEffect,
            .label = "files-menu-copy-location", .menu_label = "files-menu-copy-location", .menus = InPlainMenu,
            .menu_place = 202, .offer = with_selection, .publish = Publish::EntryOutsideTrash,
            .run = [](C& c, Call) { return c.copy_location(); } },
        { .id = "trash", .scope = Scope::Entry, .operation = "trash", .kind = OperationEffect,
            .label = "files-menu-move-trash", .menu_label = "files-menu-move-trash", .menus = InPlainMenu,
            .menu_place = 400, .offer = with_selection, .chords = { { { "Delete" } } },
            .help_line = "files-shortcuts-context", .needs = NeedsRemove | NeedsIdle, .publish = Publish::EntryOutsideTrash,
            .decode = decoders::trash, .run = [](C& c, Call call) { return c.move_to_trash(call); } },
        { .id = "properties", .scope = Scope::Entry, .operation = "properties", .kind = OperationNavigation,
            .label = "files-menu-properties", .menu_label = "files-menu-properties", .menus = InPlainMenu,
            .menu_place = 260, .offer = one_primary, .publish = Publish::Entry,
            .run = [](C& c, Call) { c.show_properties(); return done(); } },
        // ---- Sharing: people, the one-time link and link choices, the sheet, revoking ----------
        { .id = "share-people", .menus = InPlainMenu, .menu_place = 261, .offer = one_primary,
            .expand = share_people_entries },
        { .id = "share-link-choices", .menus = InPlainMenu, .menu_place = 263, .offer = one_primary,
            .expand = share_link_entries },
        { .id = "sharing", .scope = Scope::Entry, .operation = "sharing", .kind = OperationNavigation,
            .label = "files-sharing-access", .menu_label = "files-sharing-access", .menus = InPlainMenu,
            .menu_place = 270,
            .offer = [](M ctx) {
                // Same pattern as with_history: the single-primary test runs first, and the entry
                // is read only after it succeeded.
                auto offer = one_primary(ctx);
                // The line runs only for an entry whose share field is set. For example, a single
                // selected entry without share data hides "files-sharing-access", while the
                // share-people and share-revoke rows build their own entries.
                return offer.kind == MenuOffer::Kind::Runs && ctx.entries[*ctx.valid_primary()].share ? offer
                                                                                                        : MenuOffer::hidden();
            },
            .publish = Publish::EntryOutsideTrash, .run = [](C& c, Call) { return c.show_sharing(); } },
        { .id = "share-revoke", .menus = InPlainMenu, .menu_place = 276, .offer = one_primary,
            .expand = revoke_entries },
        { .id = "history", .scope = Scope::Entry, .operation = "history", .kind = OperationNavigation,
            .label = "files-version-history", .menu_label = "files-version-history", .menus = InPlainMenu,
            .menu_place = 280, .offer = with_history,
            .takes_entry = [](model::FileEntry const& entry) { return entry.history.has_value(); },
            .publish = Publish::EntryOutsideTrash,
            .run = [](C& c, Call) { return c.open_history(std::nullopt); } },
        { .id = "restore-previous", .menu_label = "files-restore-previous", .menus = InPlainMenu, .menu_place = 281,
            .offer = [](M ctx) {
                // Builds on with_history, so one selected primary entry that has a history is
                // already assured before the history is dereferenced.
                auto offer = with_history(ctx);
                // A further condition: previous_version must find a version in that history,
                // otherwise the line is hidden. The row has no address and no publication, so it
                // is reached only from the plain menu.
                return offer.kind == MenuOffer::Kind::Runs && previous_version(*ctx.entries[*ctx.valid_primary()].history)
                    ? offer
                    : MenuOffer::hidden();
            },
            .run = [](C& c, Call) { return c.open_previous_version(); } },
        { .id = "resolve-conflicts", .menus = InPlainMenu, .menu_place = 282, .offer = with_history,
            .expand = [](M ctx) {
                // The row offers one line per conflict instead of one line of its own. When
                // with_history does not run, it returns an empty list so no conflict lines appear.
                // Each line is expected to reach the resolve-conflict row by its own address.
                return with_history(ctx).kind == MenuOffer::Kind::Runs
                    ? conflict_menu_entries(ctx.entries[*ctx.valid_primary()])
                    : std::vector<MenuEntry> {};
            } },
        { .id = "resolve-conflict", .address = "files.resolve-conflict", .kind = OperationEffect, .deferred = true,
            .decode = decoders::resolve_conflict, .run = [](C& c, Call call) { return c.resolve_conflict_command(call); } },
        { .id = "history-activity", .address = "files.history-activity", .kind = OperationEffect,
            .decode = decoders::history_activity, .run = [](C& c, Call call) { return c.show_version_activity(call); } },
        { .id = "compress", .scope = Scope::Entry, .operation = "compress", .kind = OperationEffect,
            .label = "files-archive-compress", .menu_label = "files-archive-compress", .menus = InPlainMenu,
            .menu_place = 230, .offer = with_selection, .needs = NeedsCreate | NeedsIdle, .publish = Publish::EntryTreeOnly,
            .run = [](C& c, Call) { c.compress(); return done(); } },
        { .id = "extract", .scope = Scope::Entry, .operation = "extract", .kind = OperationEffect,
            .label = "files-archive-extract-here", .menu_label = "files-archive-extract-here", .menus = InPlainMenu,
            .menu_place = 220, .offer = archive_selected, .needs = NeedsCreate | NeedsIdle,
            .publish = Publish::EntryTreeOnly,
            .published_when = is_archive_entry, .run = [](C& c, Call) { c.extract_selected(); return done(); } },
        { .id = "availability", .scope = Scope::Entry, .operation = "availability", .kind = OperationNavigation,
            .label = "files-availability-title-short", .menu_label = "files-availability-title-short",
            .menus = InPlainMenu, .menu_place = 275,
            .offer = [](M ctx) {
                // Single-primary test first, then the entry's availability field.
                auto offer = one_primary(ctx);
                // Menu and publication read the same field: the menu looks at the primary entry,
                // while published_when looks at each entry, so an entry without availability data
                // gets neither the menu line nor the action.
                return offer.kind == MenuOffer::Kind::Runs && ctx.entries[*ctx.valid_primary()].availability
                    ? offer
                    : MenuOffer::hidden();
            },
            .publish = Publish::Entry, .published_when = [](R, E entry) { return entry && entry->availability.has_value(); },
            .run = [](C& c, Call) { return c.show_availability(); } },
        STORAGE_ROW("keep-offline", "keep-offline", "files-keep-offline", 240, can_keep_offline,
            StorageRequest::KeepOffline),
        { .id = "automatic-storage", .scope = Scope::Entry, .operation = "automatic-storage", .kind = OperationEffect,
            .label = "files-use-automatic-storage", .menu_label = "files-use-automatic-storage", .menus = InPlainMenu,
            .menu_place = 241, .menu_separated = true,
            .offer = [](M ctx) {
                // Three outcomes. If any selected entry can use automatic storage, the line runs.
                // Otherwise, if any is pinned by a parent folder, an inert line shows
                // "files-pinned-by-parent". If neither holds, the line is hidden.
                if (any_selected(ctx, can_use_automatic))
                    return MenuOffer::runs();
                // A pin that comes from a parent folder is changed there: say so, run nothing.
                auto offer = any_selected(ctx, pinned_by_parent) ? MenuOffer::inert() : MenuOffer::hidden();
                // The label is set on a hidden offer as well; a hidden offer shows nothing, so the
                // label only matters for the inert case.
                offer.label = "files-pinned-by-parent";
                return offer;
            },
            .publish = Publish::Entry, .published_when = [](R, E entry) { return entry && can_use_automatic(*entry); },
            .run = [](C& c, Call) { return c.request_storage(StorageRequest::UseAutomatic); } },
        STORAGE_ROW("free-local-space", "free-local-space", "files-free-local-space", 242, can_free_space,
            StorageRequest::FreeSpace),
        STORAGE_ROW("retry-download", "retry-transfer", "files-retry-download", 243, can_retry, StorageRequest::Retry),
        { .id = "share-link", .address = "files.share-link", .kind = OperationEffect,
            .label = "Create one-time share link", .menu_label = "files-copy-one-time-link", .menus = InPlainMenu,
            .menu_place = 262,
            .offer = [](M ctx) { return one_primary(ctx).kind == MenuOffer::Kind::Runs && can_share(ctx) ? MenuOffer::runs()
                                                                                                        : MenuOffer::hidden(); },
            .publish = Publish::Entry, .published_when = is_record,
            .payload = [](R, E entry) { return nlohmann::json(entry_resource_id(*entry)); }, .deferred = true,
            .decode = decoders::share_link, .run = [](C& c, Call call) { return c.share_link(call); } },

        // ---- Reached by keys, menus, the toolbar or their own address only -----------------
        { .id = "new-file", .menu_label = "files-menu-new-file", .menus = InPlainMenu, .menu_place = 301,
            .offer = [](M ctx) { return ctx.has_templates ? MenuOffer::runs() : MenuOffer::hidden(); },
            .needs = NeedsCreate, .run = [](C& c, Call) { c.show_template_menu(); return done(); } },
        { .id = "new-from-template", .address = "files.new-from-template", .kind = OperationEffect,
            .needs = NeedsCreate | NeedsIdle, .decode = decoders::new_from_template,
            .run = [](C& c, Call call) { return c.new_from_template(call); } },
        { .id = "extract-archive", .menu_label = "files-archive-extract", .menus = InArchiveMenu, .menu_place = 200,
            .needs = NeedsIdle, .run = [](C& c, Call) { c.extract_archive(); return done(); } },
        { .id = "select-all", .chords = { { { "a", ChordMods::Primary } } }, .help_line = "files-shortcuts-open",
            .run = [](C& c, Call) { c.select_all(); return done(); } },
        { .id = "zoom-reset", .chords = { { { "0", ChordMods::Primary } } }, .help_line = "files-shortcuts-size",
            .run = [](C& c, Call) { c.set_zoom(0); return done(); } },
        { .id = "edit-location", .chords = { { { "l", ChordMods::Primary } } }, .help_line = "files-shortcuts-location",
            .run = [](C& c, Call) { c.edit_location(); return done(); } },
        { .id = "remote-account", .address = "files.remote-account", .kind = OperationNavigation,
            .decode = decoders::remote_account,
            .run = [](C& c, Call call) { return c.remote_account(call); } },
        { .id = "nearby-send", .address = "files.nearby-send", .kind = OperationEffect,
            .decode = decoders::nearby_send, .run = [](C& c, Call call) { return c.nearby_send(call); } },
        { .id = "nearby-decide", .address = "files.nearby-decide", .kind = OperationEffect,
            .decode = decoders::nearby_decide, .run = [](C& c, Call call) { return c.nearby_decide(call); } },
        { .id = "nearby-retry", .address = "files.nearby-retry", .kind = OperationEffect,
            .decode = decoders::nearby_retry, .run = [](C& c, Call call) { return c.nearby_retry(call); } },
        { .id = "nearby-cancel", .address = "files.nearby-cancel", .kind = OperationEffect,
            .decode = decoders::nearby_cancel, .run = [](C& c, Call call) { return c.nearby_cancel(call); } },
    };
    // A reference to the static is returned, so rows, and the views and pointers into them that
    // callers keep, remain valid for the rest of the program.
    return table;
}

#undef VIEW_ROW
#undef PANEL_ROW
#undef STORAGE_ROW

}

// The span views the static vector without copying it. Its rows never move, because the vector is
// built once and never changed.
std::span<CommandRow const> command_table() { return rows(); }

}
