// The automation channel against hostile requests and clients, driven in-process over a real socket.
#include "platform/ui/automation/automation_channel.hpp"
#include "platform/ui/automation/automation_ops.hpp"
#include "platform/ui/automation/automation_server.hpp"
#include "platform/ui/headless_backend.hpp"
#include "platform/ui/host.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace platform::ui;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// A root widget that counts what reaches it and holds "x.later" invocations until the test releases them.
class Root final : public Widget {
public:
    // Counts handle_event calls; the hostile-request test expects it to stay at 0, so no refused
    // request may turn into an input event.
    int events = 0;
    int invocations = 0;
    // Atomic because the test thread sets it while host.run() on the user-interface thread reads
    // it in take_effect_completion. Until it is true, every held completion stays held.
    std::atomic<bool> release = false;
    // Incremented on the user-interface thread and polled from the test thread, once for each
    // completion given out.
    std::atomic<int> handed_over = 0;

    std::optional<nlohmann::ordered_json> automation_snapshot() const override { return nlohmann::ordered_json::object(); }
    // Accepts every event; it only counts it.
    EventResult handle_event(Event const&, Context&) override
    {
        ++events;
        return EventResult::Handled;
    }
    // "x.later" stores the payload and answers held with a fresh id; any other address answers at
    // once with the payload echoed back. Both count as invocations.
    InvokeAnswer invoke(std::string_view address, int, json const& payload, ActionArgs const&) override
    {
        ++invocations;
        if (address == "x.later") {
            // Pre-increment, so the first held call gets id 1 and the next gets 2. Ids only grow,
            // so none is reused after erase.
            m_held[++m_next] = payload;
            return InvokeAnswer::held(m_next);
        }
        return InvokeAnswer::handled(payload);
    }
    // Gives nothing for an unknown id or before release. Otherwise it builds a failure for the
    // payload "fail" and a result {"done": payload} for anything else. The entry is erased, so
    // each completion is given out once.
    std::optional<EffectCompletion> take_effect_completion(uint64_t id) override
    {
        auto it = m_held.find(id);
        if (it == m_held.end() || !release)
            return std::nullopt;
        EffectCompletion done;
        if (it->second == "fail") {
            done = { false, nullptr, "x.failed", "it failed" };
        } else {
            done.result = { { "done", it->second } };
        }
        m_held.erase(it);
        ++handed_over;
        return done;
    }

private:
    // Payloads of held invocations by id, kept until their completion is handed over.
    std::map<uint64_t, json> m_held;
    uint64_t m_next = 0;
};

// ask feeds one request line straight to handle_automation_request, with no socket or channel, and
// parses the answer line.
struct Fixture {
    Root root;
    HeadlessBackend backend { { 320, 240 }, 1 };
    // Declared after root and backend so both are built before the host is constructed over them.
    Host host { root, backend, Theme::standard(), nullptr };

    json ask(std::string const& line) { return json::parse(handle_automation_request(host, line).line); }
};

// One connection to the channel, read with a timeout.
class Client {
public:
    // addr is zeroed and strncpy copies at most sizeof-1 bytes, so sun_path stays terminated even
    // when a long path is cut. A failed connect throws.
    explicit Client(std::filesystem::path const& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot connect");
    }
    ~Client() { close(); }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // MSG_NOSIGNAL makes sending to a connection the channel has closed fail with an error instead
    // of raising SIGPIPE in the test process.
    void send(std::string const& line)
    {
        auto text = line + "\n";
        ASSERT_EQ(::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    }
    // The next answer line, or nothing when none came in time (or the channel hung up).
    std::optional<json> answer(std::chrono::milliseconds timeout = 5s)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_buffer.find('\n') == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p { m_fd, POLLIN, 0 };
            // poll returns 0 on timeout and a negative value on error; both end the wait with
            // nothing.
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char buf[65536];
            auto n = ::recv(m_fd, buf, sizeof buf, 0);
            // recv returning 0 means the channel closed the connection.
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(buf, static_cast<size_t>(n));
        }
        auto nl = m_buffer.find('\n');
        auto line = m_buffer.substr(0, nl);
        m_buffer.erase(0, nl + 1);
        return json::parse(line);
    }
    // True once the channel has closed this connection.
    bool hung_up()
    {
        char buf[65536];
        for (int i = 0; i < 500; ++i) {
            auto n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN))
                return true;
            if (n < 0)
                std::this_thread::sleep_for(10ms);
        }
        return false;
    }

private:
    int m_fd = -1;
    std::string m_buffer;
};

// Wraps depth opening brackets and as many closing ones between head and tail; for example
// nested("a", 2, "b") gives "a[[]]b".
std::string nested(char const* head, std::size_t depth, char const* tail)
{
    return head + std::string(depth, '[') + std::string(depth, ']') + tail;
}

// Processor time (user and system) the channel's thread has used so far, in clock ticks.
long automation_thread_ticks()
{
    // Looks through every thread of this process for the one whose comm is "automation"; -1 means
    // none was found.
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "automation")
            continue;
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // Parsing starts after the last ')' because the command name in the stat line may itself
        // contain spaces or parentheses. Skipping state and the next ten fields leaves utime and
        // stime, fields 14 and 15 of proc's stat line.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string skip;
        for (int i = 0; i < 11; ++i)
            fields >> skip;
        long utime = 0, stime = 0;
        fields >> utime >> stime;
        return utime + stime;
    }
    return -1;
}

}

TEST(AutomationHardening, HostileRequestsAreRefusedAndReachNothing)
{
    Fixture f;
    struct Case {
        std::string line;
        char const* error;
    };
    // 60,000 levels of brackets inside an id value must be refused as too deep, even though the
    // operation itself is harmless.
    std::string const deep_id = nested(R"({"op": "snapshot", "id": )", 60'000, "}");
    Case const cases[] = {
        { deep_id, "request nested too deeply" },
        { nested(R"({"op": "invoke", "address": "x.now", "kind": 2, "payload": )", 1'000'000, "}"), "request nested too deeply" },
        { std::string(200'000, '['), "request nested too deeply" },
        { R"({"op": "snapshot", "op": "quit"})", "a request must not repeat a key" },
        { R"({"op": "invoke", "address": "x.now", "kind": 2, "args": {"value": "a", "value": "b"}})", "a request must not repeat a key" },
        { R"({"op": "invoke", "address": "x.now", "kind": 4294967297})", "\"kind\" must be an integer from -2147483648 to 2147483647" },
        { R"({"op": "invoke", "address": "x.now", "kind": -4294967297})", "\"kind\" must be an integer from -2147483648 to 2147483647" },
        { R"({"op": "invoke", "address": "x.now", "kind": 2, "args": {"index": 9223372036854775808}})", "argument \"index\" is out of range" },
        { R"({"op": "frame", "count": 4294967297})", "\"count\" must be an integer from 1 to 1000" },
        { R"({"op": "frame", "count": 18446744073709551617})", "\"count\" must be an integer" },
        { R"({"op": "frame", "count": 1e400})", "a request must be one JSON object on one line" },
        { "{\"op\": \"snapshot\", \"id\": \"\xff\xfe\xc3\"}", "a request must be one JSON object on one line" },
        { R"({"op": "snapshot", "id": [1, 2)", "a request must be one JSON object on one line" },
        { R"({"op": "snap\ud800shot"})", "a request must be one JSON object on one line" },
        { R"({"op": "input", "event": {"type": "focus", "gained": "yes"}})", "\"gained\" must be true or false" },
        { R"({"op": "input", "event": {"type": "pointer_down", "x": 1e300, "y": 0}})", "\"x\" and \"y\" must be numbers from -1000000 to 1000000" },
        { R"({"op": "input", "event": {"type": "scroll", "dy": -1e300}})", "\"dx\" and \"dy\" must be numbers from -1000000 to 1000000" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 120));
        // Each case needs the exact error text, not only ok false.
        auto answer = f.ask(c.line);
        EXPECT_EQ(answer["ok"], false);
        EXPECT_EQ(answer["error"], c.error);
    }
    // None of the refused requests may reach the widget. The repeated-key case that names "quit"
    // must not request quitting either.
    EXPECT_EQ(f.root.events, 0);
    EXPECT_EQ(f.root.invocations, 0);
    EXPECT_FALSE(f.host.quit_requested());
    // Brackets inside texts are not nesting, and an integer in range is taken as it is.
    auto id = std::string(200, '[');
    // 200 brackets inside a string are text, not nesting, so the id comes back unchanged.
    EXPECT_EQ(f.ask(R"({"op": "snapshot", "id": ")" + id + "\"}")["id"], id);
    // kind at the lowest 32-bit integer and a payload at the largest 64-bit integer pass through
    // exactly.
    EXPECT_EQ(f.ask(R"({"op": "invoke", "address": "x.now", "kind": -2147483648, "payload": 9223372036854775807})")["result"],
        (json { { "handled", true }, { "result", 9223372036854775807 } }));
}

TEST(AutomationHardening, AccessibilityTreeKeepsItsJsonShape)
{
    // The shape the tree had as a nlohmann::json value: keys sorted, optional keys left out when empty.
    std::function<json(AccessibilityNode const&)> reference = [&](AccessibilityNode const& n) {
        // Expected output built with nlohmann::json, whose objects sort keys, so append_json must
        // write the same keys in the same order.
        json j = { { "role", role_name(n.role) }, { "label", n.label }, { "focused", n.focused },
            { "bounds", { n.bounds.left, n.bounds.top, n.bounds.right, n.bounds.bottom } }, { "children", json::array() } };
        for (auto [key, text] : { std::pair { "id", &n.id }, { "description", &n.description }, { "value", &n.value } }) {
            if (!text->empty())
                j[key] = *text;
        }
        if (n.selected)
            j["selected"] = true;
        if (n.disabled)
            j["disabled"] = true;
        if (n.set_size > 0) {
            j["position"] = n.position;
            j["set_size"] = n.set_size;
        }
        if (!n.actions.empty())
            j["actions"] = n.actions;
        for (auto const& child : n.children)
            j["children"].push_back(reference(child));
        return j;
    };
    // A row full of awkward text: quotes, backslashes, a tab, a newline, a control byte, non-ASCII
    // letters, bytes that are not valid UTF-8 and a surrogate encoded in UTF-8, with bounds
    // holding thirds and 1e20.
    AccessibilityNode row { Role::ListItem, "file_row:a\"b\\c", "tab\there\nnew \x01 Grüße", "\xff\xfe" "abc\xc3", "\xe2\x82",
        Rect { 0.5, 1.0 / 3, 100, 1e20 }, true, true, true, 2, 7, { "open", "\xed\xa0\x80" }, {} };
    // Bounds with negative zero, a tiny value, NaN and infinity, plus an empty default child, test
    // how numbers and empty nodes are written.
    AccessibilityNode list { Role::List, "", "", "", "", Rect { -0.0, 2.5e-7, std::nan(""), INFINITY }, false, false, false, 0, 0, {}, { row, {} } };
    AccessibilityNode window;
    window.role = Role::Window;
    window.children = { list };
    std::string written;
    append_json(written, window);
    // Compact dump without ASCII escaping, where the replace handler turns invalid UTF-8 into
    // U+FFFD; append_json must produce these exact bytes.
    EXPECT_EQ(written, reference(window).dump(-1, ' ', false, json::error_handler_t::replace));
}

TEST(AutomationHardening, RenderReplacesOnlyARegularFileOrNothing)
{
    Fixture f;
    files_test::TempDir dir;
    // Only the first two cases may be written: a file in a folder that does not exist yet, and an
    // existing regular file. Every other kind of path must be refused and left as it is.
    auto regular = dir.write("old.png", "old");
    auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto folder = dir.mkdir("folder");
    auto link = dir / "link.png";
    std::filesystem::create_symlink(regular, link);
    auto socket_path = dir / "sock";
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path.c_str(), sizeof(addr.sun_path) - 1);
    // bind creates the socket file that the render request must refuse to replace.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    struct Case {
        std::filesystem::path path;
        char const* refusal; // nullptr: written
    } const cases[] = {
        { dir / "new" / "shot.png", nullptr },
        { regular, nullptr },
        { fifo, "it is not a regular file" },
        { socket_path, "it is not a regular file" },
        { folder, "it is a folder" },
        { link, "it is a symbolic link" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto answer = f.ask(json { { "op", "render" }, { "path", c.path.string() } }.dump());
        if (!c.refusal) {
            ASSERT_EQ(answer["ok"], true) << answer.dump();
            std::ifstream in(c.path, std::ios::binary);
            char magic[4] {};
            in.read(magic, 4);
            // A PNG file starts with one byte followed by the letters "PNG", so bytes 1 to 3 show
            // a real image was written.
            EXPECT_EQ(std::string(magic + 1, 3), "PNG");
            continue;
        }
        EXPECT_EQ(answer["ok"], false);
        EXPECT_EQ(answer["error"], "cannot replace " + c.path.string() + ": " + c.refusal);
    }
    ::close(sock);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_socket(socket_path));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // No temporary file is left behind.
    std::vector<std::string> names;
    for (auto const& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The listing must hold exactly what the test made, plus the folder render created, so no
    // temporary file from a write or a refusal is left.
    EXPECT_EQ(names, (std::vector<std::string> { "fifo", "folder", "link.png", "new", "old.png", "sock" }));
}

TEST(AutomationHardening, HeldInvokeIsAnsweredWhenItsCompletionArrives)
{
    files_test::TempDir dir;
    auto path = dir / "a.sock";
    Fixture f;
    // The callback wakes the headless backend so the host loop notices channel traffic.
    auto channel = AutomationChannel::open(path, [&] { f.backend.wake(); });
    ASSERT_TRUE(channel) << channel.error();
    f.host.set_automation(channel->get());
    // host.run() serves the channel on its own thread until a quit request ends it.
    std::thread ui([&] { f.host.run(); });
    Client held(path), other(path), leaving(path);

    held.send(R"({"id": 1, "op": "invoke", "address": "x.later", "kind": 1, "payload": "ok"})");
    // Sent on the same connection right after the held request, so its answer must wait behind id
    // 1.
    held.send(R"({"id": 2, "op": "invoke", "address": "x.now", "kind": 1, "payload": 2})");
    leaving.send(R"({"id": 5, "op": "invoke", "address": "x.later", "kind": 1, "payload": "gone"})");
    // Other clients are served meanwhile; the held client's later request waits behind the held one.
    other.send(R"({"id": 3, "op": "frame"})");
    auto framed = other.answer();
    ASSERT_TRUE(framed);
    EXPECT_EQ((*framed)["id"], 3);
    // Neither answer may come while id 1 is held, even though id 2 needs no waiting itself.
    EXPECT_FALSE(held.answer(200ms));
    // This client leaves with its held request still open.
    leaving.close();
    std::this_thread::sleep_for(50ms);

    // Nothing wakes the loop but its own polling: the completion is found without any input.
    f.root.release = true;
    // Answers come in request order: the held id 1 first, then id 2.
    auto first = held.answer(), second = held.answer();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, (json { { "id", 1 }, { "ok", true }, { "result", { { "handled", true }, { "result", { { "done", "ok" } } } } } }));
    EXPECT_EQ((*second)["id"], 2);
    held.send(R"({"id": 4, "op": "invoke", "address": "x.later", "kind": 1, "payload": "fail"})");
    auto failed = held.answer();
    ASSERT_TRUE(failed);
    EXPECT_EQ((*failed)["result"], (json { { "handled", true }, { "error", "it failed" } }));
    // The completion of the client that left was taken all the same.
    for (int i = 0; i < 200 && f.root.handed_over < 3; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(f.root.handed_over, 3);

    // quit stops host.run(), so the join can return.
    other.send(R"({"id": 6, "op": "quit"})");
    EXPECT_TRUE(other.answer());
    ui.join();
}

TEST(AutomationHardening, ClientThatDoesNotReadIsDroppedAndOthersGoOn)
{
    files_test::TempDir dir;
    auto path = dir / "a.sock";
    // No host runs here; the test takes requests and replies through the channel itself.
    auto channel = AutomationChannel::open(path, {});
    ASSERT_TRUE(channel) << channel.error();
    auto& ch = **channel;
    Client greedy(path), reader(path);
    for (int i = 0; i < 40; ++i)
        greedy.send(R"({"op": "a11y"})");
    reader.send(R"({"op": "snapshot"})");
    std::vector<AutomationChannel::Request> requests;
    // Waits up to about 2.5 s for all 41 requests: 40 from greedy and 1 from reader.
    for (int i = 0; i < 500 && requests.size() < 41; ++i) {
        for (auto& r : ch.take_requests())
            requests.push_back(std::move(r));
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(requests.size(), 41u);
    // Answers of 5 MB each: the first passes the bound by itself and still goes out; queued behind
    // unread ones they would pile up without end.
    auto greedy_id = requests.front().client;
    int answered = 0;
    for (auto const& r : requests) {
        // Once greedy has been dropped, its remaining requests get no reply.
        if (r.client != greedy_id || !ch.connected(greedy_id))
            continue;
        // Each reply is 5 << 20 = 5,242,880 letters plus two quotes, while greedy never reads
        // anything.
        ch.reply(r.client, "\"" + std::string(5 << 20, 'x') + "\"");
        ++answered;
    }
    EXPECT_FALSE(ch.connected(greedy_id));
    EXPECT_LE(answered, 5);
    EXPECT_TRUE(greedy.hung_up());
    auto reader_request = std::find_if(requests.begin(), requests.end(), [&](auto const& r) { return r.client != greedy_id; });
    ASSERT_NE(reader_request, requests.end());
    // The reader still gets its answer after greedy has been dropped.
    ch.reply(reader_request->client, "{}");
    auto answer = reader.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, json::object());
}

TEST(AutomationHardening, ClientThatHangsUpWhileUnansweredCostsNoProcessorTime)
{
    files_test::TempDir dir;
    auto path = dir / "a.sock";
    auto channel = AutomationChannel::open(path, {});
    ASSERT_TRUE(channel) << channel.error();
    {
        Client quitter(path);
        // The client goes out of scope here, closing its connection while its request is still
        // unanswered.
        quitter.send(R"({"op": "snapshot"})");
    }
    // The user-interface thread is busy elsewhere: nobody takes the request for a while.
    std::this_thread::sleep_for(100ms);
    long before = automation_thread_ticks();
    ASSERT_GE(before, 0) << "no thread named automation";
    std::this_thread::sleep_for(1s);
    long used = automation_thread_ticks() - before;
    // sysconf(_SC_CLK_TCK) / 10 is a tenth of a second in ticks. More than that over one idle
    // second means the thread kept spinning on the closed connection.
    EXPECT_LE(used, sysconf(_SC_CLK_TCK) / 10) << "the channel's thread kept running after the hang-up";
    // Nobody can read the answer: the request is gone with its client.
    EXPECT_TRUE((*channel)->take_requests().empty());
    EXPECT_FALSE((*channel)->connected(1));
}
