// Nearby Send through the explorer widget, with the test answering for the collaboration runtime:
// the published actions checked against the snapshot, the waiting send action completed by its
// own answer, the device and destination menus and the offer and failed sheets.
#include "files_app/file_explorer_widget.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

using namespace file_explorer;
using files_app::FileExplorerWidget;
using nlohmann::json;
namespace nb = platform::ui::nearby;

namespace {

// An id with all 16 bytes set to b. id_json below builds the same id as a JSON array of 16
// numbers, the form used in action payloads.
nb::Id16 id(std::uint8_t b)
{
    nb::Id16 i {};
    i.fill(b);
    return i;
}

json id_json(std::uint8_t b) { return json(std::vector<int>(16, b)); }

// Fixture: a temporary home holding two files, a widget navigated there, and a clock the test
// moves itself.
struct Window {
    files_test::TempDir home;
    std::unique_ptr<FileExplorerWidget> widget;
    platform::ui::TimePoint now = platform::ui::Clock::now();

    Window()
    {
        home.write("report.pdf", "data");
        home.write("notes.txt", "text");
        widget = std::make_unique<FileExplorerWidget>(std::nullopt, home.path());
        widget->controller().navigate(home.path());
    }

    // Looks the name up in the widget's current listing and returns an empty string when it is not
    // listed.
    std::string entry_id(std::string const& name)
    {
        for (auto const& e : widget->state().entries)
            if (e.name == name)
                return files_app::entry_resource_id(e);
        return {};
    }
    // The requests the toolkit would collect now (a poll among them when one is due).
    std::vector<nb::Outgoing> collect()
    {
        // The fixture clock moves three seconds per call, so time passes between collects without
        // the test waiting.
        now += std::chrono::seconds(3);
        return widget->drain_nearby_requests(now);
    }
    // Answers these requests as a runtime would: a snapshot request with `snapshot`, others with Ok.
    void answer(std::vector<nb::Outgoing> const& requests, nb::Snapshot const& snapshot)
    {
        // Each request is answered through its own id, so responses reach the request that asked
        // for them.
        for (auto const& r : requests)
            widget->handle_collab_event(r.id,
                std::holds_alternative<nb::SnapshotRequest>(r.request) ? nb::Response(snapshot) : nb::Response(nb::Ok {}));
    }
    void answer_all(nb::Snapshot const& snapshot) { answer(collect(), snapshot); }
    std::string status() { return widget->controller().state().status.value_or(""); }
};

nb::Snapshot snapshot(std::vector<nb::Transfer> transfers = {})
{
    // Ana's desktop (id 1, flag true) is the only device given a send action below, and Bob's
    // phone (id 2, flag false) is refused. The destinations Downloads (9) and Documents (10) are
    // the two places an offer can be saved to.
    return { { { "Ana's desktop", id(1), true }, { "Bob's phone", id(2), false } },
        { { "Downloads", id(9), false }, { "Documents", id(10), true } }, std::move(transfers) };
}

nb::Transfer transfer(std::uint8_t n, std::uint8_t state)
{
    // The 100 shows in the offer sheet as "Size: 100 bytes", and the sixth field is true only for
    // states 0 and 1. In these tests state 0 awaits a decision, states 2 and 3 are cancellable,
    // state 5 is retryable, and states 4 and 6 offer nothing.
    return { "holiday.jpg", "Ana's laptop", id(n), 10, 100, state <= 1, state };
}

TEST(NearbyFlow, ActionsAreCheckedAgainstTheLatestSnapshot)
{
    Window w;
    // Transfer 20 awaits a decision, 21 can be cancelled, 22 can be retried and 23 offers no
    // action.
    w.answer_all(snapshot({ transfer(20, 0), transfer(21, 3), transfer(22, 5), transfer(23, 4) }));
    auto const report = w.entry_id("report.pdf");
    struct Case {
        char const* address;
        json payload;
        char const* refusal; // empty: accepted
    } const cases[] = {
        { "files.nearby-send", json::array({ "files.entry:00", id_json(1) }), "file entry is no longer visible" },
        { "files.nearby-send", json::array({ report, id_json(2) }), "nearby device is no longer available" },
        { "files.nearby-send", json::array({ report, id_json(7) }), "nearby device is no longer available" },
        { "files.nearby-decide", json::array({ id_json(30), nullptr, false }), "nearby transfer is no longer available" },
        { "files.nearby-decide", json::array({ id_json(21), nullptr, false }), "nearby transfer no longer awaits a receiver decision" },
        { "files.nearby-decide", json::array({ id_json(20), id_json(11), false }), "nearby destination is no longer available" },
        { "files.nearby-decide", json::array({ id_json(20), id_json(9), false }), "" },
        { "files.nearby-retry", id_json(23), "nearby transfer is not retryable" },
        { "files.nearby-retry", id_json(22), "" },
        { "files.nearby-cancel", id_json(22), "nearby transfer is not cancellable" },
        { "files.nearby-cancel", id_json(21), "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.payload.dump());
        // Each case is invoked against the same snapshot, so a refusal depends only on that
        // snapshot, not on the cases before it.
        auto answer = w.widget->invoke(c.address, 1, c.payload, {});
        if (*c.refusal)
            EXPECT_EQ(answer.error, c.refusal);
        else
            EXPECT_EQ(answer.kind, platform::ui::InvokeAnswer::Kind::Handled);
    }
    // Only what was accepted went to the runtime, in order.
    std::vector<nb::Request> asked;
    // Snapshot polls are skipped, so the list holds only the three accepted requests in the order
    // they were invoked.
    for (auto const& r : w.collect())
        if (!std::holds_alternative<nb::SnapshotRequest>(r.request))
            asked.push_back(r.request);
    EXPECT_EQ(asked, (std::vector<nb::Request> { nb::DecideRequest { id(20), id(9), false }, nb::RetryRequest { id(22) },
                         nb::CancelRequest { id(21) } }));
    // The status reports the last accepted action, which was the cancel of transfer 21.
    EXPECT_EQ(w.status(), "Transfer cancelled");
}

// Transfers are published while they have an action; an entry's lookup answer carries one send
// action per certified device after the device picker.
TEST(NearbyFlow, PublishedTransfersAndSendActionsFollowTheSnapshot)
{
    Window w;
    // 24 (state 6) and 25 (state 2) are added, and 23 and 24 have no action, so four of the six
    // are expected below.
    w.answer_all(snapshot({ transfer(20, 0), transfer(21, 3), transfer(22, 5), transfer(23, 4), transfer(24, 6), transfer(25, 2) }));
    auto const tree = w.widget->resources();
    ASSERT_EQ(tree.size(), 1u);
    std::vector<std::string> published;
    for (auto const& child : tree[0].children) {
        // Stopping at the first other kind relies on transfers being listed before the other
        // children.
        if (child.kind != "files.nearby-transfer")
            break; // they come first
        std::string actions;
        for (auto const& a : child.actions)
            actions += (actions.empty() ? "" : " ") + a.id.substr(0, a.id.find('-'));
        // The first 16 characters are exactly "nearby-transfer:", which hides the id part of each
        // child id.
        published.push_back(child.id.substr(0, 16) + " " + actions);
    }
    EXPECT_EQ(published, (std::vector<std::string> { "nearby-transfer: accept accept decline",
                             "nearby-transfer: cancel", "nearby-transfer: retry", "nearby-transfer: cancel" }));
    auto const decline = tree[0].children[0].action("decline");
    ASSERT_NE(decline, nullptr);
    // The decline payload has a null destination and false, the same shape files.nearby-decide
    // accepts.
    EXPECT_EQ(decline->payload, json::array({ id_json(20), nullptr, false }));

    auto const entry = w.widget->lookup_resource(w.entry_id("notes.txt"));
    ASSERT_TRUE(entry);
    std::vector<std::string> ids;
    for (auto const& a : entry->actions)
        ids.push_back(a.id);
    auto const picker = std::find(ids.begin(), ids.end(), "send-nearby");
    ASSERT_NE(picker, ids.end());
    ASSERT_NE(std::next(picker), ids.end());
    // The device action follows the picker directly, and its suffix 010101010101 comes from id(1).
    EXPECT_EQ(*std::next(picker), "send-nearby-010101010101");
    // Only one device-specific action exists, because Bob's phone gets none.
    EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](auto const& i) { return i.starts_with("send-nearby-"); }), 1);
    auto const* send = entry->action("send-nearby-010101010101");
    EXPECT_EQ(send->label, "Send to Ana's desktop");
    EXPECT_EQ(send->payload, json::array({ w.entry_id("notes.txt"), id_json(1) }));
}

TEST(NearbyFlow, ASendActionWaitsForItsOwnAnswer)
{
    // Runs the same flow twice: once answered Queued and once answered Failed.
    for (bool queued : { true, false }) {
        Window w;
        w.answer_all(snapshot());
        // The effect is registered under token 41 and stays Pending until the runtime answers the
        // send.
        auto answer = w.widget->invoke_effect("files.nearby-send", 1, json::array({ w.entry_id("notes.txt"), id_json(1) }), {}, 41);
        ASSERT_EQ(answer.kind, platform::ui::InvokeAnswer::Kind::Pending);
        EXPECT_EQ(w.status(), "Preparing to send…");
        // A second effect waits its turn.
        EXPECT_EQ(w.widget->invoke_effect("files.refresh", 1, nullptr, {}, 42).error, "another file operation is still running");
        auto requests = w.collect();
        auto send = std::find_if(requests.begin(), requests.end(), [](auto const& r) { return std::holds_alternative<nb::SendRequest>(r.request); });
        ASSERT_NE(send, requests.end());
        EXPECT_EQ(std::get<nb::SendRequest>(send->request).path, (w.home.path() / "notes.txt").string());
        EXPECT_EQ(std::get<nb::SendRequest>(send->request).device, id(1));
        // No completion exists before the send request is answered, even though requests were
        // collected.
        EXPECT_FALSE(w.widget->take_effect_completion(41));
        // Answering the send request by its id is what completes effect 41 and sets the status.
        w.widget->handle_collab_event(send->id, queued ? nb::Response(nb::Queued {}) : nb::Response(nb::Failed { "busy" }));
        auto done = w.widget->take_effect_completion(41);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->ok, queued);
        EXPECT_EQ(done->code, queued ? "" : "files.nearby_send_failed");
        EXPECT_EQ(w.status(), queued ? "Nearby Send queued securely" : "Nearby Send: busy");
        EXPECT_FALSE(w.widget->take_effect_completion(41)); // handed over once
    }
}

TEST(NearbyFlow, TheMenuOffersCertifiedDevicesAndSendsTheChosenItem)
{
    Window w;
    // The selection made before the command is the item sent. The menu opens only once a snapshot
    // arrives.
    w.widget->controller().select_path(w.home.path() / "report.pdf");
    w.widget->perform(command::Run { "send-nearby" });
    EXPECT_EQ(w.status(), "Looking for nearby devices…");
    EXPECT_FALSE(w.widget->menu_open());
    w.answer_all(snapshot());
    EXPECT_TRUE(w.widget->menu_open());
    EXPECT_EQ(w.status(), "Choose a device");
    // The item chosen before the menu opened is sent, whatever is selected now.
    w.widget->controller().select_path(w.home.path() / "notes.txt");
    w.widget->perform(command::NearbyChoice { .id = id(1) });
    auto requests = w.collect();
    ASSERT_FALSE(requests.empty());
    // The request path is report.pdf, although notes.txt is selected at that point.
    EXPECT_EQ(std::get<nb::SendRequest>(requests[0].request).path, (w.home.path() / "report.pdf").string());
}

TEST(NearbyFlow, AnOfferAsksWhereToSaveAndAFailureOffersRetry)
{
    Window w;
    w.answer_all(snapshot({ transfer(20, 0) }));
    // A pending offer for transfer 20 raises a sheet by itself. "2 approved places" counts the
    // snapshot's two destinations.
    auto const* sheet = w.widget->sheet().sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title, "Ana's laptop wants to send you a file");
    EXPECT_EQ(sheet->details, (std::vector<std::string> { "Nothing is saved until you choose where to save it.",
                                  "2 approved places to save", "Size: 100 bytes" }));
    ASSERT_TRUE(sheet->confirm);
    // The confirm action is copied before the sheet closes, so it can be used later.
    auto const confirm = *sheet->confirm;
    w.widget->close_sheet();
    // The same offer at the next poll raises nothing again.
    w.answer_all(snapshot({ transfer(20, 0) }));
    EXPECT_FALSE(w.widget->sheet().is_open());

    w.widget->controller().confirm(confirm);
    EXPECT_TRUE(w.widget->menu_open());
    EXPECT_EQ(w.status(), "Choose where to save");
    // Accepting into Downloads with remember set sends a DecideRequest whose last field is true.
    w.widget->perform(command::NearbyChoice { .kind = command::NearbyChoice::Kind::Accept, .id = id(20), .destination = id(9), .remember = true });
    EXPECT_EQ(w.status(), "Transfer accepted");
    auto requests = w.collect();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(std::get<nb::DecideRequest>(requests[0].request), (nb::DecideRequest { id(20), id(9), true }));

    // Answering with transfer 20 now in state 5 raises the failed sheet and sets the retry status.
    // Confirming that sheet sends a RetryRequest for 20.
    w.answer(requests, snapshot({ transfer(20, 5) }));
    sheet = w.widget->sheet().sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title, "Transfer failed");
    EXPECT_EQ(w.status(), "Nearby Send failed: holiday.jpg · retry available");
    w.widget->controller().confirm(*sheet->confirm);
    requests = w.collect();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(std::get<nb::RetryRequest>(requests[0].request).transfer, id(20));
}

}
