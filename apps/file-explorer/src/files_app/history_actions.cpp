/*
 * Derives menu entries, labels, previews and activity items from a file's version history. Version
 * ids in the projection are text, and they are compared by parsing them as UUIDs, so an id that
 * does not parse matches nothing. Heads mark the current versions. conflict_menu_entries sends
 * each conflict through add_conflict_entries, which uses is_head to find the single current
 * version and device_of to name the others. Device keys become short hex ids, which also seed the
 * activity hue through a 64-bit FNV-1a hash.
 */
#include "files_app/history_actions.hpp"

#include "files_app/explorer_resources.hpp"
#include "model/utf8.hpp"

#include <algorithm>
#include <cstdio>

namespace file_explorer::files_app {

namespace h = platform::ui::history;
using model::Uuid;

namespace {

// True when any head string parses to the same UUID; heads that fail to parse are skipped rather
// than ending the search.
bool is_head(model::HistoryProjection const& history, Uuid const& version)
{
    return std::ranges::any_of(history.heads, [&](std::string const& head) {
        auto const id = model::parse_uuid(head);
        return id && *id == version;
    });
}

// A linear search that returns a pointer into history.versions, which stays valid only while the
// projection lives unchanged.
model::HistoryVersion const* find_version(model::HistoryProjection const& history, Uuid const& version)
{
    for (auto const& v : history.versions) {
        auto const id = model::parse_uuid(v.id);
        if (id && *id == version)
            return &v;
    }
    return nullptr;
}

// The device of a listed version; a version the projection does not list is named by its id.
std::string device_of(model::HistoryProjection const& history, Uuid const& version)
{
    if (auto const* v = find_version(history, version))
        return device_short_id(v->actor.device);
    // An unlisted version falls back to the first 8 characters of its formatted UUID, the same
    // shape as conflict_short_id, instead of a device id.
    return model::format_uuid(version).substr(0, 8);
}

command::ExplorerCommand resolve(command::ConflictStrategy strategy, Uuid const& conflict, Uuid const& version)
{
    return command::ResolveConflict { strategy, conflict, version };
}

void add_conflict_entries(std::vector<MenuEntry>& out, model::FileEntry const& entry, model::FileConflictV1 const& c)
{
    auto const& history = *entry.history;
    // A conflict is offered only while it is open and exactly one of its versions is a head; with
    // zero or several heads there is no single current version to keep, so it adds nothing.
    auto const heads = std::ranges::count_if(c.versions, [&](Uuid const& v) { return is_head(history, v); });
    if (c.status != model::ConflictStatus::Open || heads != 1)
        return;
    // Dereferencing the result is sound because the count above found exactly one head.
    auto const current = *std::ranges::find_if(c.versions, [&](Uuid const& v) { return is_head(history, v); });
    auto const conflict = conflict_short_id(c.id);
    using S = command::ConflictStrategy;
    // Each offered conflict starts with a separator, so two open conflicts give two separated
    // groups.
    out.push_back(MenuEntry { .separator = true });
    out.push_back(MenuEntry { .label = "files-resolve-keep-current", .command = resolve(S::KeepCurrent, c.id, current),
        .label_args = { { "conflict", conflict } } });
    bool const mergeable = offers_merge_review(entry.name);
    // Every non-current version gets "use other", then a merge review for .txt or .vdoc names,
    // then "keep both", each tagged with that version's device. For example, three versions with
    // one head give 1 + 2×2 entries after the separator, or 1 + 2×3 when mergeable.
    for (auto const& other : c.versions) {
        if (other == current)
            continue;
        auto const device = device_of(history, other);
        out.push_back(MenuEntry { .label = "files-resolve-use-other", .command = resolve(S::UseOther, c.id, other),
            .label_args = { { "conflict", conflict }, { "device", device } } });
        if (mergeable)
            out.push_back(MenuEntry { .label = "files-merge-review-menu",
                .command = command::OpenMergeReview { c.id, other }, .label_suffix = " · " + device });
        out.push_back(MenuEntry { .label = "files-strategy-keep-both", .command = resolve(S::KeepBoth, c.id, other),
            .label_suffix = " · " + device });
    }
}

// FNV-1a: each byte is XORed into the hash before the multiply, and unsigned overflow wraps modulo
// 2^64.
std::uint64_t fnv1a64(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char const b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}

std::string conflict_short_id(Uuid const& conflict) { return model::format_uuid(conflict).substr(0, 8); }

std::string device_short_id(model::Key32 const& device)
{
    std::string out;
    char hex[3];
    // Only the first 6 key bytes are printed, two lower-case hex digits each; hex holds the two
    // digits plus the terminator that snprintf writes.
    for (std::size_t i = 0; i < 6; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", device[i]);
        out += hex;
    }
    return out;
}

std::string_view provenance_label_id(model::FileProvenance const& provenance)
{
    using K = model::FileProvenance::Kind;
    switch (provenance.kind) {
    case K::Create: return "files-history-action-created";
    case K::Edit: return "files-history-action-edited";
    case K::Rename: return "files-history-action-renamed";
    case K::Move: return "files-history-action-moved";
    case K::Delete: return "files-history-action-deleted";
    case K::Restore: return "files-history-action-restored";
    case K::ConflictResolution: return "files-history-action-conflict-resolved";
    }
    // Reached only for a kind outside the switch's cases, which reads as the generic "changed"
    // action.
    return "files-history-action-changed";
}

std::string_view provenance_label_id(std::string_view provenance)
{
    struct Row {
        std::string_view name;
        std::string_view id;
    };
    // Names are compared exactly, case included, so "edit" falls through to the generic "changed"
    // id.
    static constexpr Row rows[] = { { "Create", "files-history-action-created" }, { "Edit", "files-history-action-edited" },
        { "Rename", "files-history-action-renamed" }, { "Move", "files-history-action-moved" },
        { "Delete", "files-history-action-deleted" }, { "Restore", "files-history-action-restored" },
        { "ConflictResolution", "files-history-action-conflict-resolved" } };
    for (auto const& row : rows)
        if (row.name == provenance)
            return row.id;
    return "files-history-action-changed";
}

std::optional<std::string> previous_version(model::HistoryProjection const& history)
{
    // Walks from the last listed version back and takes the first one that is not a head, has a
    // content hash and has an id that parses. Unlike is_head, the head test here compares raw
    // strings, and the id is returned re-formatted from its parsed UUID.
    for (auto it = history.versions.rbegin(); it != history.versions.rend(); ++it) {
        bool const head = std::ranges::find(history.heads, it->id) != history.heads.end();
        auto const id = model::parse_uuid(it->id);
        if (!head && it->content_hash && id)
            return model::format_uuid(*id);
    }
    return std::nullopt;
}

bool offers_merge_review(std::string_view file_name)
{
    // A name with no dot, or with only a leading dot such as ".txt", has no extension. "Notes.TXT"
    // lower-cases to "txt" and qualifies; "a.tar.txt" is judged by the part after the last dot
    // only.
    auto const dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    std::string ext(file_name.substr(dot + 1));
    for (char& ch : ext)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return ext == "txt" || ext == "vdoc";
}

std::vector<MenuEntry> conflict_menu_entries(model::FileEntry const& entry)
{
    std::vector<MenuEntry> out;
    // An entry without history gives an empty list.
    if (!entry.history)
        return out;
    for (auto const& c : entry.history->conflicts)
        add_conflict_entries(out, entry, c);
    return out;
}

std::string_view resolving_status_id(command::ConflictStrategy strategy)
{
    switch (strategy) {
    case command::ConflictStrategy::KeepCurrent: return "files-keeping-current";
    case command::ConflictStrategy::UseOther: return "files-applying-other";
    case command::ConflictStrategy::KeepBoth: return "files-strategy-keep-both";
    case command::ConflictStrategy::Merge: return "files-merging-versions";
    }
    // Reached only for a value outside the four enumerators.
    return "files-keeping-current";
}

model::ConflictStrategy model_strategy(command::ConflictStrategy strategy)
{
    // Converts through the underlying integer, so the two enums must keep matching enumerator
    // values.
    return static_cast<model::ConflictStrategy>(static_cast<int>(strategy));
}

h::Preview preview_version(std::string_view version_id, h::PreviewInput const& input)
{
    h::Preview out { "File revision " + std::string(version_id), {} };
    // Empty content is checked first. Readable text must be valid UTF-8 with no NUL byte; anything
    // else is treated as media that has no preview.
    if (auto const* bytes = std::get_if<std::string_view>(&input)) {
        if (bytes->empty())
            out.body = "Empty recorded content";
        else if (model::is_valid_utf8(*bytes) && bytes->find('\0') == std::string_view::npos)
            out.body = std::string(*bytes);
        else
            out.body = "This historical media format has no read-only Files preview";
    } else if (std::holds_alternative<h::NoContentReference>(input)) {
        out.body = "This version has no recorded content reference";
    } else {
        out.body = "Historical content unavailable: " + std::string(h::read_error_name(std::get<h::ReadError>(input)));
    }
    return out;
}

double activity_hue(model::Key32 const& device)
{
    // The hash modulo 360 gives a whole number of degrees from 0 to 359, so a device keeps the
    // same hue across all its versions.
    return static_cast<double>(fnv1a64(device_short_id(device)) % 360);
}

h::ActivityItem version_activity(model::FileEntry const& entry, model::HistoryVersion const& version,
    ActivityTexts const& texts)
{
    h::ActivityItem item;
    // The localized action label, then " · ", then the entry's name, e.g. the edited label
    // followed by " · notes.txt".
    item.text = texts.label(provenance_label_id(version.provenance)) + " · " + entry.name;
    item.person = texts.person(version.actor.person);
    item.timestamp_ms = version.timestamp_ms;
    item.hue_degrees = activity_hue(version.actor.device);
    item.resource_kind = "files.entry";
    item.resource_id = entry_resource_id(entry);
    item.application_id = "org.zarn.Files";
    item.application_name = "Files";
    item.facets = { { "version", version.id } };
    return item;
}

}
