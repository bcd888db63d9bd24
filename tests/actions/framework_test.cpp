/*
 * Tests the checks the action framework applies to declared actions. enforce_operation_type
 * accepts a payload only when it matches the action's own operation kind and payload shape.
 * derive_input fills an action's input slot from caller arguments. ActionAddress encodes a
 * resource id and an action id as one text split by a single '#', and decodes it back.
 * ActionBinding turns the unit actions of a resource tree into controls. The factories in the
 * anonymous namespace build a fresh ActionSpec per call, so the case tables can reuse them, and
 * each table-driven loop tags a failure with its case name.
 */
#include "platform/actions/action_address.hpp"
#include "platform/actions/action_binding.hpp"
#include "platform/actions/derive_input.hpp"
#include "platform/actions/operation_type.hpp"

#include <gtest/gtest.h>

using namespace platform::actions;
using platform::ui::ActionArgs;
using nlohmann::json;

namespace {

// An effect of kind 1 whose payload is a default folder name. Its contract has one text input
// "value" that defaults to the same name, so derive_input with no argument yields "New Folder".
ActionSpec new_folder()
{
    return ActionSpec { "new-folder", "New folder", "files.new-folder", 1, "New Folder" }.with_contract(
        { ActionInput { "value", platform::ui::InputKind::Text, "Folder name", json("New Folder") } });
}

ActionSpec rename_action()
{
    // The payload is a pair whose last element starts empty. The DeriveInput cases show that the
    // "value" argument fills that slot, so {"value": "b.txt"} gives ["files.entry:ab", "b.txt"].
    return ActionSpec { "rename", "Rename", "files.rename", 1, json::array({ "files.entry:ab", "" }) }.with_contract(
        { ActionInput { "value", platform::ui::InputKind::Text, "New name" } });
}

// A unit action: null payload and no inputs. The "payload for a unit action" case shows that any
// non-null payload is refused as a shape error.
ActionSpec refresh() { return ActionSpec { "refresh", "Refresh folder", "files.refresh", 1, nullptr }; }
// Kind 2 is the navigation kind in these cases. With a plain text payload and no inputs it is the
// one action ActionBinding::unit_for accepts on the folder below.
ActionSpec back() { return ActionSpec { "back", "Back", "files.folder-command", 2, "back" }; }

}

// Kinds 1 and 2 are known and are refused only when they differ from the action's declared kind.
// Kinds 0 and 3 are refused as unknown before any shape check.
TEST(EnforceOperationType, AcceptsOnlyTheDeclaredTypeAndShape)
{
    using K = TypeMismatch::Kind;
    struct Case {
        char const* name;
        ActionSpec action;
        int kind;
        json payload;
        // nullopt means the call must succeed; otherwise it holds the refusal category expected.
        std::optional<K> refused;
    } const cases[] = {
        { "name for a new folder", new_folder(), 1, "Reports", std::nullopt },
        { "navigation kind for an effect", new_folder(), 2, "Reports", K::OperationMismatch },
        { "effect kind for a navigation", back(), 1, "back", K::OperationMismatch },
        { "kind nobody knows", new_folder(), 3, "Reports", K::UnknownOperation },
        { "kind zero", refresh(), 0, nullptr, K::UnknownOperation },
        { "array where a text is published", new_folder(), 1, json::array({ "Reports" }), K::PayloadShape },
        { "null where a text is published", new_folder(), 1, nullptr, K::PayloadShape },
        { "rename pair", rename_action(), 1, json::array({ "files.entry:ab", "b.txt" }), std::nullopt },
        { "rename pair too short", rename_action(), 1, json::array({ "files.entry:ab" }), K::PayloadShape },
        { "rename name not a text", rename_action(), 1, json::array({ "files.entry:ab", 7 }), K::PayloadShape },
        { "no payload stays none", refresh(), 1, nullptr, std::nullopt },
        { "payload for a unit action", refresh(), 1, "x", K::PayloadShape },
    };
    for (auto const& c : cases) {
        // The result holds a value on acceptance, or an error carrying a kind and a message.
        auto r = enforce_operation_type(c.action, c.kind, c.payload);
        if (!c.refused) {
            // The ternary reads error() only on failure, so a passing case never touches the error
            // side.
            EXPECT_TRUE(r.has_value()) << c.name << ": " << (r ? "" : r.error().message);
        } else {
            // ASSERT ends the test here, so error() is never read from a successful result.
            ASSERT_FALSE(r.has_value()) << c.name;
            EXPECT_EQ(r.error().kind, *c.refused) << c.name;
            // Every refusal must explain itself; an empty message counts as a failure even when
            // the kind matches.
            EXPECT_FALSE(r.error().message.empty()) << c.name;
        }
    }
}

TEST(DeriveInput, FillsTheInputSlotFromTheArguments)
{
    // Each case pairs caller arguments with the payload derive_input should build from the
    // action's contract and default payload.
    struct Case {
        char const* name;
        ActionSpec action;
        json args;
        std::optional<json> payload; // nothing: refused
    } const cases[] = {
        { "default name", new_folder(), json::object(), json("New Folder") },
        { "typed name", new_folder(), { { "value", "Reports" } }, json("Reports") },
        { "null argument takes the default", new_folder(), { { "value", nullptr } }, json("New Folder") },
        { "empty name", new_folder(), { { "value", "" } }, std::nullopt },
        { "number for a text", new_folder(), { { "value", 5 } }, std::nullopt },
        { "rename fills the last element", rename_action(), { { "value", "b.txt" } },
            json::array({ "files.entry:ab", "b.txt" }) },
        { "rename without a name", rename_action(), json::object(), std::nullopt },
        { "no inputs keeps the payload", back(), { { "value", "ignored" } }, json("back") },
    };
    for (auto const& c : cases) {
        // For an action with no inputs the arguments are ignored: the back case passes "value" and
        // still gets "back".
        auto r = derive_input(c.action, ActionArgs(c.args));
        if (c.payload) {
            // r.error() is streamed directly, so derive_input reports its refusal as printable
            // text.
            ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
            EXPECT_EQ(*r, *c.payload) << c.name;
            // What derive_input builds always passes the type check of its own action.
            EXPECT_TRUE(enforce_operation_type(c.action, c.action.kind, *r).has_value()) << c.name;
        } else {
            // Refused cases cover an empty text, a number for a text input, and a missing input
            // that has no default.
            EXPECT_FALSE(r.has_value()) << c.name;
        }
    }
}

// The ids carry '#', '%' and non-ASCII characters in both parts. encode must escape them so that
// decoding restores the exact pair.
TEST(ActionAddress, RoundTripsAnyIdAndRefusesMalformedText)
{
    ActionAddress const round_trips[] = {
        { "files.entry:0123abcd", "open" },
        { "files.record:a#b%c", "reveal" },
        { "%23", "x#y" },
        { "naïve ✓", "open" },
    };
    for (auto const& a : round_trips) {
        auto text = a.encode();
        // Exactly one raw '#' after encoding shows that any '#' inside the ids was escaped,
        // leaving only the separator.
        EXPECT_EQ(std::count(text.begin(), text.end(), '#'), 1) << text;
        auto back = ActionAddress::decode(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, a);
    }
    // Ids with no special characters pass through unchanged: "files.place:ff" + "#" + "open".
    EXPECT_EQ((ActionAddress { "files.place:ff", "open" }.encode()), "files.place:ff#open");
    // Refused texts: no separator, two separators, a bad escape ("%zz") or a cut-off one ("%2"),
    // and an empty resource or action part.
    for (auto const* bad : { "no-separator", "a#b#c", "%zz#open", "#open", "files.place:ff#", "%2#x" })
        EXPECT_FALSE(ActionAddress::decode(bad).has_value()) << bad;
}

// Only actions that are available and take no input can be bound without arguments.
TEST(ActionBinding, BindsOnlyAvailableUnitActions)
{
    auto folder = Resource { "files.folder", "files.folder:01", "/home/u" };
    folder.with_action(back())
        .with_action(new_folder())
        .with_action(ActionSpec { "paste", "Paste", "files.paste", 1, nullptr }.with_availability(
            Availability::no("clipboard_empty", "Copy or cut files before pasting")));
    auto entry = Resource { "files.entry", "files.entry:02", "a.txt" };
    entry.with_action(ActionSpec { "trash", "Move to Trash", "files.entry-command", 1,
        json::array({ "trash", "files.entry:02" }) });
    folder.with_child(entry);

    // unit_for finds the action by id on the given resource. The binding's target is the pair
    // (resource id, action id), and its address, kind and payload are the action's own.
    auto b = ActionBinding::unit_for("toolbar.back", folder, "back");
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->target, (ActionAddress { "files.folder:01", "back" }));
    EXPECT_EQ(b->address, "files.folder-command");
    EXPECT_EQ(b->kind, 2);
    EXPECT_EQ(b->payload, "back");
    // new-folder declares an input contract, so it cannot run without arguments.
    EXPECT_FALSE(ActionBinding::unit_for("x", folder, "new-folder")) << "takes an input";
    EXPECT_FALSE(ActionBinding::unit_for("x", folder, "paste")) << "unavailable";
    EXPECT_FALSE(ActionBinding::unit_for("x", folder, "missing"));

    // Each chord pairs a key and modifier with an action id. Ctrl+V points at paste, which is
    // unavailable.
    KeyChord const chords[] = { { "Delete", platform::ui::ModNone, "trash" }, { "v", platform::ui::ModCtrl, "paste" },
        { "ArrowLeft", platform::ui::ModAlt, "back" } };
    Resource const tree[] = { folder };
    // The search reaches children, since trash lives on the child entry. Paste is dropped, leaving
    // two bindings in chord order.
    auto bindings = semantic_action_bindings(tree, chords);
    ASSERT_EQ(bindings.size(), 2u);
    // The control name is "zarn.key-action:" followed by the action id.
    EXPECT_EQ(bindings[0].control, "zarn.key-action:trash");
    EXPECT_EQ(bindings[0].target.resource, "files.entry:02");
    EXPECT_EQ(bindings[1].control, "zarn.key-action:back");
}
