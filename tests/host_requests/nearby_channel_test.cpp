// The nearby request channel against a scripted runtime on a real socket: answers matched to their
// requests, and a transport failure for every request the runtime cannot answer.
#include "platform/ui/host_requests/nearby_channel.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform::ui::nearby {
namespace {

// Builds an id with every byte set to b, giving each test item a distinct id.
Id16 id(std::uint8_t b)
{
    Id16 i;
    i.fill(b);
    return i;
}

TEST(NearbyMessages, EveryRequestAndResponseRoundTrips)
{
    // One of every request kind, including a path with a byte that is not valid UTF-8, and a
    // decision with and without its second id, so each field is shown to survive a round trip.
    Request requests[] = { SnapshotRequest {}, SendRequest { id(1), "/home/a/report.pdf" }, SendRequest { id(2), "/tmp/bad\xff name" },
        DecideRequest { id(3), id(4), true }, DecideRequest { id(3), std::nullopt, false }, CancelRequest { id(5) }, RetryRequest { id(6) } };
    for (std::size_t i = 0; i < std::size(requests); ++i) {
        // The request id 40 + i is checked after decoding. The line must hold no newline, because
        // the runtime below splits messages at newlines.
        auto line = encode_request_line("so.zarn.file-explorer", 40 + i, requests[i]);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        auto back = decode_request_line(line);
        ASSERT_TRUE(back) << line << ": " << back.error();
        EXPECT_EQ(back->app_id, "so.zarn.file-explorer");
        EXPECT_EQ(back->id, 40 + i);
        EXPECT_EQ(back->request, requests[i]) << line;
    }
    // A snapshot with a device, a destination and a transfer, plus each simpler response kind.
    Response responses[] = {
        Snapshot { { { "Laptop", id(1), true } }, { { "Downloads", id(2), false } }, { { "a.txt", "Laptop", id(3), 50, 200, false, 3 } } },
        Queued {}, Ok {}, Failed { "disk full" } };
    for (auto const& r : responses) {
        auto back = decode_response_line(encode_response_line(7, r));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->first, 7u);
        EXPECT_EQ(back->second, r);
    }
    // Each malformed line must be rejected: empty text, a non-object, a missing response, a
    // negative id, an unknown type, and snapshots with a malformed device or transfer entry.
    for (char const* bad : { "", "[]", R"({"id":1})", R"({"id":-1,"response":{"type":"ok"}})", R"({"id":1,"response":{"type":"what"}})",
             R"({"id":1,"response":{"type":"snapshot","devices":[{"label":"x","id":"00","certified":true}],"destinations":[],"transfers":[]}})",
             R"({"id":1,"response":{"type":"snapshot","devices":[],"destinations":[],"transfers":[{"name":"a","device":"b","id":"0303030303030303030303030303030303","transferred":1,"total":2,"awaiting_decision":false,"state":256}]}})" })
        EXPECT_FALSE(decode_response_line(bad)) << bad;
}

// Answers each request line by calling `reply`, which returns the lines to write (maybe none).
class ScriptedRuntime {
public:
    // Binds and listens on path before starting the thread, so a channel opened right after
    // construction finds the socket. The thread accepts a single connection.
    ScriptedRuntime(std::string const& path, std::function<std::vector<std::string>(IncomingRequest const&)> reply, bool close_after_first = false)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(m_listener, 4), 0);
        m_thread = std::thread([this, reply = std::move(reply), close_after_first] {
            int fd = ::accept(m_listener, nullptr, nullptr);
            // A failed accept ends the thread without reading anything.
            if (fd < 0)
                return;
            std::string buffer;
            char chunk[4096];
            bool done = false;
            while (!done) {
                ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                buffer.append(chunk, static_cast<std::size_t>(n));
                // Handles every complete line in the buffer; a partial line waits for the next
                // read.
                for (std::size_t nl; !done && (nl = buffer.find('\n')) != std::string::npos;) {
                    auto request = decode_request_line(std::string_view(buffer).substr(0, nl));
                    // The line and its newline are erased before replying, so the next search
                    // starts at the following request.
                    buffer.erase(0, nl + 1);
                    EXPECT_TRUE(request) << request.error();
                    for (auto const& line : reply(*request))
                        (void)!::write(fd, (line + "\n").data(), line.size() + 1);
                    // With close_after_first, the connection closes after the first request,
                    // leaving it unanswered.
                    done = close_after_first;
                }
            }
            ::close(fd);
        });
    }
    // shutdown comes before join so the thread can leave a pending accept; the listener is closed
    // only after the thread is done with it.
    ~ScriptedRuntime()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }

private:
    int m_listener = -1;
    std::thread m_thread;
};

class Channel : public ::testing::Test {
protected:
    files_test::TempDir dir;
    std::string path = (dir / "nearby.sock").string();
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;

    // The wake callback counts and notifies under the mutex, letting answers() sleep until the
    // channel has something.
    std::unique_ptr<NearbyChannel> open(std::chrono::milliseconds deadline = std::chrono::seconds(30))
    {
        return std::make_unique<NearbyChannel>("so.zarn.file-explorer", path, [this] {
            std::lock_guard lock(mutex);
            ++wakes;
            woken.notify_all();
        }, deadline);
    }
    // Waits until `count` answers have come, at most five seconds.
    std::vector<NearbyChannel::Answer> answers(NearbyChannel& channel, std::size_t count)
    {
        std::vector<NearbyChannel::Answer> all;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (all.size() < count && std::chrono::steady_clock::now() < until) {
            {
                std::unique_lock lock(mutex);
                // Waits in 50 ms slices, so answers are still collected when a wake came before
                // the wait began.
                woken.wait_for(lock, std::chrono::milliseconds(50));
            }
            for (auto& a : channel.take_answers())
                all.push_back(std::move(a));
        }
        return all;
    }
};

TEST_F(Channel, WithoutARuntimeEveryRequestFailsAtOnce)
{
    // No ScriptedRuntime is created, so nothing listens at path.
    auto channel = open();
    channel->submit({ { 1, SnapshotRequest {} }, { 2, CancelRequest { id(1) } } });
    auto got = answers(*channel, 2);
    ASSERT_EQ(got.size(), 2u);
    for (std::uint64_t i = 0; i < 2; ++i) {
        EXPECT_EQ(got[i].first, i + 1);
        auto const* failure = std::get_if<TransportFailure>(&got[i].second);
        ASSERT_TRUE(failure);
        // Each failure message names the socket path that could not be reached.
        EXPECT_NE(failure->error.find(path), std::string::npos) << failure->error;
    }
}

TEST_F(Channel, AnswersFindTheirRequestsAndStrangersAreDropped)
{
    // For a snapshot, the runtime first writes a non-JSON line and an answer to unknown id 999.
    // The channel must drop both before the real snapshot arrives.
    ScriptedRuntime runtime(path, [](IncomingRequest const& r) -> std::vector<std::string> {
        if (std::holds_alternative<SnapshotRequest>(r.request))
            return { "not json", encode_response_line(999, Ok {}), encode_response_line(r.id, Snapshot {}) };
        return { encode_response_line(r.id, Queued {}) };
    });
    auto channel = open();
    channel->submit({ { 5, SnapshotRequest {} }, { 6, SendRequest { id(1), "/x" } } });
    auto got = answers(*channel, 2);
    // Exactly two answers arrive, in the order they were submitted.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, 5u);
    EXPECT_TRUE(std::holds_alternative<Snapshot>(got[0].second));
    EXPECT_EQ(got[1].first, 6u);
    EXPECT_TRUE(std::holds_alternative<Queued>(got[1].second));
}

TEST_F(Channel, ARuntimeThatLeavesOrFallsSilentFailsWhatItHeld)
{
    {
        // close_after_first makes the runtime read the request and hang up without answering.
        ScriptedRuntime runtime(path, [](IncomingRequest const&) { return std::vector<std::string> {}; }, true);
        auto channel = open();
        channel->submit({ { 1, SnapshotRequest {} } });
        auto got = answers(*channel, 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(std::get<TransportFailure>(got[0].second).error, "the collaboration runtime closed the connection");
    }
    ::unlink(path.c_str());
    {
        ScriptedRuntime runtime(path, [](IncomingRequest const&) { return std::vector<std::string> {}; });
        // A 200 ms deadline against a runtime that never answers, so the request fails with the
        // "did not answer" message.
        auto channel = open(std::chrono::milliseconds(200));
        channel->submit({ { 3, RetryRequest { id(2) } } });
        auto got = answers(*channel, 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].first, 3u);
        EXPECT_TRUE(std::get<TransportFailure>(got[0].second).error.starts_with("the collaboration runtime did not answer"));
    }
}

}
}

#include "platform/ui/headless_backend.hpp"
#include "platform/ui/host.hpp"
#include "platform/ui/host_requests/nearby_host.hpp"

namespace platform::ui::nearby {
namespace {

// A root that asks for one snapshot and records what comes back.
class AskingRoot : public Widget, public NearbyHost {
public:
    std::string_view nearby_application_id() const override { return "so.zarn.file-explorer"; }
    // Hands out request 41 on the first call only; later frames get nothing, so exactly one answer
    // is expected.
    std::vector<Outgoing> drain_nearby_requests(TimePoint) override
    {
        if (m_asked)
            return {};
        m_asked = true;
        return { { 41, SnapshotRequest {} } };
    }
    void handle_collab_event(std::uint64_t id, Response const& response) override { answers.emplace_back(id, response); }
    std::vector<std::pair<std::uint64_t, Response>> answers;

private:
    bool m_asked = false;
};

TEST(NearbyHost, TheHostCarriesRequestsEachFrameAndAnAbsentRuntimeFailsThem)
{
    files_test::TempDir dir;
    ::setenv("ZARN_NEARBY_SOCKET", (dir / "none.sock").c_str(), 1);
    AskingRoot root;
    HeadlessBackend backend({ 200, 100 }, 1.0);
    {
        // The host is destroyed at the end of this scope, before the variable is unset.
        Host host(root, backend, Theme::standard(), nullptr);
        // Runs frames until the answer arrives or about a second passes (100 frames × 10 ms).
        for (int i = 0; i < 100 && root.answers.empty(); ++i) {
            host.frame(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ::unsetenv("ZARN_NEARBY_SOCKET");
    ASSERT_EQ(root.answers.size(), 1u);
    EXPECT_EQ(root.answers[0].first, 41u);
    // The single answer keeps the request's id 41 and is a transport failure.
    EXPECT_TRUE(std::holds_alternative<TransportFailure>(root.answers[0].second));
}

}
}
