// What a root widget implements to talk to the collaboration runtime: the host collects its
// requests once a frame and hands back each answer, on the user-interface thread.
#pragma once

#include "platform/ui/host_requests/nearby_messages.hpp"
#include <chrono>
#include <string_view>
#include <vector>

namespace platform::ui::nearby {

class NearbyHost {
public:
    virtual ~NearbyHost() = default;
    // The application id every request is sent with.
    virtual std::string_view nearby_application_id() const = 0;
    // Runs the widget's poll step, then hands over and clears its queue of requests.
    virtual std::vector<Outgoing> drain_nearby_requests(std::chrono::steady_clock::time_point now) = 0;
    // One answer to the request `id`.
    virtual void handle_collab_event(std::uint64_t id, Response const& response) = 0;
};

}
