/*
 * Checks the command table against everything that reads it. resolve_invocation and refuse_kind
 * turn an address, kind and JSON payload into one row or a refusal, and command_for_key maps key
 * chords to rows. Each row needs a unique id, kind 1 or 2 when invocable, some behavior, and shown
 * chords that appear in its translated help line. Every toolbar command id must name a row.
 */
#include "files_app/command_table.hpp"
#include "files_app/shortcuts_sheet.hpp"
#include "i18n/i18n.hpp"
#include "views/toolbar/toolbar_menus.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using namespace file_explorer;
using files_app::command_table;
using nlohmann::json;
using platform::ui::InvokeAnswer;

namespace {

// "row ID", "error TEXT" or "not handled": what the static part of dispatch makes of an invocation.
std::string resolved(std::string_view address, int kind, json const& payload)
{
    // Resolution comes first, and refuse_kind can only run once a row is known. A resolution
    // without a row is reported as an unknown operation rather than as an error.
    auto r = files_app::resolve_invocation(address, kind, payload);
    if (!r)
        return r.error().kind == InvokeAnswer::Kind::NotHandled ? "not handled" : "error " + r.error().error;
    if (!r->row)
        return "unknown operation";
    if (auto refused = files_app::refuse_kind(*r->row, kind))
        return refused->kind == InvokeAnswer::Kind::NotHandled ? "not handled" : "error " + refused->error;
    return "row " + std::string(r->row->id);
}

}

TEST(CommandTable, InvocationsResolveToOneRowWithItsOwnKind)
{
    // Used for a known row invoked with a kind it does not take; "back" accepts 2, so kind 1 gives
    // this text.
    std::string const invalid = std::string("error ") + files_app::invalid_kind_text;
    json const entry = json::array({ "copy-location", "files.entry:00" });
    struct Case {
        char const* address;
        int kind;
        json payload;
        std::string expected;
    };
    // The cases show aliases ("terminal" runs open-terminal, "purge" runs delete-permanently). An
    // unknown folder command is not handled, while an unknown entry command resolves without a
    // row. Entry commands need an array of a command string and a resource id, and each missing or
    // non-string part has its own error. A wrong kind on files.open or files.new-folder is not
    // handled rather than an error.
    Case const cases[] = {
        { "files.folder-command", 2, "back", "row back" },
        { "files.folder-command", 1, "back", invalid },
        { "files.folder-command", 7, "grid", invalid },
        { "files.folder-command", 0, "hidden", invalid },
        { "files.folder-command", 1, "terminal", "row open-terminal" },
        { "files.folder-command", 2, "frobnicate", "not handled" },
        { "files.folder-command", 2, 5, "error missing file command" },
        { "files.entry-command", 1, entry, "row copy-location" },
        { "files.entry-command", 2, entry, invalid },
        { "files.entry-command", 1, json::array({ "purge", "files.entry:00" }), "row delete-permanently" },
        { "files.entry-command", 1, json::array({ "frobnicate", "files.entry:00" }), "unknown operation" },
        { "files.entry-command", 1, json::array(), "error missing file resource" },
        { "files.entry-command", 1, json::array({ "copy" }), "error missing file resource" },
        { "files.entry-command", 1, "copy", "error missing file command" },
        { "files.entry-command", 1, json::array({ "copy", 3 }), "error missing file command" },
        { "files.open", 2, "files.entry:00", "row open" },
        { "files.open", 1, "files.entry:00", "not handled" },
        { "files.open", 7, "files.entry:00", "not handled" },
        { "files.new-folder", 1, "Made", "row new-folder" },
        { "files.new-folder", 2, "Made", "not handled" },
        { "files.refresh", 1, nullptr, "row refresh" },
        { "files.remote-dav", 1, json::array({ "browse", "a" }), "not handled" },
        { "files.no-such-address", 1, nullptr, "not handled" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(resolved(c.address, c.kind, c.payload), c.expected) << c.address << " " << c.kind << " " << c.payload;
}

TEST(CommandTable, KeysRunTheirRow)
{
    using platform::ui::ModCtrl;
    using platform::ui::ModNone;
    using platform::ui::ModShift;
    using platform::ui::ModSuper;
    struct Case {
        char const* key;
        platform::ui::Modifiers mods;
        char const* row; // empty: no row
    };
    // Modifiers must match exactly: Ctrl+n without Shift and F1, Enter or Delete with an extra
    // modifier find no row. Super+Shift with "C" still reaches copy.
    Case const cases[] = {
        { "c", ModCtrl, "copy" },
        { "C", ModSuper | ModShift, "copy" },
        { "n", ModCtrl | ModShift, "new-folder" },
        { "n", ModCtrl, "" },
        { "?", ModShift, "keyboard-shortcuts" },
        { "F1", ModNone, "keyboard-shortcuts" },
        { "F1", ModCtrl, "" },
        { "=", ModCtrl, "zoom-in" },
        { "_", ModCtrl, "zoom-out" },
        { "0", ModCtrl, "zoom-reset" },
        { "Enter", ModNone, "open" },
        { "Enter", ModCtrl, "" },
        { "Delete", ModNone, "trash" },
        { "Delete", ModShift, "" },
        { "ArrowDown", ModNone, "" },
    };
    for (auto const& c : cases) {
        auto const* row = files_app::command_for_key({ .key = c.key, .mods = c.mods });
        EXPECT_EQ(row ? std::string(row->id) : std::string(), c.row) << c.key << " " << int(c.mods);
    }
}

TEST(CommandTable, RowsAgreeWithTheSheetTheToolbarAndTheDispatcher)
{
    std::set<std::string_view> ids;
    for (auto const& row : command_table()) {
        SCOPED_TRACE(std::string(row.id));
        EXPECT_TRUE(ids.insert(row.id).second) << "two rows share this id";
        // Only rows reachable by invocation, either not Own in scope or with an address, must
        // carry kind 1 or 2.
        bool const invocable = row.scope != files_app::Scope::Own || !row.address.empty();
        if (invocable) {
            EXPECT_TRUE(row.kind == 1 || row.kind == 2);
        }
        // A row needs at least one of run, decode or expand, or it could never do anything.
        EXPECT_TRUE(row.run || row.decode || row.expand) << "a row that does nothing";
        // A shown chord is written in the sheet's line for it, so the reference cannot drift.
        for (auto const& chord : row.chords) {
            if (chord.key.empty() || !chord.shown)
                continue;
            // ASSERT ends the whole test here, so a row whose help line is not in the shortcuts
            // sheet stops all later rows from being checked.
            ASSERT_NE(std::ranges::find(files_app::shortcuts_detail_ids, row.help_line),
                files_app::shortcuts_detail_ids.end());
            EXPECT_NE(i18n::tr(std::string(row.help_line)).find(files_app::chord_text(chord)), std::string::npos)
                << files_app::chord_text(chord);
        }
    }
    // Every command id the toolbar uses must resolve through find_command.
    for (auto const id : views::command_ids)
        EXPECT_NE(files_app::find_command(id), nullptr) << id;
}
