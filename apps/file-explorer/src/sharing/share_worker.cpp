/*
 * Runs a share change either on the calling thread or on a detached thread. Options are turned
 * into a request using the worker's own clock, and the request is sent once. The answer is then
 * checked against the kind the caller expects before it becomes a ShareResult.
 */
#include "sharing/share_worker.hpp"

#include <thread>

namespace file_explorer::sharing {

namespace {

bool expected(Expect expect, wire::ShareResponse const& response)
{
    switch (expect) {
    case Expect::Link: return std::holds_alternative<wire::LinkCreated>(response);
    case Expect::Grant: return std::holds_alternative<wire::GrantCreated>(response);
    case Expect::Any: return true;
    }
    // Reached only for an Expect value outside the three named ones, which then counts as a wrong
    // response.
    return false;
}

}

ShareResult run_share_change(ShareChange const& change, std::chrono::milliseconds deadline)
{
    wire::ShareRequest request;
    if (auto const* options = std::get_if<OptionsFor>(&change.what)) {
        auto checked = request_for(options->options, options->record_id, now_ms());
        if (!checked)
            return checked.error();
        request = std::move(*checked);
    } else {
        request = std::get<wire::ShareRequest>(change.what);
    }
    auto response = send_share_request(change.socket, request, deadline);
    if (!response)
        return response.error();
    if (!expected(change.expect, *response))
        return ShareFailure { "files-share-wrong-response" };
    // A refusal came back as a failure already.
    return std::visit(
        [](auto&& answer) -> ShareResult {
            using T = std::decay_t<decltype(answer)>;
            // ShareRefused is not a ShareResult alternative, so the visit needs this branch to
            // compile; send_share_body has already turned refusals into failures.
            if constexpr (std::is_same_v<T, wire::ShareRefused>)
                return ShareFailure { "files-share-wrong-response" };
            else
                return std::move(answer);
        },
        std::move(*response));
}

void start_share_change(std::shared_ptr<ShareMailbox> mailbox, ShareChange change, std::chrono::milliseconds deadline)
{
    // The thread holds its own shared_ptr to the mailbox, so the mailbox lives until the result is
    // put even if the explorer has dropped its copy; any exception becomes
    // files-share-runtime-failed instead of escaping the thread.
    std::thread([mailbox = std::move(mailbox), change = std::move(change), deadline] {
        ShareResult result;
        try {
            result = run_share_change(change, deadline);
        } catch (std::exception const& e) {
            result = ShareFailure { "files-share-runtime-failed", { { "error", e.what() } } };
        }
        mailbox->put(std::move(result));
    }).detach();
}

}
