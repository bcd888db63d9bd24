// A share change on a worker thread of its own: it checks what it was given, talks to the share
// service once and leaves its result in a one-slot mailbox that the explorer empties.
#pragma once

#include "sharing/share_exchange.hpp"
#include "wire/framed_exchange.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace file_explorer::sharing {

// What a finished change hands back: why it failed, or the service's answer.
using ShareResult = std::variant<ShareFailure, wire::GrantCreated, wire::LinkCreated, wire::RevokeResult>;

// Written once by a worker, emptied by the explorer; shared between them.
class ShareMailbox {
public:
    void put(ShareResult result)
    {
        std::lock_guard lock(m_mutex);
        m_slot = std::move(result);
    }
    std::optional<ShareResult> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_slot, std::nullopt);
    }

private:
    std::mutex m_mutex;
    std::optional<ShareResult> m_slot;
};

// The answer a change waits for; any other becomes "files-share-wrong-response".
enum class Expect { Link, Grant, Any };

// Options are checked on the worker against the clock there; a request goes out as it is.
struct OptionsFor {
    ShareOptions options;
    wire::Uuid record_id {};
};
struct ShareChange {
    std::filesystem::path socket;
    std::variant<OptionsFor, wire::ShareRequest> what;
    Expect expect = Expect::Any;
};

// The worker's body, on the calling thread.
[[nodiscard]] ShareResult run_share_change(ShareChange const& change,
    std::chrono::milliseconds deadline = wire::exchange_deadline);

// Starts a detached thread that runs `change` and puts its result into `mailbox`; nothing waits
// for it or cancels it.
void start_share_change(std::shared_ptr<ShareMailbox> mailbox, ShareChange change,
    std::chrono::milliseconds deadline = wire::exchange_deadline);

}
