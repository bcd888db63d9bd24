// The controller's side of Nearby Send: it carries out what the session decides (status texts,
// menus, sheets), answers the action that waits on a send, and runs the menu, sheet and action
// commands against the latest snapshot.
#include "files_app/explorer_controller.hpp"

#include "files_app/nearby_presentation.hpp"
#include "i18n/i18n.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;
namespace nb = platform::ui::nearby;

// Forwards the nearby session's outgoing messages for this moment.
std::vector<nb::Outgoing> ExplorerController::drain_nearby(TimePoint now) { return m_nearby.drain(now); }

void ExplorerController::carry_out(nearby_send::Effects effects)
{
    // Each effect becomes user interface output; effect kinds not matched here, such as invocation
    // answers, are left to handle_nearby.
    for (auto& effect : effects) {
        if (auto const* status = std::get_if<nearby_send::Status>(&effect)) {
            // Plain text takes priority; otherwise the message id is translated with the effect's
            // arguments copied into i18n::Args.
            if (!status->plain.empty()) {
                show_status(status->plain);
                continue;
            }
            i18n::Args args;
            for (auto const& [name, value] : status->args)
                args.emplace_back(name, value);
            show_status(i18n::tr_args(status->message_id, args));
        } else if (auto const* devices = std::get_if<nearby_send::OpenDeviceMenu>(&effect)) {
            m_ui.open_follow_up_menu(nearby_device_menu(devices->devices));
        } else if (auto const* menu = std::get_if<nearby_send::OpenDestinationMenu>(&effect)) {
            m_ui.open_follow_up_menu(nearby_destination_menu(menu->transfer, menu->destinations));
        } else if (auto const* offer = std::get_if<nearby_send::RaiseOfferSheet>(&effect)) {
            m_ui.open_sheet(nearby_offer_sheet(offer->transfer, offer->destinations));
        } else if (auto const* failed = std::get_if<nearby_send::RaiseFailedSheet>(&effect)) {
            m_ui.open_sheet(nearby_failed_sheet(failed->transfer));
        }
    }
}

void ExplorerController::handle_nearby(std::uint64_t id, nb::Response const& response)
{
    auto effects = m_nearby.handle(id, response);
    // Only the send the action queued completes it; a send from the menus meanwhile does not.
    for (auto const& effect : effects) {
        auto const* answer = std::get_if<nearby_send::AnswerInvocation>(&effect);
        // Skips effects that are not answers, and answers that arrive when no action waits or that
        // belong to a different queued send.
        if (!answer || !m_nearby_wait || m_nearby_wait->first != id)
            continue;
        // A default completion stands for success; only a failure fills in the failure code and
        // text.
        EffectCompletion completion;
        if (answer->failure)
            completion = { false, nullptr, "files.nearby_send_failed", *answer->failure };
        m_completion = { m_nearby_wait->second, std::move(completion) };
        m_nearby_wait.reset();
        // Clearing the wait and the pending flag keeps a later response from completing the same
        // invocation again.
        m_effect_pending = false;
    }
    carry_out(std::move(effects));
    // Marks the entries changed after every response, whether or not it answered a waiting action.
    m_entries_changed = true;
}

void ExplorerController::choose_nearby(command::NearbyChoice const& choice)
{
    // Sending to a device uses the current selection; any other choice accepts an offer with its
    // destination and remember flag.
    if (choice.kind == command::NearbyChoice::Kind::SendToDevice)
        carry_out(m_nearby.send_to_device(choice.id, selected_paths()));
    else
        carry_out(m_nearby.accept(choice.id, choice.destination, choice.remember));
}

bool ExplorerController::confirm_nearby(SheetConfirm const& confirm)
{
    // Returns false for confirms that are not nearby ones, so the caller can handle them
    // elsewhere.
    if (auto const* choose = std::get_if<NearbyChooseDestination>(&confirm))
        carry_out(m_nearby.choose_destination(choose->transfer_id));
    else if (auto const* retry = std::get_if<NearbyRetry>(&confirm))
        carry_out(m_nearby.retry(retry->transfer_id));
    else
        return false;
    return true;
}

InvokeAnswer ExplorerController::send_nearby()
{
    carry_out(m_nearby.send_nearby(selected_paths()));
    return InvokeAnswer::handled();
}

// The actions below were checked against the snapshot by their decoders.
InvokeAnswer ExplorerController::nearby_send(CommandCall const& call)
{
    // The first id names the device and the call's entry names the item; at() throws when either
    // is missing.
    carry_out(m_nearby.send_item(call.ids.at(0), std::filesystem::path(m_state.entries.at(*call.entry).path)));
    if (!call.invocation)
        return InvokeAnswer::handled();
    // The id of the send just queued is recorded so handle_nearby can match its response to this
    // invocation.
    m_nearby_wait = { m_nearby.last_queued(), *call.invocation };
    m_effect_pending = true;
    // The invocation stays open until that response arrives.
    return InvokeAnswer::pending();
}

InvokeAnswer ExplorerController::nearby_decide(CommandCall const& call)
{
    std::optional<nb::Id16> destination;
    // A second id is the chosen destination; with one id the decision carries no destination.
    if (call.ids.size() > 1)
        destination = call.ids[1];
    carry_out(m_nearby.decide(call.ids.at(0), destination, call.flag));
    return InvokeAnswer::handled();
}

InvokeAnswer ExplorerController::nearby_retry(CommandCall const& call)
{
    carry_out(m_nearby.retry(call.ids.at(0)));
    return InvokeAnswer::handled();
}

InvokeAnswer ExplorerController::nearby_cancel(CommandCall const& call)
{
    carry_out(m_nearby.cancel(call.ids.at(0)));
    return InvokeAnswer::handled();
}

}
