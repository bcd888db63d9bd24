// Reading the command table: rows by id, address and operation, key chords, published actions and
// the static part of dispatching an invocation.
#include "files_app/command_table.hpp"

#include "platform/actions/operation_type.hpp"

#include <cctype>

namespace file_explorer::files_app {

using platform::ui::ActionInput;
using platform::ui::ActionSpec;
using platform::ui::InvokeAnswer;
using nlohmann::json;

namespace {

// Folder and entry rows share one address per scope. Own rows carry their own address, so this
// returns empty for them.
std::string_view scope_address(Scope scope)
{
    switch (scope) {
    case Scope::Folder: return "files.folder-command";
    case Scope::Entry: return "files.entry-command";
    case Scope::Own: break;
    }
    return {};
}

// Only a single-character key is lowered; named keys keep their case. Example: "N" becomes "n"
// while "Delete" stays as it is.
std::string lowered(std::string_view key)
{
    std::string out(key);
    if (out.size() == 1)
        out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
    return out;
}

}

// Linear search in table order; the first row with the id wins.
CommandRow const* find_command(std::string_view id)
{
    for (auto const& row : command_table())
        if (row.id == id)
            return &row;
    return nullptr;
}

// Returns the first row matching both scope and operation; the same operation name can exist under
// the other scope.
CommandRow const* find_command(Scope scope, std::string_view operation)
{
    for (auto const& row : command_table())
        if (row.scope == scope && row.operation == operation)
            return &row;
    return nullptr;
}

// Only Own rows are matched, and an empty address never matches, even when an empty address is
// asked for.
CommandRow const* find_command_by_address(std::string_view address)
{
    for (auto const& row : command_table())
        if (row.scope == Scope::Own && !row.address.empty() && row.address == address)
            return &row;
    return nullptr;
}

// None demands no modifiers and an exact key; Any ignores modifiers. The Primary variants lower a
// one-character key before comparing, so their chord keys must be lowercase to match, and
// PrimaryShift also needs Shift. Primary does not exclude Shift, so a row earlier in the table
// with a Primary chord also takes the shifted press.
bool chord_matches(Chord const& chord, platform::ui::KeyEvent const& key)
{
    if (chord.key.empty())
        return false;
    bool const primary = platform::ui::has_primary(key.mods);
    switch (chord.mods) {
    case ChordMods::None: return key.mods == platform::ui::ModNone && key.key == chord.key;
    case ChordMods::Any: return key.key == chord.key;
    case ChordMods::Primary: return primary && lowered(key.key) == chord.key;
    case ChordMods::PrimaryShift:
        return primary && (key.mods & platform::ui::ModShift) != 0 && lowered(key.key) == chord.key;
    }
    return false;
}

// Table order decides between rows whose chords match the same key.
CommandRow const* command_for_key(platform::ui::KeyEvent const& key)
{
    for (auto const& row : command_table())
        for (auto const& chord : row.chords)
            if (chord_matches(chord, key))
                return &row;
    return nullptr;
}

// Example: a Primary chord on "n" reads "Primary + N"; None and Any chords show only the key.
std::string chord_text(Chord const& chord)
{
    std::string key(chord.key);
    if (key.size() == 1)
        key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    switch (chord.mods) {
    case ChordMods::Primary: return "Primary + " + key;
    case ChordMods::PrimaryShift: return "Primary + Shift + " + key;
    case ChordMods::None:
    case ChordMods::Any: break;
    }
    return key;
}

// The publish rule picks where a row appears: folder rows have no entry, and the tree and lookup
// variants split entry rows outside the trash by the tree flag. The optional published_when hook
// can only narrow the result further.
bool published_in(CommandRow const& row, ResourceContext const& ctx, model::FileEntry const* entry, bool tree)
{
    bool where = false;
    switch (row.publish) {
    case Publish::Never: return false;
    case Publish::Folder: where = entry == nullptr; break;
    case Publish::Entry: where = entry != nullptr; break;
    case Publish::EntryOutsideTrash: where = entry && !ctx.holds_trash; break;
    case Publish::EntryInTrash: where = entry && ctx.holds_trash; break;
    case Publish::EntryTreeOnly: where = entry && !ctx.holds_trash && tree; break;
    case Publish::EntryLookupOnly: where = entry && !ctx.holds_trash && !tree; break;
    }
    return where && (!row.published_when || row.published_when(ctx, entry));
}

// The row's own payload builder wins. Otherwise a folder row sends its operation name and an entry
// row sends [operation, resource id]; an entry row with no entry, and an Own row without a
// builder, get no payload. A non-empty input label adds one text input named value, the argument
// with_value reads.
ActionSpec action_of(CommandRow const& row, ResourceContext const& ctx, model::FileEntry const* entry)
{
    ActionSpec action { .id = std::string(row.id), .label = std::string(row.label),
        .address = std::string(row.scope == Scope::Own ? row.address : scope_address(row.scope)), .kind = row.kind };
    if (row.payload)
        action.payload = row.payload(ctx, entry);
    else if (row.scope == Scope::Folder)
        action.payload = std::string(row.operation);
    else if (row.scope == Scope::Entry && entry)
        action.payload = json::array({ std::string(row.operation), entry_resource_id(*entry) });
    if (row.availability)
        action.availability = row.availability(ctx);
    if (!row.input_label.empty()) {
        std::optional<json> fallback;
        if (row.input_default)
            fallback = json(std::string(*row.input_default));
        action.with_contract({ ActionInput { .name = "value", .kind = platform::ui::InputKind::Text,
            .label = std::string(row.input_label), .default_value = std::move(fallback) } });
    }
    if (row.destructive)
        action.as_destructive();
    if (row.deferred)
        action.with_execution(platform::ui::Execution::Deferred, true);
    return action;
}

// Kind 7 passes only if it is a known operation type and also equals the row's own kind. A
// mismatch on an Own row is not handled; on folder and entry rows it fails with the invalid-kind
// text.
std::optional<InvokeAnswer> refuse_kind(CommandRow const& row, int kind)
{
    // Only the kinds the framework knows, and only the row's own: kind 7 is no navigation.
    if (platform::actions::is_known_operation_type(kind) && kind == row.kind)
        return std::nullopt;
    if (row.scope == Scope::Own)
        return InvokeAnswer::not_handled();
    return InvokeAnswer::failed(invalid_kind_text);
}

// Routes by address. The folder address takes the operation as a string payload, and an unknown
// operation is not handled. The entry address needs an all-string array of at least two,
// [operation, resource]; its row may be null and its kind is not checked here. Any other address
// must belong to an Own row.
std::expected<Resolved, InvokeAnswer> resolve_invocation(std::string_view address, int kind, json const& payload)
{
    if (address == scope_address(Scope::Folder)) {
        if (!payload.is_string())
            return std::unexpected(InvokeAnswer::failed("missing file command"));
        auto const* row = find_command(Scope::Folder, payload.get_ref<std::string const&>());
        if (!row)
            return std::unexpected(InvokeAnswer::not_handled());
        if (auto refused = refuse_kind(*row, kind))
            return std::unexpected(*refused);
        return Resolved { row, {} };
    }
    if (address == scope_address(Scope::Entry)) {
        if (!payload.is_array())
            return std::unexpected(InvokeAnswer::failed("missing file command"));
        for (auto const& item : payload)
            if (!item.is_string())
                return std::unexpected(InvokeAnswer::failed("missing file command"));
        if (payload.size() < 2)
            return std::unexpected(InvokeAnswer::failed("missing file resource"));
        // The entry is looked up before the operation and its kind are judged.
        return Resolved { find_command(Scope::Entry, payload[0].get_ref<std::string const&>()),
            payload[1].get<std::string>() };
    }
    auto const* row = find_command_by_address(address);
    if (!row)
        return std::unexpected(InvokeAnswer::not_handled());
    if (auto refused = refuse_kind(*row, kind))
        return std::unexpected(*refused);
    return Resolved { row, {} };
}

}
