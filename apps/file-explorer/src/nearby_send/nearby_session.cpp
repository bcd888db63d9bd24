/*
 * Turns Nearby Send requests and answers into effects for the explorer. User actions and the poll
 * call queue, which numbers each request and records its kind in m_pending. drain hands the queued
 * requests over, and handle matches each answer by id to its kind, dropping unknown ids. Snapshot
 * answers pass through take_snapshot, which stores the snapshot and compares each transfer's state
 * with the last one seen, so texts and sheets come out only on change. A device choice relies on
 * send_nearby having stored the source that send_to_device later takes.
 */
#include "nearby_send/nearby_session.hpp"

#include <algorithm>
#include <limits>

namespace file_explorer::nearby_send {

namespace {

// message carries a catalog id with arguments; plain leaves the id empty and carries a literal
// English text.
Status message(std::string id, std::vector<std::pair<std::string, std::string>> args = {}) { return { std::move(id), std::move(args) }; }
Status plain(std::string text) { return { {}, {}, std::move(text) }; }

constexpr char unexpected[] = "Nearby Send returned an unexpected response";

}

void NearbySession::queue(RequestKind kind, nb::Request request)
{
    auto const id = m_counter;
    m_last_queued = id;
    // The counter wraps from the largest value to 1, skipping 0.
    m_counter = m_counter == std::numeric_limits<std::uint64_t>::max() ? 1 : m_counter + 1;
    m_pending[id] = kind;
    m_outgoing.push_back({ id, std::move(request) });
}

std::vector<nb::Outgoing> NearbySession::drain(TimePoint now)
{
    // A poll is queued only when it is due and none is awaiting its answer, so polls never stack.
    // With a poll still out, the due time is left in the past, and the next drain after its answer
    // polls at once. The first drain polls, since m_next_poll starts empty and nothing is pending.
    bool const due = !m_next_poll || now >= *m_next_poll;
    bool const polling = std::any_of(m_pending.begin(), m_pending.end(), [](auto const& p) { return p.second == RequestKind::Poll; });
    if (due && !polling) {
        m_next_poll = now + poll_interval;
        queue(RequestKind::Poll, nb::SnapshotRequest {});
    }
    return std::exchange(m_outgoing, {});
}

std::uint64_t NearbySession::percent(std::uint64_t transferred, std::uint64_t total)
{
    if (total == 0)
        return 0;
    std::uint64_t product = 0;
    // On overflow the product saturates at the largest value instead of wrapping. For 25 of 100
    // bytes, 2500 / 100 gives 25. A total of 0 gives 0 rather than dividing by zero.
    if (__builtin_mul_overflow(transferred, std::uint64_t(100), &product))
        product = std::numeric_limits<std::uint64_t>::max();
    return product / total;
}

std::optional<std::string> NearbySession::state_text(nb::Transfer const& t)
{
    switch (t.state) {
    case 2: return "Queued " + t.name + " for " + t.device;
    case 3: return "Sending " + t.name + " · " + std::to_string(percent(t.transferred, t.total)) + "%";
    case 4: return "Nearby Send completed: " + t.name;
    case 5: return "Nearby Send failed: " + t.name + " · retry available";
    case 6: return "Nearby Send cancelled: " + t.name;
    default: return std::nullopt;
    }
}

void NearbySession::take_snapshot(RequestKind kind, nb::Snapshot snapshot, Effects& out)
{
    m_snapshot = std::move(snapshot);
    // The offer sheet record is cleared once its transfer has left the snapshot.
    if (m_offer_shown) {
        bool const still = std::any_of(m_snapshot.transfers.begin(), m_snapshot.transfers.end(),
            [&](nb::Transfer const& t) { return t.id == *m_offer_shown; });
        if (!still)
            m_offer_shown.reset();
    }
    // Only a device refresh, started by send_nearby, opens the device menu. A plain poll only
    // stores the snapshot and reports transfer changes.
    if (kind == RequestKind::DeviceRefresh) {
        OpenDeviceMenu menu;
        for (auto const& d : m_snapshot.devices)
            if (d.certified)
                menu.devices.push_back(d);
        if (menu.devices.empty()) {
            out.push_back(message("files-nearby-no-devices"));
        } else {
            out.push_back(std::move(menu));
            out.push_back(message("files-nearby-choose-device"));
        }
    }
    for (auto const& t : m_snapshot.transfers) {
        // States 0 and 1 raise the offer sheet whenever the transfer is not the one recorded as
        // shown, along with the count of known destinations.
        if ((t.state == 0 || t.state == 1) && m_offer_shown != t.id) {
            m_offer_shown = t.id;
            out.push_back(RaiseOfferSheet { t, m_snapshot.destinations.size() });
        }
        // A transfer seen for the first time always counts as changed. After that only a new state
        // value speaks, so progress within state 3 adds no new "Sending" text.
        auto [it, inserted] = m_last_state.try_emplace(t.id, t.state);
        if (!inserted && it->second == t.state)
            continue;
        it->second = t.state;
        if (auto text = state_text(t))
            out.push_back(plain(*text));
        if (t.state == 5)
            out.push_back(RaiseFailedSheet { t });
    }
}

Effects NearbySession::handle(std::uint64_t id, nb::Response const& response)
{
    Effects out;
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return out;
    auto const kind = it->second;
    m_pending.erase(it);
    // A transport failure ends handling for every kind; a Send also gets its invocation answered
    // with the error.
    if (auto const* t = std::get_if<nb::TransportFailure>(&response)) {
        // The background poll speaks only when a runtime it reached goes away: without one, the
        // poll every two seconds would keep writing over the status of whatever the user did.
        bool const quiet = kind == RequestKind::Poll && !m_runtime_reached;
        // Each poll failure clears the flag. Of several failing polls in a row, only the first
        // after a successful poll reports.
        if (kind == RequestKind::Poll)
            m_runtime_reached = false;
        if (!quiet)
            out.push_back(plain("Nearby Send unavailable: " + t->error));
        if (kind == RequestKind::Send)
            out.push_back(AnswerInvocation { t->error });
        return out;
    }
    auto const* failed = std::get_if<nb::Failed>(&response);
    switch (kind) {
    case RequestKind::Send:
        if (std::holds_alternative<nb::Queued>(response)) {
            out.push_back(plain("Nearby Send queued securely"));
            out.push_back(AnswerInvocation {});
        } else if (failed) {
            out.push_back(plain("Nearby Send: " + failed->error));
            out.push_back(AnswerInvocation { failed->error });
        } else {
            out.push_back(plain(unexpected));
        }
        break;
    case RequestKind::Decide:
    case RequestKind::Cancel:
    case RequestKind::Retry:
        if (failed)
            out.push_back(plain("Nearby Send: " + failed->error));
        else if (!std::holds_alternative<nb::Ok>(response))
            out.push_back(plain(unexpected));
        break;
    case RequestKind::Poll:
    case RequestKind::DeviceRefresh:
        if (failed)
            out.push_back(plain("Nearby Send: " + failed->error));
        else if (auto const* s = std::get_if<nb::Snapshot>(&response)) {
            // Any snapshot, from a poll or a device refresh, marks the runtime as reached.
            m_runtime_reached = true;
            take_snapshot(kind, *s, out);
        }
        else
            out.push_back(plain(unexpected));
        break;
    }
    return out;
}

Effects NearbySession::send_nearby(std::vector<std::filesystem::path> const& selection)
{
    if (selection.size() != 1)
        return { message("files-nearby-select-one") };
    // The source is stored for send_to_device, which takes it once the user picks a device from
    // the menu the refresh opens.
    m_send_source = selection.front();
    queue(RequestKind::DeviceRefresh, nb::SnapshotRequest {});
    return { message("files-nearby-loading-devices") };
}

Effects NearbySession::send_to_device(nb::Id16 const& device, std::vector<std::filesystem::path> const& selection)
{
    // The stored source is consumed whether or not it is present; without one, the current
    // selection must hold exactly one item.
    auto source = std::exchange(m_send_source, std::nullopt);
    if (!source) {
        if (selection.size() != 1)
            return { message("files-nearby-select-one") };
        source = selection.front();
    }
    queue(RequestKind::Send, nb::SendRequest { device, source->native() });
    return { message("files-nearby-queueing") };
}

Effects NearbySession::send_item(nb::Id16 const& device, std::filesystem::path const& item)
{
    queue(RequestKind::Send, nb::SendRequest { device, item.native() });
    return { message("files-nearby-queueing") };
}

Effects NearbySession::choose_destination(nb::Id16 const& transfer)
{
    if (m_snapshot.destinations.empty())
        return { message("files-nearby-no-destinations") };
    return { OpenDestinationMenu { transfer, m_snapshot.destinations }, message("files-nearby-choose-destination") };
}

Effects NearbySession::accept(nb::Id16 const& transfer, nb::Id16 const& destination, bool remember)
{
    // Clearing the record lets a later snapshot raise the offer sheet again if it still lists this
    // transfer in state 0 or 1.
    m_offer_shown.reset();
    queue(RequestKind::Decide, nb::DecideRequest { transfer, destination, remember });
    return { message("files-nearby-accepted") };
}

Effects NearbySession::decide(nb::Id16 const& transfer, std::optional<nb::Id16> const& destination, bool remember)
{
    m_offer_shown.reset();
    queue(RequestKind::Decide, nb::DecideRequest { transfer, destination, remember });
    // An empty destination declines the transfer.
    return { message(destination ? "files-nearby-accepted" : "files-nearby-declined") };
}

Effects NearbySession::retry(nb::Id16 const& transfer)
{
    queue(RequestKind::Retry, nb::RetryRequest { transfer });
    return { message("files-nearby-retrying") };
}

Effects NearbySession::cancel(nb::Id16 const& transfer)
{
    queue(RequestKind::Cancel, nb::CancelRequest { transfer });
    return { message("files-nearby-cancelled") };
}

}
