/*
 * Tests the explorer's resource ids and the resource tree it publishes. Locators are fixed
 * digests, pinned to known values, and ids for record entries are UUID text, so they survive
 * renames. build_resources turns a ResourceContext, which holds the location, entries, templates,
 * places and flags, into a single root folder. That root's actions, availability and children
 * depend on the flags. lookup_resource answers for a single id, including entries beyond the
 * published limit. The last test runs each action through platform derive_input and
 * enforce_operation_type to show that its payload fits its kind.
 */
#include "files_app/explorer_resources.hpp"
#include "platform/actions/derive_input.hpp"
#include "platform/actions/operation_type.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace file_explorer;
using files_app::ResourceContext;
using files_app::TemplateItem;
using platform::ui::Resource;

namespace {

// No record_id is set, so the entry's resource id comes from its path, folder + "/" + name.
model::FileEntry entry(std::string const& folder, std::string const& name, bool dir = false)
{
    model::FileEntry e;
    e.name = name;
    e.path = model::RawPath(folder + "/" + name);
    e.is_dir = dir;
    return e;
}

// Kept in order so the tests check action order as well as membership.
std::vector<std::string> action_ids(Resource const& r)
{
    std::vector<std::string> ids;
    for (auto const& a : r.actions)
        ids.push_back(a.id);
    return ids;
}

std::vector<std::string> child_kinds(Resource const& r)
{
    std::vector<std::string> kinds;
    for (auto const& c : r.children)
        kinds.push_back(c.kind);
    return kinds;
}

// A plain folder /home/u/work with a file, an archive and a folder, one template and two places.
struct Fixture {
    // In the tree's children these entries come after one template and two places, so notes.txt is
    // children[3] and pack.zip is children[4].
    std::vector<model::FileEntry> entries { entry("/home/u/work", "notes.txt"), entry("/home/u/work", "pack.zip"),
        entry("/home/u/work", "src", true) };
    std::vector<TemplateItem> templates { { "/home/u/Templates/Text.txt", "Text.txt" } };
    std::vector<favorites::PlaceRecord> places { { "Home", "/home/u", true, favorites::PlaceGlyph::Home },
        { "Trash", "/home/u/.local/share/Trash/files", false, favorites::PlaceGlyph::Trash } };
    // Only published when error_page_shown is set.
    std::vector<Resource> retry { files_app::retry_button_resource("Try again") };

    // Returns a fresh copy, so each test can change flags without touching the others.
    ResourceContext ctx() const
    {
        ResourceContext c;
        c.location = "/home/u/work";
        c.location_text = "/home/u/work";
        c.entries = entries;
        c.templates = templates;
        c.places = places;
        c.retry_resources = retry;
        return c;
    }
};

}

// Each locator is 32 hex characters. Pinning the values means any change to the salt or to the
// byte encoding changes every published id.
TEST(ExplorerResourceIds, LocatorsAreTheSaltedDigestOfTheRawPath)
{
    // Expected values computed with Python's hashlib over salt + 8-byte big-endian length + bytes.
    struct Case {
        std::string path;
        char const* locator;
    };
    // The cases include an empty path and a byte that is not valid UTF-8. The raw bytes are hashed
    // as they are.
    for (auto const& c : std::vector<Case> {
             { "/home/u/Documents", "b8353d7cbd7811b6c4892f7c1dde6e4c" },
             { "", "260f37899466da945af7b38fc3e7aec7" },
             { "/tmp/caf\xe9", "efc24e9edb7bb1aebf8a4dac31712f83" },
         })
        EXPECT_EQ(files_app::path_locator(c.path), c.locator) << c.path;

    // Folder, place and plain entry ids share one locator for the same path and differ only in
    // their prefix. The entry's path is "/home/u" + "/" + "Documents".
    EXPECT_EQ(files_app::folder_resource_id("/home/u/Documents"), "files.folder:b8353d7cbd7811b6c4892f7c1dde6e4c");
    EXPECT_EQ(files_app::place_resource_id("/home/u/Documents"), "files.place:b8353d7cbd7811b6c4892f7c1dde6e4c");
    auto plain = entry("/home/u", "Documents", true);
    EXPECT_EQ(files_app::entry_resource_id(plain), "files.entry:b8353d7cbd7811b6c4892f7c1dde6e4c");

    // Templates hash the path as text alone; an invalid byte counts as U+FFFD.
    EXPECT_EQ(files_app::template_resource_id("/home/u/Templates/Text.txt"),
        "files.template:9fdc138da90bf7bae84dca41bbb57926");
    // The 0xff byte is hashed as U+FFFD text, unlike path_locator, which takes the bytes raw.
    EXPECT_EQ(files_app::template_resource_id("/t/caf\xff"), "files.template:d4248d8b42a8d180ce558a3dc054de71");
}

TEST(ExplorerResourceIds, NearbyLocatorsSeparateTransfersFromDestinations)
{
    // Expected digests computed independently with Python's hashlib over the same bytes.
    std::array<std::uint8_t, 16> id {};
    // The id bytes are 0, 1, …, 15.
    for (std::size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<std::uint8_t>(i);
    // The same id gives a different locator for each kind, so a transfer and a destination never
    // share one.
    EXPECT_EQ(files_app::nearby_locator(files_app::NearbyLocatorKind::Transfer, id), "3116845ee1b071f65ce72b850b85a722");
    EXPECT_EQ(files_app::nearby_locator(files_app::NearbyLocatorKind::Destination, id),
        "39bfed53c295492fbde2f2c3920ae603");
    // A transfer's resource id has the prefix "nearby-transfer:", not a "files." prefix.
    EXPECT_EQ(files_app::nearby_transfer_resource_id(id), "nearby-transfer:3116845ee1b071f65ce72b850b85a722");
}

TEST(ExplorerResourceIds, RecordEntriesKeepTheirIdAcrossRenames)
{
    auto e = entry("/w", "a.txt");
    // The 16 bytes appear in the id as lowercase hex grouped 8-4-4-4-12.
    e.record_id = model::RecordId { 0x67, 0xe5, 0x50, 0x44, 0x10, 0xb1, 0x42, 0x6f, 0x92, 0x47, 0xbb, 0x68, 0x0e, 0x5f,
        0xe0, 0xc8 };
    EXPECT_EQ(files_app::entry_resource_id(e), "files.record:67e55044-10b1-426f-9247-bb680e5fe0c8");

    std::vector<model::FileEntry> shown { entry("/w", "x"), e };
    shown[1].path = model::RawPath("/w/renamed.txt");
    // Found at index 1 even though the path changed, because a record is matched on its UUID.
    EXPECT_EQ(files_app::find_entry_by_resource_id(shown, "files.record:67e55044-10b1-426f-9247-bb680e5fe0c8"), 1u);
    // Other spellings of the same UUID are not the published id.
    EXPECT_EQ(files_app::find_entry_by_resource_id(shown, "files.record:67E55044-10B1-426F-9247-BB680E5FE0C8"),
        std::nullopt);
    // A plain entry found by its old path is gone after a rename.
    auto const old_id = files_app::entry_resource_id(entry("/w", "x"));
    // A plain entry's id follows its path, so after the rename to /w/y the old id matches nothing.
    shown[0].path = model::RawPath("/w/y");
    EXPECT_EQ(files_app::find_entry_by_resource_id(shown, old_id), std::nullopt);
}

TEST(ExplorerResources, PlainFolderTree)
{
    Fixture f;
    // The tree always has one root, the current folder, with everything else as its children.
    auto const tree = files_app::build_resources(f.ctx());
    ASSERT_EQ(tree.size(), 1u);
    Resource const& folder = tree[0];
    EXPECT_EQ(folder.kind, "files.folder");
    EXPECT_EQ(folder.id, files_app::folder_resource_id("/home/u/work"));
    EXPECT_EQ(folder.label, "/home/u/work");
    // The order is fixed, and paste is listed even while the clipboard is empty. Its availability
    // says why it cannot run.
    EXPECT_EQ(action_ids(folder),
        (std::vector<std::string> { "refresh", "up", "back", "forward", "open-terminal", "toggle-hidden", "list", "grid",
            "sort-name", "sort-size", "sort-type", "sort-modified", "sort-ascending", "sort-descending", "zoom-in",
            "zoom-out", "keyboard-shortcuts", "add-favorite", "new-folder", "paste" }));

    struct Expect {
        char const* id;
        char const* label;
        char const* address;
        int kind;
        nlohmann::json payload;
    };
    // Payloads vary by action: null for refresh, a command word for folder commands, and the
    // default name for new-folder.
    for (auto const& e : std::vector<Expect> {
             { "refresh", "Refresh folder", "files.refresh", 1, nullptr },
             { "back", "Back", "files.folder-command", 2, "back" },
             { "open-terminal", "Open terminal here", "files.folder-command", 1, "terminal" },
             { "toggle-hidden", "Toggle hidden files", "files.folder-command", 2, "hidden" },
             { "keyboard-shortcuts", "Keyboard shortcuts", "files.folder-command", 2, "shortcuts" },
             { "add-favorite", "Add to Favourites", "files.folder-command", 1, "add-favorite" },
             { "new-folder", "New folder", "files.new-folder", 1, "New Folder" },
         }) {
        auto const* a = folder.action(e.id);
        ASSERT_NE(a, nullptr) << e.id;
        EXPECT_EQ(a->label, e.label) << e.id;
        EXPECT_EQ(a->address, e.address) << e.id;
        EXPECT_EQ(a->kind, e.kind) << e.id;
        EXPECT_EQ(a->payload, e.payload) << e.id;
        EXPECT_TRUE(a->availability.available) << e.id;
    }
    // The one input's default equals the payload, so invoking with no value creates "New Folder".
    auto const& input = folder.action("new-folder")->inputs;
    ASSERT_EQ(input.size(), 1u);
    EXPECT_EQ(input[0].label, "Folder name");
    EXPECT_EQ(input[0].default_value, nlohmann::json("New Folder"));

    // Retry resources only with the error page; then templates, places, entries.
    EXPECT_EQ(child_kinds(folder),
        (std::vector<std::string> { "files.template", "files.place", "files.place", "files.entry", "files.entry",
            "files.entry" }));
    // A template's action payload is the template's own resource id.
    auto const& tmpl = folder.children[0];
    EXPECT_EQ(tmpl.label, "Text.txt");
    ASSERT_EQ(tmpl.actions.size(), 1u);
    EXPECT_EQ(tmpl.actions[0].address, "files.new-from-template");
    EXPECT_EQ(tmpl.actions[0].payload, tmpl.id);
    // Places follow templates. Opening a place carries the place's id.
    auto const& place = folder.children[1];
    EXPECT_EQ(place.id, files_app::place_resource_id("/home/u"));
    EXPECT_EQ(place.label, "Home");
    EXPECT_EQ(place.actions[0].address, "files.open");
    EXPECT_EQ(place.actions[0].kind, 2);
    EXPECT_EQ(place.actions[0].payload, place.id);

    // The first entry follows one template and two places.
    auto const& file = folder.children[3];
    EXPECT_EQ(file.label, "notes.txt");
    EXPECT_EQ(action_ids(file),
        (std::vector<std::string> { "open", "rename", "copy", "cut", "copy-location", "trash", "properties", "sharing",
            "history", "compress" }));
    EXPECT_EQ(file.action("open")->payload, file.id);
    // Rename sends the id and the current name. The labels here are message keys, not display
    // text.
    EXPECT_EQ(file.action("rename")->payload, nlohmann::json::array({ file.id, "notes.txt" }));
    EXPECT_EQ(file.action("rename")->inputs.at(0).label, "files-action-rename-prompt");
    EXPECT_EQ(file.action("trash")->payload, nlohmann::json::array({ "trash", file.id }));
    EXPECT_EQ(file.action("copy")->kind, 1);
    EXPECT_EQ(file.action("properties")->kind, 2);
    EXPECT_EQ(file.action("sharing")->label, "files-sharing-access");
    // The archive also offers extraction.
    EXPECT_EQ(action_ids(folder.children[4]).back(), "extract");
    // The extra action is appended after compress, only for the archive entry.
    EXPECT_EQ(folder.children[4].action("extract")->label, "files-archive-extract-here");
}

TEST(ExplorerResources, RecordWithAvailability)
{
    Fixture f;
    // Setting a record_id turns the entry into a files.record with a UUID id built from these
    // bytes.
    f.entries[0].record_id = model::RecordId { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    // Setting availability adds availability, keep-offline, retry-download and share-link after
    // the usual file actions.
    f.entries[0].availability = model::AvailabilityProjection {};
    auto const tree = files_app::build_resources(f.ctx());
    auto const& rec = tree[0].children[3];
    EXPECT_EQ(rec.kind, "files.record");
    EXPECT_EQ(rec.id, "files.record:01020304-0506-0708-090a-0b0c0d0e0f10");
    EXPECT_EQ(action_ids(rec),
        (std::vector<std::string> { "reveal", "open", "rename", "copy", "cut", "copy-location", "trash", "properties",
            "sharing", "history", "compress", "availability", "keep-offline", "retry-download", "share-link" }));
    // Reveal carries the bare UUID, not the whole resource id.
    EXPECT_EQ(rec.action("reveal")->payload, "01020304-0506-0708-090a-0b0c0d0e0f10");
    EXPECT_EQ(rec.action("reveal")->address, "files.reveal-record");
    EXPECT_EQ(rec.action("availability")->kind, 2);
    auto const* link = rec.action("share-link");
    EXPECT_EQ(link->label, "Create one-time share link");
    EXPECT_EQ(link->payload, rec.id);
    // Share-link runs deferred and returns a value.
    EXPECT_EQ(link->execution, platform::ui::Execution::Deferred);
    EXPECT_TRUE(link->returns);
}

TEST(ExplorerResources, TrashAndArchiveLocations)
{
    Fixture f;
    auto trash = f.ctx();
    // With the Trash shown, empty-trash is added last and undo-trash appears.
    trash.holds_trash = true;
    trash.undo_trash_available = true;
    auto tree = files_app::build_resources(trash);
    auto const& folder = tree[0];
    EXPECT_EQ(action_ids(folder).back(), "empty-trash");
    EXPECT_TRUE(folder.action("empty-trash")->destructive);
    EXPECT_EQ(folder.action("empty-trash")->label, "files-menu-empty-trash");
    EXPECT_EQ(folder.action("undo-trash")->label, "files-undo-move-trash");
    // No templates in the Trash.
    EXPECT_EQ(child_kinds(folder).front(), "files.place");
    auto const& trashed = folder.children[2];
    // Trashed items get their own short action set, with restore and permanent deletion instead of
    // trash.
    EXPECT_EQ(action_ids(trashed), (std::vector<std::string> { "open", "restore", "delete-permanently", "properties" }));
    // Permanent deletion sends "purge", where the plain trash action sends "trash".
    EXPECT_EQ(trashed.action("delete-permanently")->payload, nlohmann::json::array({ "purge", trashed.id }));
    EXPECT_TRUE(trashed.action("delete-permanently")->destructive);

    auto archive = f.ctx();
    // A location inside an archive is not a folder and cannot hold new items. Refresh stays
    // available, while favouriting and every creating action are refused with a reason.
    archive.location = "/home/u/pack.zip/docs";
    archive.location_is_folder = false;
    archive.can_create_items = false;
    tree = files_app::build_resources(archive);
    auto const& inside = tree[0];
    EXPECT_TRUE(inside.action("refresh")->availability.available);
    EXPECT_EQ(inside.action("add-favorite")->availability,
        platform::ui::Availability::no("location_unavailable", "The current location cannot be a favourite"));
    EXPECT_EQ(inside.action("new-folder")->availability,
        platform::ui::Availability::no("location_unavailable", "The current location cannot contain a new folder"));
    EXPECT_EQ(inside.children[0].actions[0].availability,
        platform::ui::Availability::no("location_unavailable", "The current location cannot contain a new file"));
    // empty-trash stays absent because this context never set holds_trash.
    EXPECT_EQ(inside.action("empty-trash"), nullptr);

    auto vanished = f.ctx();
    // A vanished location disables even refresh, with its own reason code.
    vanished.location_exists = false;
    vanished.location_is_folder = false;
    tree = files_app::build_resources(vanished);
    EXPECT_EQ(tree[0].action("refresh")->availability,
        platform::ui::Availability::no("location_missing", "The current folder no longer exists"));
}

TEST(ExplorerResources, ConditionalFolderActions)
{
    Fixture f;
    auto c = f.ctx();
    auto tree = files_app::build_resources(c);
    // A new context has an empty clipboard, so paste is listed but refused.
    EXPECT_EQ(tree[0].action("paste")->availability,
        platform::ui::Availability::no("clipboard_empty", "Copy or cut files before pasting"));
    EXPECT_EQ(tree[0].action("undo-trash"), nullptr);
    EXPECT_EQ(tree[0].action("empty-trash"), nullptr);
    EXPECT_EQ(tree[0].action("remove-favorite"), nullptr);

    // Each flag flips one action: paste becomes available, undo-trash appears, add-favorite gives
    // way to remove-favorite, and the retry resources join the children.
    c.clipboard_empty = false;
    c.undo_trash_available = true;
    c.location_is_favourite = true;
    c.error_page_shown = true;
    tree = files_app::build_resources(c);
    EXPECT_TRUE(tree[0].action("paste")->availability.available);
    ASSERT_NE(tree[0].action("undo-trash"), nullptr);
    EXPECT_EQ(tree[0].action("undo-trash")->payload, "undo-trash");
    EXPECT_EQ(tree[0].action("add-favorite"), nullptr);
    auto const* remove = tree[0].action("remove-favorite");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->label, "Remove from Favourites");
    EXPECT_EQ(remove->payload, "remove-favorite");
    // The retry button's resources come first while the error page shows.
    auto const& retry = tree[0].children.front();
    EXPECT_EQ(retry.id, "files.retry");
    EXPECT_EQ(retry.actions.at(0).address, "zarn.ui.control.invoke");
    EXPECT_EQ(retry.actions.at(0).payload, "files.retry");
}

TEST(ExplorerResources, OnlyTheFirst128EntriesArePublishedButAllAreFound)
{
    std::vector<model::FileEntry> many;
    for (int i = 0; i < 200; ++i)
        many.push_back(entry("/d", "f" + std::to_string(i)));
    // With no templates or places, the children are entries only, so the 128 limit keeps f0
    // through f127.
    ResourceContext c;
    c.location = "/d";
    c.entries = many;
    auto const tree = files_app::build_resources(c);
    ASSERT_EQ(tree[0].children.size(), 128u);
    EXPECT_EQ(tree[0].children.back().label, "f127");

    // Lookup searches every entry, so f199 is found although it is past the published limit.
    auto const last = files_app::lookup_resource(c, files_app::entry_resource_id(many[199]));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->label, "f199");
    // The lookup answer offers sending nearby instead of the tree-only archive actions.
    auto const ids = action_ids(*last);
    // A lookup answer offers send-nearby and drops compress, which only the tree offers.
    EXPECT_NE(std::find(ids.begin(), ids.end(), "send-nearby"), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "compress"), ids.end());
}

TEST(ExplorerResources, LookupOrder)
{
    Fixture f;
    auto c = f.ctx();
    EXPECT_EQ(files_app::lookup_resource(c, files_app::folder_resource_id("/home/u/work"))->kind, "files.folder");
    EXPECT_EQ(files_app::lookup_resource(c, files_app::place_resource_id("/home/u"))->label, "Home");
    EXPECT_EQ(files_app::lookup_resource(c, files_app::template_resource_id("/home/u/Templates/Text.txt"))->kind,
        "files.template");
    // The retry resource can only be looked up while the error page shows.
    EXPECT_FALSE(files_app::lookup_resource(c, "files.retry").has_value());
    c.error_page_shown = true;
    EXPECT_EQ(files_app::lookup_resource(c, "files.retry")->id, "files.retry");
    // A well-formed id with an unknown locator, and an empty id, both give no resource.
    EXPECT_FALSE(files_app::lookup_resource(c, "files.entry:00000000000000000000000000000000").has_value());
    EXPECT_FALSE(files_app::lookup_resource(c, "").has_value());
}

TEST(ExplorerResources, InvocationPayloadsFitTheirActions)
{
    Fixture f;
    auto const tree = files_app::build_resources(f.ctx());
    auto const& folder = tree[0];
    auto const& file = folder.children[3];
    struct Case {
        platform::ui::ActionSpec const* action;
        nlohmann::json args;
        nlohmann::json expected;
    };
    // new-folder falls back to its default when no value is given and takes "value" when one is.
    // Rename puts the value into its array payload. back has no input, so it sends its fixed word.
    for (auto const& c : std::vector<Case> {
             { folder.action("new-folder"), nlohmann::json::object(), "New Folder" },
             { folder.action("new-folder"), { { "value", "Drafts" } }, "Drafts" },
             { file.action("rename"), { { "value", "b.txt" } }, nlohmann::json::array({ file.id, "b.txt" }) },
             { folder.action("back"), nlohmann::json::object(), "back" },
         }) {
        // Each derived payload must also pass the operation-type check for its action's kind.
        auto const payload = platform::actions::derive_input(*c.action, platform::ui::ActionArgs(c.args));
        ASSERT_TRUE(payload.has_value()) << c.action->id << ": " << payload.error();
        EXPECT_EQ(*payload, c.expected) << c.action->id;
        EXPECT_TRUE(platform::actions::enforce_operation_type(*c.action, c.action->kind, *payload).has_value())
            << c.action->id;
    }
    // Renaming needs the new name: there is no default to fall back on.
    EXPECT_FALSE(platform::actions::derive_input(*file.action("rename"), platform::ui::ActionArgs()).has_value());
}
