/*
 * Runs the explorer's trash commands over a TrashService and turns each result into a
 * TrashOutcome: a localized status, whether to reload, and the undo record the explorer keeps
 * next. Move to Trash takes a snapshot of the Trash folder's entries before and after the service
 * call, and the set difference becomes the undo record. Restore, Delete Permanently and Undo map
 * selected paths to the service's items by location through match_trash_items. Paths are compared
 * component by component, so redundant slashes and "." parts do not matter.
 */
#include "fileops/trash_commands.hpp"

#include "i18n/i18n.hpp"
#include "model/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <system_error>
#include <string_view>

namespace file_explorer::fileops {

using model::RawPath;
using platform::services::TrashItem;
using platform::services::TrashService;

namespace {

// Components without empty and "." ones, so "/a//b/./" and "/a/b" compare equal.
std::vector<std::string_view> components(std::string_view path)
{
    // For "/a//b/./" the result is ["/", "a", "b"], and for "a/b" it is ["", "a", "b"], so an
    // absolute path never equals a relative one. ".." parts are kept, not resolved.
    std::vector<std::string_view> out;
    out.push_back(path.starts_with('/') ? "/" : "");
    while (!path.empty()) {
        auto const slash = path.find('/');
        std::string_view const part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view {} : path.substr(slash + 1);
        if (!part.empty() && part != ".")
            out.push_back(part);
    }
    return out;
}

// The plain byte comparison settles an exact match without splitting either path.
bool same_location(std::string_view a, std::string_view b) { return a == b || components(a) == components(b); }

// The trash item's data lies in its trash folder's "files" folder under its trash name; selected
// paths are matched against this path.
std::string data_path(TrashItem const& item) { return item.trash_folder + "/files/" + item.name; }

std::int64_t count_of(std::size_t n) { return static_cast<std::int64_t>(n); }

// The undo record is passed through, so a failed command can leave the explorer's existing record
// in place.
TrashOutcome failed(char const* id, std::string const& error, std::optional<TrashUndoRecord> undo = std::nullopt)
{
    return { i18n::tr_args(id, { { "error", error } }), false, std::move(undo), false };
}

// Returns no undo record, so the explorer's record is dropped.
TrashOutcome undo_unavailable() { return { i18n::tr("files-undo-trash-unavailable"), false, std::nullopt, false }; }

}

std::optional<RawPath> trash_folder()
{
    auto folder = TrashService::home_files_folder();
    if (!folder)
        return std::nullopt;
    return RawPath(std::move(*folder));
}

bool is_trash_view(RawPath const& location, std::optional<RawPath> const& trash)
{
    return trash && same_location(location.native(), trash->native());
}

void prepare_trash_view(RawPath const& location, std::optional<RawPath> const& trash)
{
    if (!is_trash_view(location, trash))
        return;
    std::error_code ignored;
    // Errors are ignored here; listing the folder reports them.
    std::filesystem::create_directories(std::filesystem::path(trash->native()), ignored);
}

std::optional<std::set<std::string>> trash_snapshot(RawPath const& trash)
{
    std::set<std::string> out;
    DIR* dir = ::opendir(trash.c_str());
    // A Trash that was never used does not exist yet: it is empty, so the first Move to Trash
    // can be undone too.
    if (!dir)
        return errno == ENOENT ? std::optional(out) : std::nullopt;
    // Each entry becomes prefix plus name. Undo compares these strings exactly against a later
    // snapshot built the same way, and match_trash_items compares them by components against
    // data_path.
    std::string prefix = std::string(trash.native());
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    while (dirent const* entry = ::readdir(dir)) {
        std::string_view const name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // A std::set keeps the entries sorted, which the set_difference in move_to_trash requires.
        out.insert(prefix + std::string(name));
    }
    ::closedir(dir);
    return out;
}

platform::Result<std::vector<TrashItem>> match_trash_items(TrashService& service, std::vector<std::string> const& paths)
{
    auto listed = service.list();
    if (!listed)
        return std::unexpected(listed.error());
    std::vector<TrashItem> matched;
    for (auto& item : *listed) {
        std::string const data = data_path(item);
        // Every listed item is checked against every selected path, so the cost grows with items
        // times paths.
        if (std::ranges::any_of(paths, [&](std::string const& path) { return same_location(path, data); }))
            matched.push_back(std::move(item));
    }
    return matched;
}

TrashOutcome move_to_trash(TrashService& service, std::optional<RawPath> const& trash, RawPath const& location,
    std::vector<std::string> const& selection, std::optional<TrashUndoRecord> const& undo)
{
    // With nothing selected there is no status, and the caller's undo record is kept unchanged.
    if (selection.empty())
        return { {}, false, undo, false };
    // Items already in the Trash are only ever deleted for good, and only after confirmation.
    if (is_trash_view(location, trash))
        return { {}, false, undo, true };
    // There is no snapshot when there is no Trash folder or it cannot be read; then this move gets
    // no undo record.
    auto const before = trash ? trash_snapshot(*trash) : std::nullopt;
    // A failed move keeps the previous undo record.
    if (auto moved = service.move_to_trash(selection); !moved)
        return failed("files-delete-failed", moved.error(), undo);
    // Left empty unless the difference is reliable, so a successful move without one replaces the
    // old record with none.
    std::optional<TrashUndoRecord> record;
    if (before) {
        if (auto const after = trash_snapshot(*trash)) {
            TrashUndoRecord added;
            // For example, with before {A}, after {A, B, C} and two items selected, added.paths is
            // {B, C}, and its size matches the selection.
            std::ranges::set_difference(*after, *before, std::back_inserter(added.paths));
            // Anything else (an item that went to a volume's trash, another program trashing or
            // emptying meanwhile) makes the difference unreliable, so there is no undo.
            if (added.paths.size() == selection.size())
                record = std::move(added);
        }
    }
    return { i18n::tr_args("files-moved-to-trash", { { "count", count_of(selection.size()) } }), true,
        std::move(record), false };
}

namespace {

// The selected entries that no trash item stands for (no information file), as one reason.
std::optional<std::string> unmatched_text(std::vector<std::string> const& selection, std::vector<TrashItem> const& matched)
{
    // Unmatched entries are joined with ", " by their last path component in lossy UTF-8. For
    // example, an unmatched "/t/files/x" gives "x: no trash information file says where it came
    // from".
    std::string names;
    for (auto const& path : selection) {
        if (std::ranges::any_of(matched, [&](TrashItem const& item) { return same_location(path, data_path(item)); }))
            continue;
        auto const slash = path.find_last_of('/');
        // A path without a slash is used whole.
        names += (names.empty() ? "" : ", ") + model::lossy_utf8(slash == std::string::npos ? path : path.substr(slash + 1));
    }
    if (names.empty())
        return std::nullopt;
    return names + ": no trash information file says where it came from";
}

}

TrashOutcome restore_from_trash(TrashService& service, std::vector<std::string> const& selection)
{
    // An empty selection returns a default outcome: no status, no reload and no undo record.
    if (selection.empty())
        return {};
    auto matched = match_trash_items(service, selection);
    if (!matched)
        return failed("files-restore-failed", matched.error());
    std::size_t restored = 0;
    std::optional<std::string> error;
    // When nothing matched, the service is not called, and the reason comes from unmatched_text
    // alone.
    if (!matched->empty()) {
        if (auto done = service.restore(*matched, &restored); !done)
            error = done.error();
    }
    // An error from the service takes precedence over the unmatched-entries reason.
    if (!error)
        error = unmatched_text(selection, *matched);
    if (!error)
        return { i18n::tr_args("files-restored", { { "count", count_of(restored) } }), true, std::nullopt, false };
    // Nothing restored is a failure, not "Restored 0 items"; some restored says how many of each.
    if (restored == 0)
        return failed("files-restore-failed", *error);
    // The failed count includes both unmatched entries and items the service did not restore. For
    // example, 3 selected with 2 restored gives failed 1.
    return { i18n::tr_args("files-restore-partial",
                 { { "count", count_of(restored) }, { "failed", count_of(selection.size() - restored) },
                     { "error", *error } }),
        true, std::nullopt, false };
}

TrashConfirmation permanent_delete_confirmation(std::size_t count)
{
    return {
        i18n::tr("files-permanent-delete-title"),
        i18n::tr_args("files-permanent-delete-summary", { { "count", count_of(count) } }),
        i18n::tr("files-permanent-delete-loss"),
        i18n::tr("files-permanent-delete-confirm"),
    };
}

std::optional<TrashConfirmation> empty_trash_confirmation(std::size_t shown_rows)
{
    // With zero rows there is no sheet, and the caller shows trash_already_empty_status instead.
    if (shown_rows == 0)
        return std::nullopt;
    return TrashConfirmation {
        i18n::tr("files-empty-trash-title"),
        i18n::tr_args("files-empty-trash-summary", { { "count", count_of(shown_rows) } }),
        i18n::tr("files-permanent-delete-loss"),
        i18n::tr("files-empty-trash-confirm"),
    };
}

std::string trash_already_empty_status() { return i18n::tr("files-trash-already-empty"); }

TrashOutcome delete_permanently(TrashService& service, std::vector<std::string> const& selection)
{
    auto matched = match_trash_items(service, selection);
    if (!matched)
        return failed("files-delete-failed", matched.error());
    if (auto purged = service.purge(*matched); !purged)
        return failed("files-delete-failed", purged.error());
    // The count is the number of matched items, not the selection size.
    return { i18n::tr_args("files-permanently-deleted", { { "count", count_of(matched->size()) } }), true,
        std::nullopt, false };
}

TrashOutcome empty_trash(TrashService& service)
{
    auto listed = service.list();
    if (!listed)
        return failed("files-empty-trash-failed", listed.error());
    // Purge is called even on an empty list. Emptiness is checked only afterwards to choose the
    // status.
    if (auto purged = service.purge(*listed); !purged)
        return failed("files-empty-trash-failed", purged.error());
    if (listed->empty())
        return { trash_already_empty_status(), true, std::nullopt, false };
    return { i18n::tr_args("files-emptied-trash", { { "count", count_of(listed->size()) } }), true, std::nullopt,
        false };
}

TrashOutcome undo_move_to_trash(TrashService& service, std::optional<RawPath> const& trash,
    std::optional<TrashUndoRecord> const& undo)
{
    // Without a record or a Trash folder there is nothing to compare against.
    if (!undo || !trash)
        return undo_unavailable();
    // Items trashed since do not matter; one of ours gone (restored, purged, emptied) ends the undo.
    auto const now = trash_snapshot(*trash);
    // Every recorded path must still be in the current snapshot; extra entries from later trashing
    // are ignored.
    if (!now || !std::ranges::all_of(undo->paths, [&](std::string const& path) { return now->contains(path); }))
        return undo_unavailable();
    auto matched = match_trash_items(service, undo->paths);
    if (!matched)
        return failed("files-undo-trash-failed", matched.error(), undo);
    // An entry without its information file cannot be put back; restoring only the rest would
    // look like a successful undo, so nothing is restored.
    if (matched->size() != undo->paths.size())
        return undo_unavailable();
    // On failure the record is kept, so the undo can be tried again.
    if (auto restored = service.restore(*matched); !restored)
        return failed("files-undo-trash-failed", restored.error(), undo);
    return { i18n::tr_args("files-undo-trash-restored", { { "count", count_of(matched->size()) } }), true,
        std::nullopt, false };
}

}
