// The automation socket: a Unix stream socket served on its own thread, one JSON object per line
// each way; requests are handed to the user-interface thread, which answers them.
#pragma once

#include "platform/ui/result.hpp"

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::ui {

class AutomationChannel {
public:
    struct Request {
        uint64_t client = 0;
        std::string line;
    };

    // Refuses a path that exists unless it is a socket nobody listens on any more (a stale one,
    // which is removed). `wake` is called from the channel's thread when requests arrive.
    [[nodiscard]] static Result<std::unique_ptr<AutomationChannel>> open(
        std::filesystem::path const& path, std::function<void()> wake);
    ~AutomationChannel();

    std::vector<Request> take_requests();
    // Queues one answer line (without its line end) for a client.
    void reply(uint64_t client, std::string line);

    // The longest request line accepted; a longer one is answered with an error and the client dropped.
    static constexpr size_t max_line = 4 << 20;

    AutomationChannel() = default;

private:
    struct Client {
        int fd = -1;
        std::string in;
        std::string out;
        bool closing = false;
        size_t pending = 0;
    };

    void serve();
    void poke();

    std::filesystem::path m_path;
    int m_listen_fd = -1;
    int m_pipe[2] = { -1, -1 };
    std::function<void()> m_wake;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::map<uint64_t, std::string> m_replies;
};

}
