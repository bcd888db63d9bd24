// What the explorer derives from a file's version history: the previous version to offer, the
// conflict entries of the entry menu, the short ids and action labels shown, the read-only
// preview of a historical version and the activity item of a version.
#pragma once

#include "command/explorer_command.hpp"
#include "files_app/explorer_menus.hpp"
#include "model/file_entry.hpp"
#include "platform/ui/history/history_contract.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::files_app {

// The first 8 characters of the conflict id's text.
std::string conflict_short_id(model::Uuid const& conflict);
// The first 6 bytes of a device key as 12 lower-case hexadecimal digits.
std::string device_short_id(model::Key32 const& device);
// The catalog id of a version's action ("files-history-action-edited", …); by provenance name for
// versions read through the transport, where unknown names read "Changed".
std::string_view provenance_label_id(model::FileProvenance const& provenance);
std::string_view provenance_label_id(std::string_view provenance);

// The last listed version that is not a head, has content and whose id is a UUID.
std::optional<std::string> previous_version(model::HistoryProjection const& history);

// The file's extension, ASCII letters lower-cased, is "txt" or "vdoc".
bool offers_merge_review(std::string_view file_name);

// The resolve entries of every open conflict with exactly one current head, in menu order.
std::vector<MenuEntry> conflict_menu_entries(model::FileEntry const& entry);

// The status text id while a resolution with this strategy runs.
std::string_view resolving_status_id(command::ConflictStrategy strategy);
model::ConflictStrategy model_strategy(command::ConflictStrategy strategy);

// The read-only preview of a historical version (plain texts).
platform::ui::history::Preview preview_version(std::string_view version_id,
    platform::ui::history::PreviewInput const& input);

// FNV-1a 64 of the device's short id, modulo 360.
double activity_hue(model::Key32 const& device);

// The activity item of one version of a listed file. `label` formats a catalog id, `person` names
// a person's key.
struct ActivityTexts {
    std::function<std::string(std::string_view id)> label;
    std::function<std::string(model::Key32 const& person)> person;
};
platform::ui::history::ActivityItem version_activity(model::FileEntry const& entry,
    model::HistoryVersion const& version, ActivityTexts const& texts);

}
