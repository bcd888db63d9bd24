// The automation socket: a Unix stream socket served on its own thread, one JSON object per line
// each way; requests are handed to the user-interface thread, which answers them.
#pragma once

#include "platform/ui/result.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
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
    // Queues one answer line (without its line end) for a client; the answer of a client that is gone
    // is dropped. A client that leaves more than `max_unsent` bytes of answers unread is disconnected.
    void reply(uint64_t client, std::string line);
    // False once the client hung up or was disconnected; its requests not taken yet are gone too.
    bool connected(uint64_t client);

    // The longest request line accepted; a longer one is answered with an error and the client dropped.
    static constexpr size_t max_line = 4 << 20;
    // Unread answer bytes a client may leave queued; one larger answer still goes to a client that has
    // read everything before it.
    static constexpr size_t max_unsent = 16 << 20;
    // Requests of one client handed over and not answered yet; past this its socket is not read.
    static constexpr size_t max_pending = 64;
    static constexpr size_t max_clients = 32;

    AutomationChannel() = default;

private:
    // The channel thread's side of one connection.
    struct Client {
        int fd = -1;
        std::string in;
        std::deque<std::string> out; // answer lines, each sent with its line end
        size_t sent = 0; // bytes of out.front() and its line end already sent
        bool eof = false; // nothing more is read: the client finished writing, or sent too long a line
        size_t pending = 0;
    };
    // Answers queued by the user-interface thread and not sent yet, per connected client.
    struct Outbox {
        std::deque<std::string> lines;
        size_t unsent = 0; // bytes here and in the client's `out`
        bool overflowed = false;
    };

    void serve();
    void poke();
    // Moves queued answers to their clients; false for a client that overflowed and must be dropped.
    void collect_answers(std::map<uint64_t, Client>& clients, std::vector<uint64_t>& overflowed);
    void accept_clients(std::map<uint64_t, Client>& clients, uint64_t& next_id);
    // False when the connection failed and the client must be dropped.
    bool send_answers(uint64_t id, Client& c);
    bool read_requests(uint64_t id, Client& c, bool& arrived);
    void drop(std::map<uint64_t, Client>& clients, uint64_t id);
    void flush_at_stop(std::map<uint64_t, Client>& clients);

    std::filesystem::path m_path;
    int m_listen_fd = -1;
    int m_pipe[2] = { -1, -1 };
    std::function<void()> m_wake;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::map<uint64_t, Outbox> m_outboxes;
};

}
