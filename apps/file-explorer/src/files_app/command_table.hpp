// The explorer's command table: one row per command with its id, address, operation kind, payload
// decoder, labels, keys, menu place, where its action is published and its handler. The
// dispatcher of invocations, the key map, the entry menus, the published resources and the
// shortcuts sheet are read from it, so a new command is one row, one handler and one test row.
#pragma once

#include "files_app/explorer_menus.hpp"
#include "files_app/explorer_resources.hpp"
#include "platform/ui/event.hpp"
#include "platform/ui/invocation.hpp"
#include "platform/ui/resource.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::files_app {

class ExplorerController;

// Keys, menus and the toolbar show a command's outcome in the status line; invocations (automation,
// assistive tools) answer with a plain English text as well.
enum class Origin { User, Invocation };

// What a command acts on besides the current location and selection.
struct CommandCall {
    Origin origin = Origin::User;
    std::optional<std::size_t> entry;          // the shown entry an entry command names
    std::optional<std::filesystem::path> path; // a folder, favourite, place or template
    std::optional<std::string> text;           // a name given with the invocation
    std::optional<uint64_t> invocation;        // an effect invocation that waits for the outcome
    std::vector<std::string> arguments;        // the texts of a list payload (remote accounts)
    // 16-byte ids a payload names (a nearby device, transfer, destination) and its flag.
    std::vector<std::array<std::uint8_t, 16>> ids;
    bool flag = false;
};

// What a command needs the shown location to allow; it is refused with the location's text otherwise.
enum Needs : unsigned {
    NeedsNothing = 0,
    NeedsCreate = 1u << 0, // new folders and files, paste, drops, archives made or extracted here
    NeedsRename = 1u << 1,
    NeedsTake = 1u << 2,   // copy, cut, drags
    NeedsRemove = 1u << 3, // Move to Trash
    NeedsFolder = 1u << 4, // a folder on disk (a terminal starts there)
    // No file operation may run meanwhile: one change of the file system at a time.
    NeedsIdle = 1u << 5,
};

// How the modifiers of a key chord must be held. Primary is Control or Super; Primary leaves Shift free.
enum class ChordMods { None, Any, Primary, PrimaryShift };
struct Chord {
    std::string_view key; // a W3C key value; letters match in both cases
    ChordMods mods = ChordMods::None;
    bool shown = true;    // named in the shortcuts sheet (aliases such as "=" for "+" are not)
};

// Where published actions live and how their payload names the command.
enum class Scope {
    Own,    // an address of its own ("files.paste")
    Folder, // "files.folder-command" with the operation as payload
    Entry,  // "files.entry-command" with [operation, entry resource id]
};

// Which resource publishes the action, and where: entry actions differ in the Trash, and a few
// appear only in the published tree or only in the answer of a lookup.
enum class Publish { Never, Folder, Entry, EntryOutsideTrash, EntryInTrash, EntryTreeOnly, EntryLookupOnly };

// The menus a command appears in.
enum MenuSet : unsigned { InNoMenu = 0, InPlainMenu = 1, InTrashMenu = 2, InArchiveMenu = 4 };

// What a menu offers for a row now: nothing, an inert line, or the call it runs.
struct MenuOffer {
    enum class Kind { Hidden, Inert, Runs };
    Kind kind = Kind::Hidden;
    std::optional<std::filesystem::path> path;
    std::string_view label; // replaces the row's menu label when set
    static MenuOffer hidden() { return {}; }
    static MenuOffer inert() { return { Kind::Inert }; }
    static MenuOffer runs(std::optional<std::filesystem::path> path = {}) { return { Kind::Runs, std::move(path) }; }
};

// An invocation as it arrives.
struct Invocation {
    int kind = 0;
    nlohmann::json const& payload;
    platform::ui::ActionArgs const& args;
};

// A decoded call, or the answer that refuses the invocation.
using Decoded = std::expected<CommandCall, platform::ui::InvokeAnswer>;

struct CommandRow {
    std::string_view id;        // the action id where published; the id menus, keys and views use
    Scope scope = Scope::Own;
    std::string_view address;   // own address; none for commands only keys and menus reach
    std::string_view operation; // the payload's operation name of folder and entry commands
    int kind = 0;               // 1 effect, 2 navigation: invocations with another kind are refused
    std::string_view label;     // the published label: plain English or a catalog id
    // Menus: the catalog label, the menus and the place (group × 100 + order; groups are
    // separated), and what the row offers for the menu's context.
    std::string_view menu_label;
    unsigned menus = InNoMenu;
    int menu_place = 0;
    bool menu_separated = false; // a separator sets a run of such rows apart inside their group
    MenuOffer (*offer)(MenuContext const&) = nullptr;
    // Rows that stand for a run of entries made for the context (the sharing entries, one per open
    // conflict) build them here instead of one.
    std::vector<MenuEntry> (*expand)(MenuContext const&) = nullptr;
    // Keys, and the shortcuts sheet line that describes them.
    std::array<Chord, 2> chords {};
    std::string_view help_line;
    unsigned needs = NeedsNothing;
    // An entry command this entry cannot take is refused before the entry is selected.
    bool (*takes_entry)(model::FileEntry const&) = nullptr;
    // Publication: where, when, and the action's details. Folder and entry commands carry their
    // operation (and the entry's id); own addresses build their payload.
    Publish publish = Publish::Never;
    bool (*published_when)(ResourceContext const&, model::FileEntry const*) = nullptr;
    nlohmann::json (*payload)(ResourceContext const&, model::FileEntry const*) = nullptr;
    platform::ui::Availability (*availability)(ResourceContext const&) = nullptr;
    std::string_view input_label;           // the text input "value" the action takes, if any
    std::optional<std::string_view> input_default;
    bool destructive = false;
    bool deferred = false;                  // answers through a completion, with a result
    // Invocations: refines or refuses the call (for entry commands the entry is found first).
    Decoded (*decode)(ExplorerController const&, Invocation const&, CommandCall) = nullptr;
    platform::ui::InvokeAnswer (*run)(ExplorerController&, CommandCall const&) = nullptr;
};

std::span<CommandRow const> command_table();
CommandRow const* find_command(std::string_view id);
CommandRow const* find_command(Scope scope, std::string_view operation);
// The row with its own address (not a folder or entry command).
CommandRow const* find_command_by_address(std::string_view address);

// The row a key press runs, if any.
CommandRow const* command_for_key(platform::ui::KeyEvent const& key);
bool chord_matches(Chord const& chord, platform::ui::KeyEvent const& key);
// "Primary + Shift + N", as the shortcuts sheet writes a chord.
std::string chord_text(Chord const& chord);

// The published action of a row, for the folder (entry null) or an entry.
platform::ui::ActionSpec action_of(CommandRow const& row, ResourceContext const& ctx, model::FileEntry const* entry);
bool published_in(CommandRow const& row, ResourceContext const& ctx, model::FileEntry const* entry, bool tree);

// The static part of dispatching an invocation: which row an address, kind and payload name, or
// the answer that refuses it. Entry commands resolve to their row and the entry's resource id;
// the entry itself is looked up by the caller (visibility comes before an unknown operation).
struct Resolved {
    CommandRow const* row = nullptr; // null only for an entry command whose operation is unknown
    std::string resource;            // entry commands: the entry's resource id
};
std::expected<Resolved, platform::ui::InvokeAnswer> resolve_invocation(std::string_view address, int kind,
    nlohmann::json const& payload);
// The kind check of a resolved entry command, after its entry was found.
std::optional<platform::ui::InvokeAnswer> refuse_kind(CommandRow const& row, int kind);

inline constexpr char invalid_kind_text[] = "file command has an invalid operation kind";
inline constexpr char not_visible_text[] = "file entry is no longer visible";
inline constexpr char not_applied_text[] = "file operation could not be applied";

}
