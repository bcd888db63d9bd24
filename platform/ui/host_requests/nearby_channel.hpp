// The toolkit's host request channel: carries an application's nearby requests to the
// collaboration runtime over its Unix socket and hands the answers back, one per request, to be
// delivered on the user-interface thread. The socket is ZARN_NEARBY_SOCKET, else
// $XDG_RUNTIME_DIR/zarn/nearby.sock.
#pragma once

#include "platform/ui/host_requests/nearby_messages.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace platform::ui::nearby {

class NearbyChannel {
public:
    using Answer = std::pair<std::uint64_t, Response>;

    // `wake` is called from the channel's own thread whenever answers are waiting.
    NearbyChannel(std::string app_id, std::string socket_path, std::function<void()> wake,
        std::chrono::milliseconds answer_deadline = std::chrono::seconds(30));
    ~NearbyChannel();
    NearbyChannel(NearbyChannel const&) = delete;
    NearbyChannel& operator=(NearbyChannel const&) = delete;

    static std::string socket_path_from_environment();

    // Sends the requests in order. When the runtime cannot be reached, each is answered with a
    // transport failure instead; a request left unanswered past the deadline too.
    void submit(std::vector<Outgoing> requests);
    // The answers that arrived since the last call, in arrival order.
    [[nodiscard]] std::vector<Answer> take_answers();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}
