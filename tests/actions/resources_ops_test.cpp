/*
 * Tests the automation "resources" and "lookup" requests against a Host over a headless backend. A
 * Widget subclass publishes a resource tree through resources() and answers one extra id through
 * lookup_resource(). handle_automation_request turns one JSON request line into one JSON answer
 * line with "ok" and "result". The fixture wires publisher, backend and host together and parses
 * each answer, so each test reads fields straight from json.
 */
#include "platform/ui/automation/automation_ops.hpp"
#include "platform/ui/headless_backend.hpp"
#include "platform/ui/host.hpp"
#include "platform/ui/resource.hpp"

#include <gtest/gtest.h>

using namespace platform::ui;
using nlohmann::json;

namespace {

// Publishes a folder with one entry, and answers one more id it does not publish.
class Publisher final : public Widget {
public:
    // The tree is rebuilt on each call, so every request sees the same tree.
    std::vector<Resource> resources() const override
    {
        Resource folder { "files.folder", "files.folder:aa", "/home/u" };
        // An unavailable action is serialized with "available": false plus its code and message,
        // as the expected JSON below shows.
        folder.with_action(ActionSpec { "paste", "Paste", "files.paste", 1, nullptr }.with_availability(
            Availability::no("clipboard_empty", "Copy or cut files before pasting")));
        folder.with_action(ActionSpec { "new-folder", "New folder", "files.new-folder", 1, "New Folder" }.with_contract(
            { ActionInput { "value", InputKind::Text, "Folder name", json("New Folder") } }));
        Resource entry { "files.entry", "files.entry:bb", "a.txt" };
        // as_destructive and a deferred execution that returns show up as "destructive": true,
        // "execution": "deferred" and "returns": true. Actions left at their defaults serialize as
        // false, "immediate" and false.
        entry.with_action(ActionSpec { "purge", "Delete", "files.entry-command", 1, json::array({ "purge", "files.entry:bb" }) }
                              .as_destructive()
                              .with_execution(Execution::Deferred, true));
        folder.with_child(entry);
        return { folder };
    }
    // files.entry:cc is found by lookup but is absent from resources(). Every other id falls back
    // to the base lookup, which the lookup test shows finds published ids, children included.
    std::optional<Resource> lookup_resource(std::string_view id) const override
    {
        if (id == "files.entry:cc")
            return Resource { "files.entry", "files.entry:cc", "late.txt" };
        return Widget::lookup_resource(id);
    }
};

struct Fixture {
    Publisher root;
    HeadlessBackend backend { { 640, 480 }, 1 };
    Host host { root, backend, Theme::standard(), nullptr };

    // Sends one request line and parses the single answer line.
    json ask(std::string const& line) { return json::parse(handle_automation_request(host, line).line); }
};

}

TEST(ResourceOps, PublishTheTreeInItsJsonShape)
{
    Fixture f;
    // "resources" answers the whole published tree as an array of root resources, each with nested
    // "actions" and "children".
    auto answer = f.ask(R"({"id": 1, "op": "resources"})");
    ASSERT_EQ(answer["ok"], true) << answer.dump();
    auto expected = json::parse(R"([{
        "kind": "files.folder", "id": "files.folder:aa", "label": "/home/u",
        "actions": [
          {"id": "paste", "label": "Paste", "address": "files.paste", "kind": 1, "payload": null,
           "availability": {"available": false, "code": "clipboard_empty", "message": "Copy or cut files before pasting"},
           "inputs": [], "destructive": false, "execution": "immediate", "returns": false},
          {"id": "new-folder", "label": "New folder", "address": "files.new-folder", "kind": 1, "payload": "New Folder",
           "availability": {"available": true},
           "inputs": [{"name": "value", "type": "text", "label": "Folder name", "default": "New Folder"}],
           "destructive": false, "execution": "immediate", "returns": false}],
        "children": [{
          "kind": "files.entry", "id": "files.entry:bb", "label": "a.txt",
          "actions": [{"id": "purge", "label": "Delete", "address": "files.entry-command", "kind": 1,
                       "payload": ["purge", "files.entry:bb"], "availability": {"available": true}, "inputs": [],
                       "destructive": true, "execution": "deferred", "returns": true}],
          "children": []}]
    }])");
    // Parsed JSON equality ignores key order; the raw text check below covers order.
    EXPECT_EQ(answer["result"], expected);
    // Keys come out in the documented order, so scripts may read them positionally.
    auto text = handle_automation_request(f.host, R"({"op": "resources"})").line;
    // Searching the raw line checks that "kind" is written before "id".
    EXPECT_LT(text.find("\"kind\":\"files.folder\""), text.find("\"id\":\"files.folder:aa\""));
}

TEST(ResourceOps, LookupAnswersOneResourceOrNull)
{
    Fixture f;
    struct Case {
        char const* request;
        json label; // null: answered null; "error": refused
    } const cases[] = {
        { R"({"op": "lookup", "resource": "files.folder:aa"})", "/home/u" },
        { R"({"op": "lookup", "resource": "files.entry:bb"})", "a.txt" },
        { R"({"op": "lookup", "resource": "files.entry:cc"})", "late.txt" },
        { R"({"op": "lookup", "resource": "files.entry:zz"})", nullptr },
        { R"({"op": "lookup"})", "error" },
        { R"({"op": "lookup", "resource": 7})", "error" },
    };
    for (auto const& c : cases) {
        auto answer = f.ask(c.request);
        // A missing "resource", or one that is not a string, is refused with ok false rather than
        // answered null.
        if (c.label == "error") {
            EXPECT_EQ(answer["ok"], false) << c.request;
            continue;
        }
        ASSERT_EQ(answer["ok"], true) << c.request;
        // An unknown id is not an error: ok is true and the result is null.
        if (c.label.is_null())
            EXPECT_TRUE(answer["result"].is_null()) << c.request;
        else
            EXPECT_EQ(answer["result"]["label"], c.label) << c.request;
    }
}

TEST(ResourceOps, AWidgetThatPublishesNothingAnswersEmpty)
{
    // A plain Widget publishes nothing: resources answers an empty array and lookup answers null.
    Widget root;
    HeadlessBackend backend { { 100, 100 }, 1 };
    Host host { root, backend, Theme::standard(), nullptr };
    auto answer = json::parse(handle_automation_request(host, R"({"op": "resources"})").line);
    EXPECT_EQ(answer["result"], json::array());
    answer = json::parse(handle_automation_request(host, R"({"op": "lookup", "resource": "x"})").line);
    EXPECT_TRUE(answer["result"].is_null());
}
