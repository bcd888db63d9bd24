// The words of the history mode: its labels and outcome sentences through the application's
// catalog (with plain English when the catalog lacks them), version action labels, short device
// ids, local times and fresh intent ids.
#pragma once

#include "platform/ui/history/history_contract.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ui::history {

using TextArgs = std::vector<std::pair<std::string, std::string>>;

class HistoryTexts {
public:
    explicit HistoryTexts(Presentation const* presentation = nullptr)
        : m_presentation(presentation)
    {
    }

    // The catalog text of `id` with its arguments; the built-in English text when the
    // application has no such message.
    std::string get(std::string_view id, TextArgs const& args = {}) const;
    // "Edited", "Restored", …: the action label of a version's provenance.
    std::string action(std::string_view provenance) const;
    // The person's display name, else the device's short id.
    std::string person(Actor const& actor) const;
    std::string time(uint64_t timestamp_ms) const;
    // One sentence for an outcome of `operation`; `version_time` names the restored version.
    std::string outcome(Outcome const& outcome, RestoreOperation operation, std::string_view version_time) const;

private:
    Presentation const* m_presentation;
};

// The last part of a target's path, as text.
std::string target_file_name(std::string_view path);
// The first 6 bytes of a device key as 12 lower-case hex digits.
std::string device_short_id(Digest const& device);
// The catalog id of the action label for a provenance.
std::string_view action_message_id(std::string_view provenance);
std::string_view outcome_kind_name(OutcomeKind kind);
// A random version-4 UUID in hyphenated lower-case form.
std::string random_uuid_v4();
// "2026-12-13 14:05" in the local time zone.
std::string local_time_text(uint64_t timestamp_ms);

}
