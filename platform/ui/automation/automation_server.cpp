/*
 * Moves request lines from the channel into a waiting queue and answers them in arrival order on
 * each serve call, keeping at most one held invoke per client in m_held. While a client is held
 * its later requests stay queued, so its answers leave in request order. A client that hangs up
 * while held leaves its completion in m_orphans until the root widget gives it up.
 */
#include "platform/ui/automation/automation_server.hpp"

#include "platform/ui/automation/automation_channel.hpp"
#include "platform/ui/automation/automation_ops.hpp"
#include "platform/ui/host.hpp"

#include <algorithm>

namespace platform::ui {

void AutomationServer::poll_completions(Host& host)
{
    // Each orphan is asked for again on every call until the root widget yields it; its answer is
    // dropped.
    std::erase_if(m_orphans, [&](std::uint64_t completion) { return host.root().take_effect_completion(completion).has_value(); });
    for (auto it = m_held.begin(); it != m_held.end();) {
        auto client = it->first;
        if (!m_channel.connected(client)) {
            m_orphans.push_back(it->second.completion);
            it = m_held.erase(it);
            continue;
        }
        auto done = host.root().take_effect_completion(it->second.completion);
        if (!done) {
            ++it;
            continue;
        }
        m_channel.reply(client, held_answer_line(it->second.id, *done));
        it = m_held.erase(it);
    }
}

void AutomationServer::serve(Host& host)
{
    poll_completions(host);
    for (auto& request : m_channel.take_requests())
        m_waiting.emplace_back(request.client, std::move(request.line));
    // Stops once quit is requested; the lines not reached stay queued.
    for (auto it = m_waiting.begin(); it != m_waiting.end() && !host.quit_requested();) {
        auto client = it->first;
        if (m_held.contains(client)) {
            ++it;
            continue;
        }
        auto line = std::move(it->second);
        it = m_waiting.erase(it);
        // Nobody would read the answer of a client that is gone.
        if (!m_channel.connected(client))
            continue;
        auto answer = handle_automation_request(host, line);
        if (answer.held) {
            m_held[client] = { *answer.held, std::move(answer.id) };
            // The completion may already be there; a request arriving later still waits behind it.
            continue;
        }
        m_channel.reply(client, std::move(answer.line));
    }
    std::erase_if(m_waiting, [&](auto const& request) { return !m_channel.connected(request.first); });
}

}
