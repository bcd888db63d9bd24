/*
 * Tests the automation layer in two halves. handle_automation_request turns one JSON request line
 * into one answer line for a Host built over a headless backend and a recording root widget.
 * AutomationChannel carries such lines over a Unix stream socket. The fixture's ask parses each
 * answer so tests can check "ok", "error" and "result". The channel tests check how open treats a
 * path that already exists, and that lines written by a client come back as separate requests
 * whose replies end in newlines and arrive in reply order.
 */
#include "platform/ui/automation/automation_channel.hpp"
#include "platform/ui/automation/automation_ops.hpp"
#include "platform/ui/headless_backend.hpp"
#include "platform/ui/host.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform::ui;
using nlohmann::json;

namespace {

// A root widget that records what reaches it.
class Recorder final : public Widget {
public:
    // Every event the host passes down, in arrival order; the malformed-request test expects this
    // to stay empty.
    std::vector<Event> events;
    // The frame test expects exactly one sync per requested frame.
    int syncs = 0;
    // Keys are given as "b" then "a" so the snapshot test can see that the widget's key order
    // reaches the answer line unsorted.
    std::optional<nlohmann::ordered_json> automation_snapshot() const override
    {
        return nlohmann::ordered_json { { "b", 1 }, { "a", 2 } };
    }
    void sync(Context&) override { ++syncs; }
    EventResult handle_event(Event const& e, Context&) override
    {
        events.push_back(e);
        return EventResult::Handled;
    }
    // Three outcomes for the invoke test: "x.echo" with kind 2 echoes the payload and the "value"
    // text argument, "x.echo" with any other kind fails with a message, and any other address is
    // not handled.
    InvokeAnswer invoke(std::string_view address, int kind, json const& payload, ActionArgs const& args) override
    {
        if (address != "x.echo")
            return InvokeAnswer::not_handled();
        if (kind != 2)
            return InvokeAnswer::failed("wrong kind");
        return InvokeAnswer::handled({ { "payload", payload }, { "value", args.text("value").value_or("") } });
    }
};

// host takes root and backend by reference, so they are declared first: they are built before it
// and destroyed after it.
struct Fixture {
    Recorder root;
    HeadlessBackend backend { { 640, 480 }, 1 };
    Host host { root, backend, Theme::standard(), nullptr };

    // Only the answer's line is used; the test relies on it being one JSON object.
    json ask(std::string const& line) { return json::parse(handle_automation_request(host, line).line); }
};

}

TEST(AutomationOps, AnswersInOrderAndEchoesTheId)
{
    Fixture f;
    // Compared as raw text rather than parsed, since parsing into json would sort the keys and
    // hide the order being checked.
    auto snapshot = handle_automation_request(f.host, R"({"id": "s1", "op": "snapshot"})");
    // The snapshot keeps the widget's key order.
    EXPECT_EQ(snapshot.line, R"({"id":"s1","ok":true,"result":{"b":1,"a":2}})");
    // The id may be a number as well as a text.
    auto frames = f.ask(R"({"id": 2, "op": "frame", "count": 3})");
    EXPECT_EQ(frames["result"]["frames"], 3);
    // Three frames give three syncs of the root.
    EXPECT_EQ(f.root.syncs, 3);
}

TEST(AutomationOps, RefusesMalformedRequestsWithAMessage)
{
    Fixture f;
    struct Case {
        char const* line;
        char const* error;
    } cases[] = {
        { "not json", "a request must be one JSON object on one line" },
        { "[1,2]", "a request must be one JSON object on one line" },
        { R"({"id": 1})", "a request needs an \"op\" text" },
        { R"({"op": "teleport"})", "unknown operation: teleport" },
        { R"({"op": "frame", "count": 0})", "\"count\" must be an integer from 1 to 1000" },
        { R"({"op": "input"})", "\"event\" must be an object" },
        { R"({"op": "input", "event": {"type": "key"}})", "a key event needs a non-empty \"key\" text" },
        { R"({"op": "input", "event": {"type": "key", "key": "a", "mods": ["hyper"]}})", "unknown modifier: hyper" },
        { R"({"op": "input", "event": {"type": "pointer_down", "x": 1}})", "a pointer event needs numbers \"x\" and \"y\"" },
        { R"({"op": "invoke", "address": "x.echo"})", "\"kind\" must be an integer" },
        { R"({"op": "render", "path": ""})", "\"path\" must be a non-empty text" },
    };
    // Each case must fail with exactly its message; the streamed line names the failing case in
    // the report.
    for (auto const& c : cases) {
        auto answer = f.ask(c.line);
        EXPECT_EQ(answer["ok"], false) << c.line;
        EXPECT_EQ(answer["error"], c.error) << c.line;
    }
    // Even the refused "input" requests never reached the widget.
    EXPECT_TRUE(f.root.events.empty());
}

TEST(AutomationOps, InputAndInvokeReachTheRootWidget)
{
    Fixture f;
    f.ask(R"({"op": "input", "event": {"type": "key", "key": "ArrowDown", "mods": ["shift", "ctrl"]}})");
    f.ask(R"({"op": "input", "event": {"type": "scroll", "dy": 2, "unit": "pixels", "x": 5, "y": 6}})");
    ASSERT_EQ(f.root.events.size(), 2u);
    // std::get throws if the variant holds another alternative, so these lines also check each
    // event's type.
    auto const& key = std::get<KeyEvent>(f.root.events[0]);
    EXPECT_EQ(key.key, "ArrowDown");
    EXPECT_EQ(key.mods, ModShift | ModCtrl);
    auto const& scroll = std::get<ScrollEvent>(f.root.events[1]);
    EXPECT_EQ(scroll.dy, 2);
    EXPECT_EQ(scroll.unit, ScrollUnit::Pixels);
    EXPECT_EQ(scroll.position, (Point { 5, 6 }));

    // The invoke answer wraps the widget's answer: "handled" true with "result" or "error", or
    // "handled" false alone.
    auto echoed = f.ask(R"({"op": "invoke", "address": "x.echo", "kind": 2, "payload": [1], "args": {"value": "v"}})");
    EXPECT_EQ(echoed["result"], (json { { "handled", true }, { "result", { { "payload", { 1 } }, { "value", "v" } } } }));
    auto refused = f.ask(R"({"op": "invoke", "address": "x.echo", "kind": 1})");
    EXPECT_EQ(refused["result"], (json { { "handled", true }, { "error", "wrong kind" } }));
    auto unknown = f.ask(R"({"op": "invoke", "address": "y", "kind": 1})");
    EXPECT_EQ(unknown["result"], (json { { "handled", false } }));
}

TEST(AutomationOps, RenderWritesAPng)
{
    Fixture f;
    files_test::TempDir dir;
    // The "sub" folder does not exist yet, so a passing render also created the missing parent
    // folder.
    auto path = dir / "sub" / "shot.png";
    auto answer = f.ask(json { { "op", "render" }, { "path", path.string() } }.dump());
    ASSERT_EQ(answer["ok"], true) << answer.dump();
    std::ifstream in(path, std::ios::binary);
    char magic[8] {};
    in.read(magic, 8);
    // Bytes 1 to 3 of a PNG signature are the letters "PNG".
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST(AutomationChannel, RefusesPathsThatAreNotStaleSockets)
{
    files_test::TempDir dir;
    auto file = dir.write("taken", "data");
    // A regular file at the path is refused rather than deleted.
    auto refused = AutomationChannel::open(file, {});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("exists and is not a socket"), std::string::npos);

    auto sock = dir / "live.sock";
    auto live = AutomationChannel::open(sock, {});
    ASSERT_TRUE(live) << live.error();
    // While the first channel listens on the path, a second open on it fails.
    auto second = AutomationChannel::open(sock, {});
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().find("in use"), std::string::npos);

    // A socket file left behind by a program that is gone is replaced.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // A socket is bound to the path and closed without listening, leaving a socket file that no
    // one answers on.
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    auto stale = (dir / "stale.sock").string();
    std::strncpy(addr.sun_path, stale.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    // open takes that path over instead of refusing it.
    EXPECT_TRUE(AutomationChannel::open(stale, {}));
}

TEST(AutomationChannel, CarriesLinesBothWays)
{
    files_test::TempDir dir;
    auto path = dir / "a.sock";
    std::atomic<int> wakes = 0;
    // The wake callback is counted in an atomic because the channel may run it on another thread.
    auto channel = AutomationChannel::open(path, [&] { ++wakes; });
    ASSERT_TRUE(channel);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Two requests in a single write: the channel must split them at the newlines and drop the
    // newline from each line.
    std::string two = "{\"op\":1}\n{\"op\":2}\n";
    ASSERT_EQ(::write(fd, two.data(), two.size()), static_cast<ssize_t>(two.size()));
    std::vector<AutomationChannel::Request> got;
    // Polls up to 200 times with 5 ms sleeps, about one second, until both requests have been
    // taken.
    for (int i = 0; i < 200 && got.size() < 2; ++i) {
        for (auto& r : (*channel)->take_requests())
            got.push_back(r);
        usleep(5000);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].line, "{\"op\":1}");
    // At least one wake, not exactly two, because both lines may arrive in one read.
    EXPECT_GE(wakes.load(), 1);
    (*channel)->reply(got[0].client, "first");
    (*channel)->reply(got[1].client, "second");
    std::string answer;
    char buf[64];
    // 13 is the length of "first\nsecond\n"; the loop keeps reading because a stream socket may
    // deliver it in pieces.
    while (answer.size() < 13) {
        auto n = ::read(fd, buf, sizeof buf);
        ASSERT_GT(n, 0);
        answer.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(answer, "first\nsecond\n");
    ::close(fd);
}
