// Serves the automation channel on the user-interface thread: each client's answers in the order of
// its requests, and a held invoke answered once its completion arrives while frames go on.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace platform::ui {

class AutomationChannel;
class Host;

class AutomationServer {
public:
    explicit AutomationServer(AutomationChannel& channel)
        : m_channel(channel)
    {
    }

    // Answers held invokes whose completion arrived, then the waiting requests in their order of
    // arrival; a client with a held answer keeps its later requests waiting behind it.
    void serve(Host& host);
    // True while a completion is awaited: the frame loop must keep waking to look for it.
    bool waiting() const { return !m_held.empty() || !m_orphans.empty(); }

private:
    struct Held {
        std::uint64_t completion = 0;
        nlohmann::ordered_json id;
    };

    void poll_completions(Host& host);

    AutomationChannel& m_channel;
    std::deque<std::pair<std::uint64_t, std::string>> m_waiting; // client and request line
    std::map<std::uint64_t, Held> m_held; // by client
    // Completions of clients that hung up while held: still taken, so the root widget forgets them.
    std::vector<std::uint64_t> m_orphans;
};

}
