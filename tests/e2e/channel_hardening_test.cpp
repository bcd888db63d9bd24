// The automation channel of the running program against hostile lines and a client that never reads.
#include "e2e/e2e_fixture.hpp"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace files_e2e {
namespace {

// Wraps depth empty brackets inside each other, e.g. depth 2 gives head + "[[]]" + tail.
std::string nested(char const* head, std::size_t depth, char const* tail)
{
    return head + std::string(depth, '[') + std::string(depth, ']') + tail;
}

// The resident memory of a process in kB, from /proc.
long resident_kb(pid_t pid)
{
    // Returns -1 when the status file cannot be read or has no VmRSS line. Otherwise atol skips
    // the spaces after "VmRSS:" and stops at " kB".
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:"))
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

int connect_to(std::filesystem::path const& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // At most sizeof sun_path - 1 bytes are copied, so the zeroed last byte still ends the path.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

TEST_F(E2E, HostileLinesAreRefusedAndTheClientStaysConnected)
{
    auto fifo = sandbox.root() / "shot.fifo";
    // A FIFO at the render path checks that render refuses anything but a regular file. The
    // is_fifo check after the cases shows it was neither opened nor replaced.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto& files = start_ready();
    struct Case {
        std::string line;
        char const* error;
    } const cases[] = {
        { nested(R"({"id": )", 60'000, R"(, "op": "snapshot"})"), "request nested too deeply" },
        { nested(R"({"op": "invoke", "address": "files.open", "kind": 2, "payload": )", 1'000'000, "}"), "request nested too deeply" },
        { R"({"op": "snapshot", "op": "quit"})", "a request must not repeat a key" },
        { R"({"op": "invoke", "address": "files.folder-command", "kind": 4294967298, "payload": "up"})",
            "\"kind\" must be an integer from -2147483648 to 2147483647" },
        { R"({"op": "input", "event": {"type": "focus", "gained": "yes"}})", "\"gained\" must be true or false" },
        { json { { "op", "render" }, { "path", fifo.string() } }.dump(), "it is not a regular file" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 100));
        // Every case goes over the same connection. The snapshot after the loop works on that
        // connection, which shows no case dropped the client.
        auto answer = files.request_line(c.line);
        EXPECT_EQ(answer["ok"], false);
        ASSERT_TRUE(answer["error"].is_string()) << answer.dump();
        EXPECT_NE(answer["error"].get<std::string>().find(c.error), std::string::npos) << answer.dump();
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    auto snapshot = files.snapshot();
    EXPECT_EQ(snapshot["ready"], true);
    // Had the out-of-range "kind" been cut to a valid value, "folder-command up" would have left
    // the home folder.
    EXPECT_EQ(snapshot["directory"], home()) << "the folder did not go up";
}

TEST_F(E2E, ClientThatNeverReadsIsDroppedWithMemoryBounded)
{
    auto big = sandbox.folder("big");
    constexpr int entries = 30'000;
    // 30,000 empty files make each accessibility tree large enough that unread answers would show
    // in resident memory.
    for (int i = 0; i < entries; ++i) {
        auto name = big / ("item-" + std::to_string(i) + ".txt");
        ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    auto socket = sandbox.root() / "files.sock";
    // A small quarantine, so that freed answers count as freed.
    auto asan = std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") + ":quarantine_size_mb=8";
    auto& files = start({ .args = { big.string() }, .env = { { "ASAN_OPTIONS", asan } }, .socket = socket });
    files.wait_for([](json const& s) { return s["ready"] == true && s["entry_count"] == entries; }, 60s);
    // Building the first tree here keeps its one-time cost out of the baseline.
    files.a11y(); // the first tree is built once before the baseline
    long baseline = resident_kb(files.pid());

    int greedy = connect_to(socket);
    std::string flood;
    for (int i = 0; i < 40; ++i)
        flood += R"({"op": "a11y"})" "\n";
    // A second client sends forty tree requests in one write and then never reads the answers.
    ASSERT_EQ(::send(greedy, flood.data(), flood.size(), MSG_NOSIGNAL), static_cast<ssize_t>(flood.size()));
    std::atomic<long> peak = baseline;
    auto sample = std::jthread([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // Sampled every 20 ms on its own thread; the atomic lets the test thread read the peak
            // after join.
            peak = std::max(peak.load(), resident_kb(files.pid()));
            std::this_thread::sleep_for(20ms);
        }
    });
    // Served after at most the tree in progress, not after forty of them.
    std::this_thread::sleep_for(500ms);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(files.snapshot()["entry_count"], entries);
    // The fixture's own client must be served while the greedy one is flooding, within 15 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    sample.request_stop();
    sample.join();
    // Forty unread trees of about 7 MB each would be 280 MB.
    EXPECT_LT(peak - baseline, 150'000) << "resident memory grew from " << baseline << " kB to " << peak.load() << " kB";

    // The greedy client was disconnected: after what was already in its socket comes the end.
    timeval patience { 20, 0 };
    ::setsockopt(greedy, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    char buf[65536];
    ssize_t n = 0;
    // Drains whatever was already sent until end of stream or an error. The 20-second receive
    // timeout means a client left connected ends with a timeout error and fails the check.
    while ((n = ::recv(greedy, buf, sizeof buf, 0)) > 0) { }
    EXPECT_TRUE(n == 0 || errno == ECONNRESET) << std::strerror(errno);
    ::close(greedy);
}

}
}
