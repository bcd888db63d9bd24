/*
 * Turns nearby snapshot data into explorer UI: menus whose entries carry NearbyChoice commands,
 * offer and failed sheets whose confirms lead back to the controller, and published resources and
 * actions for invokers. Labels are translated here, and label_is_text marks menu labels as final
 * text. Every 16-byte id crosses into payloads through nearby_id_json.
 */
#include "files_app/nearby_presentation.hpp"

#include "files_app/explorer_resources.hpp"
#include "i18n/i18n.hpp"
#include "platform/ui/hex.hpp"

#include <limits>

namespace file_explorer::files_app {

using platform::ui::ActionSpec;
using platform::ui::OperationEffect;
using platform::ui::Resource;
using nlohmann::json;

// One integer per id element, in order.
json nearby_id_json(nb::Id16 const& id) { return json(std::vector<int>(id.begin(), id.end())); }

std::vector<MenuEntry> nearby_device_menu(std::span<nb::Device const> devices)
{
    std::vector<MenuEntry> out;
    // One entry for every device given; this function does no filtering.
    for (auto const& d : devices)
        out.push_back({ .label = i18n::tr_args("files-nearby-send-to-device", { { "device", d.label } }),
            .command = command::NearbyChoice { .kind = command::NearbyChoice::Kind::SendToDevice, .id = d.id },
            .label_is_text = true });
    return out;
}

std::vector<MenuEntry> nearby_destination_menu(nb::Id16 const& transfer, std::span<nb::Destination const> destinations)
{
    std::vector<MenuEntry> out;
    auto accept = [&](nb::Destination const& d, bool remember) {
        return command::NearbyChoice { .kind = command::NearbyChoice::Kind::Accept, .id = transfer,
            .destination = d.id, .remember = remember };
    };
    for (auto const& d : destinations) {
        out.push_back({ .label = i18n::tr_args("files-nearby-save-to-destination", { { "destination", d.name } }),
            .command = accept(d, false), .label_is_text = true });
        // The remember entry is added only for destinations not remembered yet: two destinations,
        // one of them remembered, give three entries.
        if (!d.remembered)
            out.push_back({ .label = i18n::tr_args("files-nearby-save-and-remember", { { "destination", d.name } }),
                .command = accept(d, true), .label_is_text = true });
    }
    return out;
}

DetailSheet nearby_offer_sheet(nb::Transfer const& transfer, std::size_t destinations)
{
    DetailSheet sheet;
    sheet.title = i18n::tr_args("files-nearby-offer-title", { { "device", transfer.device } });
    sheet.summary = i18n::tr_args("files-nearby-offer-summary", { { "name", transfer.name } });
    sheet.details.push_back(i18n::tr("files-nearby-consent-detail"));
    // The confirm that leads to a destination is offered only when a destination exists.
    if (destinations > 0)
        sheet.details.push_back(i18n::tr_args("files-nearby-destination-count",
            { { "count", static_cast<std::int64_t>(destinations) } }));
    else
        sheet.details.push_back(i18n::tr("files-nearby-no-destinations"));
    // The transfer total is unsigned 64-bit; clamping before the cast keeps the count
    // non-negative, so 2^63 bytes is shown as 2^63 − 1.
    auto const cap = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    sheet.details.push_back(i18n::tr_args("files-nearby-offer-size",
        { { "bytes", static_cast<std::int64_t>(std::min(transfer.total, cap)) } }));
    if (destinations > 0)
        sheet.confirm = NearbyChooseDestination { transfer.id };
    return sheet;
}

DetailSheet nearby_failed_sheet(nb::Transfer const& transfer)
{
    return DetailSheet { i18n::tr("files-nearby-failed-title"), transfer.name,
        { i18n::tr_args("files-nearby-failed-device", { { "device", transfer.device } }), i18n::tr("files-nearby-retry-detail") },
        NearbyRetry { transfer.id } };
}

std::vector<Resource> nearby_transfer_resources(nb::Snapshot const& snapshot)
{
    std::vector<Resource> out;
    // Each transfer gets a resource, but only ones that receive an action are published.
    for (auto const& t : snapshot.transfers) {
        Resource r { .kind = "files.nearby-transfer", .id = nearby_transfer_resource_id(t.id), .label = t.name };
        auto const id = nearby_id_json(t.id);
        // Adds an operation action to the resource r captured by reference.
        auto action = [&](std::string action_id, std::string label, std::string address, json payload) {
            r.with_action(ActionSpec { .id = std::move(action_id), .label = std::move(label),
                .address = std::move(address), .kind = OperationEffect, .payload = std::move(payload) });
        };
        // A transfer waiting for a decision, with state at most 1, gets one accept per
        // destination, told apart by the destination's locator, then a decline with a null
        // destination.
        if (t.awaiting_decision && t.state <= 1) {
            for (auto const& d : snapshot.destinations)
                action("accept-" + nearby_locator(NearbyLocatorKind::Destination, d.id),
                    i18n::tr_args("files-nearby-save-to-destination", { { "destination", d.name } }),
                    "files.nearby-decide", json::array({ id, nearby_id_json(d.id), false }));
            action("decline", "files-nearby-declined", "files.nearby-decide", json::array({ id, nullptr, false }));
        } else if (t.state == 5) {
            action("retry", "files-nearby-retry", "files.nearby-retry", id);
        } else if (t.state == 2 || t.state == 3) {
            action("cancel", "files-nearby-cancelled", "files.nearby-cancel", id);
        }
        if (!r.actions.empty())
            out.push_back(std::move(r));
    }
    return out;
}

std::vector<ActionSpec> nearby_send_actions(std::string const& entry_resource_id, std::span<nb::Device const> devices)
{
    std::vector<ActionSpec> out;
    for (auto const& d : devices) {
        // Devices that are not certified get no send action.
        if (!d.certified)
            continue;
        // The action id adds the first six bytes of the device id in hex; the payload carries the
        // entry's resource id and the full device id.
        ActionSpec send { .id = "send-nearby-" + platform::to_hex(std::span(d.id).first(6)),
            .label = i18n::tr_args("files-action-send-nearby-device", { { "device", d.label } }),
            .address = "files.nearby-send", .kind = OperationEffect,
            .payload = json::array({ entry_resource_id, nearby_id_json(d.id) }) };
        // Marked Deferred, matching nearby_send, which answers pending until the send's response
        // arrives.
        send.with_execution(platform::ui::Execution::Deferred, true);
        out.push_back(std::move(send));
    }
    return out;
}

}
