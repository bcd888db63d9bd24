// Sharing through the explorer: the menu's sharing entries, the sharing sheet, and share changes
// against a scripted share service on a real Unix socket (pending rule, every answer's status,
// the clipboard, the re-read projection and the completion of the action that waits).
#include "files_app/explorer_menus.hpp"
#include "files_app/file_explorer_widget.hpp"
#include "files_app/share_menu.hpp"
#include "files_app/sharing_sheet.hpp"
#include "i18n/i18n.hpp"
#include "model/uuid.hpp"
#include "platform/ui/clipboard.hpp"
#include "support/scripted_share_service.hpp"
#include "support/temp_dir.hpp"
#include "tests/model/projection_fixtures.hpp"
#include "wire/share_messages.hpp"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <thread>

using namespace file_explorer;
using files_app::FileExplorerWidget;
using files_app::MenuEntry;
using files_test::ScriptedShareService;
using nlohmann::json;
using wire::Bytes;

namespace {

// Returns a Key32 with every byte set to fill. For example, key(1) equals Ann's root key in the
// workspace, while key(77) or key(9) matches no listed person.
identity::Key32 key(std::uint8_t fill)
{
    identity::Key32 k {};
    k.fill(fill);
    return k;
}

// Builds a person whose root key is key(root) and who has one device per label, with device keys
// key(root + 100), key(root + 101) and so on. For Ann (root 1), Laptop gets key(101) and Phone
// gets key(102). 101 and 102 are 0x65 and 0x66, which is where the 65… and 66… in the sheet test's
// device lines come from.
identity::Identity person(std::string name, std::uint8_t root, std::vector<std::string> devices)
{
    identity::Identity p { std::move(name), {}, key(root) };
    std::uint8_t n = 0;
    for (auto& label : devices) {
        identity::Device d;
        d.label = std::move(label);
        d.public_key = key(std::uint8_t(root + 100 + n++));
        // The sheet test formats this value as format_epoch_ms(1'700'000'000'000), so the sheet
        // shows it divided by 1'000'000.
        d.issued = 1'700'000'000'000'000'000ULL;
        d.capabilities = { false, false, true, false };
        p.devices.push_back(std::move(d));
    }
    return p;
}

// Starts from the fixture grant and overwrites only the id, subject, status and permission, so
// each call differs from the fixture only in these four fields.
json grant_json(std::string id, json subject, std::string status, std::string permission = "View")
{
    auto g = model_test::grant();
    g["grant_id"] = std::move(id);
    g["subject"] = std::move(subject);
    g["status"] = std::move(status);
    g["permission"] = std::move(permission);
    return g;
}
// Both subjects are JSON as they appear in the share attribute: a person carries a fixture key
// made from fill, and a link carries no key at all.
json person_subject(std::uint8_t fill) { return { { "kind", "person" }, { "person", model_test::key32(fill) } }; }
json const link_subject = { { "kind", "bearer_link" } };

// lsetxattr sets the attribute on the path itself without following a link. The ASSERT returns
// only from this helper, naming the attribute that failed.
void set_attribute(std::filesystem::path const& p, char const* name, std::string_view value)
{
    ASSERT_EQ(lsetxattr(p.c_str(), name, value.data(), value.size(), 0), 0) << name;
}

// Turns a menu into the text a user sees: "-" for a separator, a plain label as it is, and a
// message id through i18n::tr. This lets the tests compare menus against literal strings.
std::vector<std::string> labels(std::vector<MenuEntry> const& menu)
{
    std::vector<std::string> out;
    for (auto const& e : menu)
        out.push_back(e.separator ? "-" : e.label_is_text ? e.label : i18n::tr(e.label));
    return out;
}

// Gives a pointer only when the entry has a command that holds a ShareChoice, and nullptr
// otherwise, so callers can check it before reading options or grant.
command::ShareChoice const* choice_of(MenuEntry const& e)
{
    return e.command ? std::get_if<command::ShareChoice>(&*e.command) : nullptr;
}

// Encodes the response and wraps it in the wire frame, the form the scripted service writes back
// on the socket.
Bytes framed(wire::ShareResponse const& r) { return wire::frame(wire::encode_share_response(r)); }

// A workspace with report.pdf (a record, shared with Ann and by a link) and notes.txt (no record),
// whose root publishes the socket of the scripted share service.
struct Workspace {
    files_test::TempDir home;
    files_test::TempDir root;
    // The socket sits inside the root, and the constructor publishes this path in the root's
    // share-control attribute.
    std::string socket = (root / ".share.sock").string();
    // Links copied by the controller land here, and the tests read them back with text().
    platform::ui::MemoryClipboard clipboard;
    std::unique_ptr<FileExplorerWidget> widget;
    // Ann has two devices, which a person grant must list. Bo has none, which triggers the "no
    // device" refusal.
    identity::IdentityList people { person("Ann", 1, { "Laptop", "Phone" }), person("Bo", 2, {}) };
    // The id of Ann's person grant, so a revoke of other_uuid targets it.
    std::string const grant_id = model_test::other_uuid;

    // The environment variable and all attributes are written before the widget is built, and
    // navigate() comes last, after identities, clipboard and deadline are set.
    Workspace()
    {
        setenv("ZARN_WORKSPACE_ROOTS", root.path().c_str(), 1);
        set_attribute(root.path(), "user.zarn.share-control", socket);
        auto const report = root.write("report.pdf", "data");
        root.write("notes.txt", "text");
        auto const record = *model::parse_uuid(model_test::record_uuid);
        // The record id is stored as the UUID's 16 raw bytes, not as text. notes.txt gets no
        // record id, which is what makes it unshareable.
        set_attribute(report, "user.zarn.record-id", std::string_view(reinterpret_cast<char const*>(record.data()), 16));
        // Starts with two active grants on report.pdf: Ann as a person, and a bearer link whose
        // grant id is the record UUID.
        share({ grant_json(grant_id, person_subject(1), "active"),
            grant_json(model_test::record_uuid, link_subject, "active") });
        widget = std::make_unique<FileExplorerWidget>(std::nullopt, home.path());
        c().set_identities(people);
        c().set_system_clipboard(&clipboard);
        c().set_share_deadline(std::chrono::seconds(5));
        c().navigate(root.path());
    }
    // Unsets the variable that the constructor set, so a later Workspace starts from its own root.
    ~Workspace() { unsetenv("ZARN_WORKSPACE_ROOTS"); }

    // Replaces only the grants of the fixture share document and writes it as JSON into
    // report.pdf's share attribute. A test can call this mid-flight to change what the controller
    // reads after a success.
    void share(json grants)
    {
        auto doc = model_test::share(0);
        doc["grants"] = std::move(grants);
        set_attribute(root / "report.pdf", "user.zarn.share", doc.dump());
    }
    files_app::ExplorerController& c() { return widget->controller(); }
    model::FileEntry const& entry(std::string const& name)
    {
        // Dereferences the find result unchecked, so the name must be in the current listing.
        return *std::ranges::find(widget->state().entries, name, &model::FileEntry::name);
    }
    void select(std::string const& name) { c().select_path(root / name); }
    // An absent status reads as the empty string.
    std::string status() const { return widget->state().status.value_or(""); }
    // The update passes until the change in flight is picked up.
    void settle()
    {
        // At most 500 rounds of 10 ms, about the five-second share deadline set above. Each round
        // calls sync with the current clock so the controller can collect the worker's result.
        for (int i = 0; i < 500 && c().share_pending(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            c().sync(platform::ui::Clock::now());
        }
        // Inside a void member this ASSERT returns only from settle(). The calling test still
        // records the failure.
        ASSERT_FALSE(c().share_pending());
    }
    // One change answered by the service; the status it leaves and the request it sent.
    std::pair<std::string, Bytes> answered(Bytes answer, std::function<void()> const& change)
    {
        // The service is created before the change so the socket is listening when the worker
        // connects. It is destroyed on return, after its request body has been read.
        ScriptedShareService service(socket, std::move(answer));
        change();
        settle();
        return { status(), service.request_body() };
    }
};

}

TEST(SharingMenu, PeopleWithDevicesUpToSixteenThenLinksSheetAndRevokes)
{
    // A single entry that has a record id and a share projection, so the menu offers every sharing
    // entry.
    std::vector<model::FileEntry> entries(1);
    entries[0].path = model::RawPath("/w/report.pdf");
    entries[0].name = "report.pdf";
    // An empty RecordId is enough, because the menu checks that a record id is present, not what
    // it holds.
    entries[0].record_id = model::RecordId {};
    auto share = model::ShareProjection {};
    // An active person grant for key(77), whom no identity matches, so the revoke label shows the
    // short key form.
    share.grants.push_back({ .grant_id = model_test::other_uuid, .subject = model::ShareSubjectPerson { key(77) } });
    share.grants.push_back({ .grant_id = model_test::record_uuid, .subject = model::ShareSubjectBearerLink {} });
    // An active grant whose id is not a UUID gets no revoke entry. The revoked key(99) grant gets
    // none either, leaving exactly two revoke lines.
    share.grants.push_back({ .grant_id = "not-a-uuid", .subject = model::ShareSubjectBearerLink {} });
    share.grants.push_back({ .grant_id = model_test::other_uuid, .subject = model::ShareSubjectPerson { key(99) },
        .status = model::ShareGrantStatus::Revoked });
    entries[0].share = share;
    // "Nobody" has no device and P0–P16 have one each, 17 in all, so both the device rule and the
    // sixteen-person cap are exercised. P0's root is 2, so people[1] is P0, with key(2).
    identity::IdentityList people { person("Nobody", 1, {}) };
    for (std::uint8_t i = 0; i < 17; ++i)
        people.push_back(person("P" + std::to_string(i), std::uint8_t(i + 2), { "Laptop" }));
    std::vector<std::size_t> const selected { 0 };

    files_app::MenuContext ctx { .location = "/w", .entries = entries, .selected = selected, .primary = 0 };
    ctx.identities = &people;
    ctx.share_control = true;
    auto const menu = build_entry_menu(ctx);
    auto const shown = labels(menu);
    auto const first = std::ranges::find(shown, "Share with P0") - shown.begin();
    ASSERT_LT(first, std::ptrdiff_t(shown.size()));
    EXPECT_EQ(shown[first - 1], "Properties…");
    // Sixteen people with a device, nine entries each; the one without a device and P16 are left out.
    EXPECT_EQ(std::ranges::count_if(shown, [](auto const& l) { return l.starts_with("Share with P") && l.find("·") == std::string::npos; }), 16);
    EXPECT_EQ(std::ranges::find(shown, "Share with P16"), shown.end());
    EXPECT_EQ(std::ranges::find(shown, "Share with Nobody"), shown.end());
    // Each person has one plain entry plus 2 permissions × 4 expiries = 9 entries, in the order
    // checked below.
    std::vector<std::string> const one_person(shown.begin() + first, shown.begin() + first + 9);
    EXPECT_EQ(one_person, (std::vector<std::string> { "Share with P0", "Share with P0 · can view · for one day",
                              "Share with P0 · can view · for one week", "Share with P0 · can view · for one month",
                              "Share with P0 · can view · without expiry", "Share with P0 · can edit · for one day",
                              "Share with P0 · can edit · for one week", "Share with P0 · can edit · for one month",
                              "Share with P0 · can edit · without expiry" }));
    // first + 8 is P0's last entry, can edit without expiry. Its options carry P0's single device
    // key and root key(2), and no use limit.
    auto const* composed = choice_of(menu[first + 8]);
    ASSERT_NE(composed, nullptr);
    EXPECT_EQ(composed->options, (sharing::ShareOptions { { people[1].devices[0].public_key }, {}, false, key(2),
                                     sharing::Permission::Edit, sharing::Expiry::Never }));

    // The link block starts right after the 16 × 9 = 144 person entries.
    auto const link = first + 16 * 9;
    std::vector<std::string> const tail(shown.begin() + link, shown.end());
    // 17 = one copy entry, 12 link presets, the sheet, two revokes and the closing separator.
    ASSERT_GE(tail.size(), 17u);
    EXPECT_EQ(tail[0], "Copy One-Time Link");
    EXPECT_EQ(tail[1], "Share Link · can view · for one day · one use");
    EXPECT_EQ(tail[2], "Share Link · can view · for one day · 10 uses");
    // Presets vary permission, then expiry (day, week, month), then uses (one, 10): 2 × 3 × 2 =
    // 12. The twelfth, tail[12], is therefore can edit, one month, 10 uses.
    EXPECT_EQ(tail[12], "Share Link · can edit · for one month · 10 uses");
    auto const* bounded = choice_of(menu[link + 12]);
    ASSERT_NE(bounded, nullptr);
    EXPECT_EQ(bounded->options, (sharing::ShareOptions { {}, { sharing::UseLimitKind::Bounded, 10 }, true, {},
                                    sharing::Permission::Edit, sharing::Expiry::Month }));
    // The sheet, then one revoke per active grant with a UUID: an unknown person by the short form.
    EXPECT_EQ(tail[13], "Sharing and Access…");
    EXPECT_EQ(tail[14], "Revoke Access for " + identity::short_key_form(key(77)));
    EXPECT_EQ(tail[15], "Revoke Access for shared link");
    EXPECT_EQ(tail[16], "-");
    // tail[15] is menu[link + 15], the link's revoke, which carries the link grant's id parsed
    // back into a UUID.
    EXPECT_EQ(choice_of(menu[link + 15])->grant, *model::parse_uuid(model_test::record_uuid));

    // Without the share service only the sheet is offered; a folder or an item without a record
    // offers no sharing at all.
    ctx.share_control = false;
    auto const without_service = labels(build_entry_menu(ctx));
    EXPECT_EQ(std::ranges::count_if(without_service, [](auto const& l) { return l.starts_with("Share") || l.starts_with("Revoke") || l == "Copy One-Time Link"; }), 0);
    EXPECT_NE(std::ranges::find(without_service, "Sharing and Access…"), without_service.end());
    ctx.share_control = true;
    // Dropping the record id and projection turns report.pdf into an item that offers no sharing.
    entries[0].record_id.reset();
    entries[0].share.reset();
    auto const without_record = labels(build_entry_menu(ctx));
    EXPECT_EQ(std::ranges::find(without_record, "Copy One-Time Link"), without_record.end());
    EXPECT_EQ(std::ranges::find(without_record, "Share with P0"), without_record.end());
}

TEST(SharingSheet, GrantLinesWithTheDevicesOfKnownPeople)
{
    model::FileEntry entry;
    entry.name = "report.pdf";
    identity::IdentityList const people { person("Ann", 1, { "Laptop", "Phone" }), person("Bo", 2, {}) };
    model::ShareProjection share;
    // Grant "a" keeps the default permission and status, and it is the only one counted in the
    // summary. The others are used up, expired and revoked.
    share.grants.push_back({ .grant_id = "a", .subject = model::ShareSubjectPerson { key(1) } });
    share.grants.push_back({ .grant_id = "b", .subject = model::ShareSubjectBearerLink {},
        .permission = model::SharePermission::Edit, .status = model::ShareGrantStatus::Exhausted });
    share.grants.push_back({ .grant_id = "c", .subject = model::ShareSubjectPerson { key(2) },
        .status = model::ShareGrantStatus::Expired });
    share.grants.push_back({ .grant_id = "d", .subject = model::ShareSubjectPerson { key(9) },
        .expires_at_ms = 1'800'000'000'000, .status = model::ShareGrantStatus::Revoked });
    entry.share = share;
    auto sheet = files_app::sharing_sheet(entry, people);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title, "Sharing — report.pdf");
    // Only active grants are counted, so three of the four grants here are left out.
    EXPECT_EQ(sheet->summary, "1 active grant");
    EXPECT_FALSE(sheet->confirm);
    auto const issued = i18n::format_epoch_ms(1'700'000'000'000);
    // A known person with devices is followed by one line per device. Bo is known but has no
    // devices, so he gets no device lines. The unknown key(9) appears by its short form, and only
    // the grant with an expiry shows a date.
    EXPECT_EQ(sheet->details, (std::vector<std::string> {
        "Ann (Laptop, Phone) · can view · active · no expiry",
        "Laptop · 656565656565 · acts as host · issued " + issued + " · no expiry",
        "Phone · 666666666666 · acts as host · issued " + issued + " · no expiry",
        "Anyone with the link · can edit · used up · no expiry",
        "Bo · can view · expired · no expiry",
        identity::short_key_form(key(9)) + " · can view · revoked · expires " + i18n::format_epoch_ms(1'800'000'000'000),
    }));
    share.grants.clear();
    entry.share = share;
    // An empty projection still gives a sheet, with a single "Not shared" line. No projection at
    // all gives no sheet.
    EXPECT_EQ(files_app::sharing_sheet(entry, people)->details, std::vector<std::string> { "Not shared" });
    entry.share.reset();
    EXPECT_FALSE(files_app::sharing_sheet(entry, people));
}

TEST(SharingFlow, AOneTimeLinkActionWaitsAndEveryOtherChangeIsRefusedMeanwhile)
{
    Workspace w;
    // The trailing true makes the service hold its answer until release(), which keeps the change
    // in flight for the checks that follow.
    ScriptedShareService service(w.socket, framed(wire::LinkCreated { "zarn://link/1" }), true);
    auto const report = files_app::entry_resource_id(w.entry("report.pdf"));
    // The effect id 41 is the key under which the completion is handed back later.
    auto answer = w.widget->invoke_effect("files.share-link", 1, report, {}, 41);
    ASSERT_EQ(answer.kind, platform::ui::InvokeAnswer::Kind::Pending);
    EXPECT_EQ(w.status(), "Creating a one-time link…");

    // While the link is made: the menu's link, any other change and any other effect wait their turn.
    w.c().run_command(*files_app::find_command("share-link"), {});
    EXPECT_EQ(w.status(), "A share link is already being created");
    for (auto choice : { command::ShareChoice { command::ShareChoice::Kind::WithPerson, { .person = key(1) } },
             command::ShareChoice { command::ShareChoice::Kind::Revoke } }) {
        w.c().apply(choice, platform::ui::Clock::now());
        EXPECT_EQ(w.status(), "A sharing change is already in progress");
    }
    EXPECT_EQ(w.widget->invoke_effect("files.share-link", 1, report, {}, 42).error, "another file operation is still running");
    // No completion exists while the answer is held.
    EXPECT_FALSE(w.widget->take_effect_completion(41));

    service.release();
    w.settle();
    EXPECT_EQ(w.status(), "One-time link copied");
    EXPECT_EQ(w.clipboard.text(), "zarn://link/1");
    auto done = w.widget->take_effect_completion(41);
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->ok);
    EXPECT_FALSE(w.widget->take_effect_completion(41)) << "handed over once";
    // One use, View, a day from now.
    auto request = wire::decode_share_request(service.request_body());
    ASSERT_TRUE(request);
    auto const& link = std::get<wire::CreateLink>(request->request);
    EXPECT_EQ(link.record_id, *model::parse_uuid(model_test::record_uuid));
    EXPECT_EQ(link.max_redemptions, 1u);
    EXPECT_EQ(link.permission, wire::Permission::View);
    EXPECT_NEAR(double(link.expires_at_ms), double(sharing::now_ms() + 86'400'000), 60'000.0);
}

TEST(SharingFlow, EachAnswerAndFailureEndsInItsStatus)
{
    Workspace w;
    w.select("report.pdf");
    // Three kinds of change: a person share, a two-use edit link for a week, and a revoke of Ann's
    // grant.
    auto with_ann = [&] { w.c().share_with_person(key(1)); };
    auto link_options = [&] {
        w.c().share_with_options({ {}, { sharing::UseLimitKind::Bounded, 2 }, true, {}, sharing::Permission::Edit,
            sharing::Expiry::Week });
    };
    auto revoke = [&] { w.c().revoke_grant(*model::parse_uuid(model_test::other_uuid)); };
    wire::GrantCreated delivered { .recipient = key(1), .delivery = wire::Delivery::Delivered };
    // The recipient key(9) is unknown and the delivery is left at its default, which the status
    // reports as pending under the short key form.
    wire::GrantCreated to_stranger { .recipient = key(9) };
    struct Case {
        char const* what;
        std::function<void()> change;
        Bytes answer;
        std::string status;
    } const cases[] = {
        { "delivered", with_ann, framed(delivered), "Shared with Ann" },
        { "pending, unknown recipient", with_ann, framed(to_stranger),
            "Shared with " + identity::short_key_form(key(9)) + "; delivery is pending" },
        { "a link where a grant was asked", with_ann, framed(wire::LinkCreated { "x" }),
            "The sharing service gave an unexpected answer" },
        { "options pass any answer on", link_options, framed(wire::LinkCreated { "zarn://link/2" }), "One-time link copied" },
        { "refused", link_options, framed(wire::ShareRefused { wire::ShareRefusal::LimitReached }),
            "The sharing service refused the request: LimitReached" },
        { "length 0", revoke, Bytes { 0, 0, 0, 0 }, "The sharing service's answer has an invalid size" },
        { "revoked", revoke, framed(wire::RevokeResult { {}, true }), "Access revoked" },
        { "already inactive", revoke, framed(wire::RevokeResult { {}, false }), "This share is no longer active" },
    };
    for (auto const& c : cases) {
        // Each case gets a fresh service. Even failed answers follow a sent request, so the body
        // is never empty.
        auto [status, request] = w.answered(c.answer, c.change);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_FALSE(request.empty()) << c.what;
    }
    // The person's devices as the directory lists them; the link's two uses.
    auto [status, request] = w.answered(framed(delivered), with_ann);
    auto grant = std::get<wire::CreatePersonGrant>(wire::decode_share_request(request)->request);
    // The grant lists both of Ann's device keys in directory order. A share without options sends
    // no expiry.
    EXPECT_EQ(grant.devices, (std::vector<wire::Key32> { w.people[0].devices[0].public_key, w.people[0].devices[1].public_key }));
    EXPECT_EQ(grant.expires_at_ms, std::nullopt);
    std::tie(status, request) = w.answered(framed(wire::LinkCreated { "l" }), link_options);
    EXPECT_EQ(std::get<wire::CreateLink>(wire::decode_share_request(request)->request).max_redemptions, 2u);

    // Checks before the worker, or on it before connecting: nothing is sent.
    {
        // The empty answer is never read, because each call below is refused before anything
        // reaches the socket.
        ScriptedShareService service(w.socket, {});
        w.c().share_with_options({ {}, { sharing::UseLimitKind::Bounded, 1 }, true, {}, {}, sharing::Expiry::Day });
        w.settle();
        EXPECT_EQ(w.status(), "Share links require a use limit from 1 to 1,000");
        // key(2) is Bo, who has no device.
        w.c().share_with_person(key(2));
        EXPECT_EQ(w.status(), "This person has no device that can receive the share");
        EXPECT_FALSE(w.c().share_pending());
        // notes.txt has no record id.
        w.select("notes.txt");
        w.c().share_with_person(key(1));
        EXPECT_EQ(w.status(), "Sharing is not available for this item");
        w.c().clear_selection();
        // With nothing selected, even an empty grant id is refused for the selection first.
        w.c().revoke_grant({});
        EXPECT_EQ(w.status(), "Select a shared file first");
        w.c().run_command(*files_app::find_command("share-link"), {});
        EXPECT_EQ(w.status(), "Select a collaborative file first");
    }
    // No service listening: the system's text.
    w.select("report.pdf");
    w.c().share_with_person(key(1));
    w.settle();
    EXPECT_TRUE(w.status().starts_with("The sharing service is not available: ")) << w.status();
}

TEST(SharingFlow, ASuccessReadsTheGrantsAgainAndAFailedActionCompletesWithItsCode)
{
    Workspace w;
    w.select("report.pdf");
    {
        // The revoke answer is held so the share attribute can be rewritten before the controller
        // sees success.
        ScriptedShareService service(w.socket, framed(wire::RevokeResult { {}, true }), true);
        w.c().revoke_grant(*model::parse_uuid(model_test::other_uuid));
        // After release and settle, the projection shows only this revoked grant. This proves the
        // grants are read again after a successful change rather than patched in memory.
        w.share(json::array({ grant_json(w.grant_id, person_subject(1), "revoked") }));
        service.release();
        w.settle();
    }
    ASSERT_TRUE(w.entry("report.pdf").share);
    EXPECT_EQ(w.entry("report.pdf").share->grants.size(), 1u);
    EXPECT_EQ(w.entry("report.pdf").share->grants[0].status, model::ShareGrantStatus::Revoked);
    // The sheet opened through the entry command reflects the re-read projection, with no active
    // grants left.
    auto sheet_answer = w.widget->invoke("files.entry-command", 2, json::array({ "sharing", files_app::entry_resource_id(w.entry("report.pdf")) }), {});
    EXPECT_EQ(sheet_answer.kind, platform::ui::InvokeAnswer::Kind::Handled);
    ASSERT_NE(w.widget->sheet().sheet(), nullptr);
    EXPECT_EQ(w.widget->sheet().sheet()->summary, "0 active grants");

    // This service stays in scope to the end of the test and answers the link request with a
    // refusal.
    ScriptedShareService refusing(w.socket, framed(wire::ShareRefused { wire::ShareRefusal::RecordNotFound }));
    auto const report = files_app::entry_resource_id(w.entry("report.pdf"));
    ASSERT_EQ(w.widget->invoke_effect("files.share-link", 1, report, {}, 7).kind, platform::ui::InvokeAnswer::Kind::Pending);
    w.settle();
    // A refused effect still completes once, with ok false, a fixed code and the status text as
    // its message.
    auto done = w.widget->take_effect_completion(7);
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->ok);
    EXPECT_EQ(done->code, "files.share_failed");
    EXPECT_EQ(done->message, "The sharing service refused the request: RecordNotFound");
    // An item that cannot be shared answers at once with the status it left.
    EXPECT_EQ(w.widget->invoke_effect("files.share-link", 1, files_app::entry_resource_id(w.entry("notes.txt")), {}, 8).error,
        "Sharing is not available for this item");
}
