// What Nearby Send shows in the explorer: the device and destination menus, the offer and failed
// sheets, and the published transfer resources and per-device send actions, built from the
// nearby snapshot.
#pragma once

#include "files_app/detail_sheet.hpp"
#include "files_app/explorer_menus.hpp"
#include "platform/ui/host_requests/nearby_messages.hpp"
#include "platform/ui/resource.hpp"

#include <span>
#include <string>
#include <vector>

namespace file_explorer::files_app {

namespace nb = platform::ui::nearby;

// One "Send to …" per certified device, in the order given.
std::vector<MenuEntry> nearby_device_menu(std::span<nb::Device const> devices);
// Per destination "Save to …", then "Always Save to …" unless it is remembered already.
std::vector<MenuEntry> nearby_destination_menu(nb::Id16 const& transfer, std::span<nb::Destination const> destinations);

DetailSheet nearby_offer_sheet(nb::Transfer const& transfer, std::size_t destinations);
DetailSheet nearby_failed_sheet(nb::Transfer const& transfer);

// The transfers that have at least one action, each as a "files.nearby-transfer" resource.
std::vector<platform::ui::Resource> nearby_transfer_resources(nb::Snapshot const& snapshot);
// An entry's "send-nearby-…" actions, one per certified device.
std::vector<platform::ui::ActionSpec> nearby_send_actions(std::string const& entry_resource_id,
    std::span<nb::Device const> devices);

// A 16-byte id as the JSON array of 16 integers invocations carry.
nlohmann::json nearby_id_json(nb::Id16 const& id);

}
