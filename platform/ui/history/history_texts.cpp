/*
 * Turns message ids into the history mode's text. HistoryTexts::get tries the application's
 * Presentation callbacks first: format with arguments, or text only when there are no arguments.
 * When those give nothing usable, it falls back to the built-in English table with "{ $name }"
 * placeholders filled in, and finally to the id itself. The other members build on get, for
 * example outcome sentences from outcome_kind_name and action labels from action_message_id. Free
 * helpers add file names from paths, short device ids, local times and version-4 UUIDs.
 */
#include "platform/ui/history/history_texts.hpp"

#include "platform/ui/hex.hpp"
#include "platform/ui/text_renderer.hpp"

#include <array>
#include <ctime>
#include <random>

namespace platform::ui::history {

namespace {

struct English {
    std::string_view id;
    std::string_view text;
};

// What the mode says when the application's catalog has no text for an id.
constexpr std::array english {
    English { "files-history-back", "Back" },
    English { "files-history-undo", "Undo Restore" },
    English { "files-history-redo", "Redo Restore" },
    English { "files-history-compare", "Compare" },
    English { "files-history-hide-compare", "Hide Comparison" },
    English { "files-history-restore-selected", "Restore This Version" },
    English { "files-history-current-version-label", "Current" },
    English { "files-history-timeline-a11y", "Version timeline" },
    English { "files-history-older", "Older versions" },
    English { "files-history-compare-title", "Compared with the current version" },
    English { "files-history-timeline-detail", "{ $action } by { $person } · { $time }" },
    English { "files-history-action-created", "Created" },
    English { "files-history-action-edited", "Edited" },
    English { "files-history-action-renamed", "Renamed" },
    English { "files-history-action-moved", "Moved" },
    English { "files-history-action-deleted", "Deleted" },
    English { "files-history-action-restored", "Restored" },
    English { "files-history-action-conflict-resolved", "Resolved conflict" },
    English { "files-history-action-changed", "Changed" },
    English { "files-history-mode-no-target", "Select a file with a version history to see its versions" },
    English { "files-history-mode-no-versions", "No versions are recorded for this file" },
    English { "files-history-mode-read-failed", "The history could not be read ({ $error })" },
    English { "files-history-mode-count", "{ $count } versions" },
    English { "files-history-mode-not-text", "Only text versions can be compared" },
    English { "files-history-mode-no-differences", "This version has the same text as the current one" },
    English { "files-history-mode-current-unavailable", "The current content could not be read ({ $error })" },
    English { "files-history-mode-select", "Select a version to preview it" },
    English { "files-history-outcome-restored", "Restored the version of { $time } as a new version" },
    English { "files-history-outcome-undone", "Undid the restore; the earlier content is back as a new version" },
    English { "files-history-outcome-redone", "Redid the restore as a new version" },
    English { "files-history-outcome-unchanged", "This restore was already applied; nothing changed" },
    English { "files-history-outcome-recovery-pending", "This restore is being recovered after an interruption; check again shortly" },
    English { "files-history-outcome-review-required", "The history changed; review again" },
    English { "files-history-outcome-not-visible", "This file or version is not visible to you" },
    English { "files-history-outcome-read-only", "This file cannot be changed" },
    English { "files-history-outcome-pending-writes", "Local changes are still being saved; try again shortly" },
    English { "files-history-outcome-unsupported-owner", "Restore is not possible here: { $mapping }" },
    English { "files-history-outcome-unavailable", "The history service cannot answer right now" },
    English { "files-history-outcome-invalid-request", "The restore request was not valid" },
};

// Replaces every "{ $name }" for each argument. For example, "{ $count } versions" with count "3"
// gives "3 versions".
std::string substitute(std::string_view text, TextArgs const& args)
{
    std::string out(text);
    for (auto const& [name, value] : args) {
        auto const placeable = "{ $" + name + " }";
        // The search resumes after the inserted value, so a value that itself contains the
        // placeholder is not expanded again.
        for (auto at = out.find(placeable); at != std::string::npos; at = out.find(placeable, at + value.size()))
            out.replace(at, placeable.size(), value);
    }
    return out;
}

// The catalog is taken as lacking a message when it returns nothing or returns the id unchanged.
bool usable(std::string const& text, std::string_view id) { return !text.empty() && text != id; }

}

std::string HistoryTexts::get(std::string_view id, TextArgs const& args) const
{
    if (m_presentation) {
        if (m_presentation->format) {
            // When a format callback exists but gives nothing usable, the text callback is not
            // tried.
            if (auto text = m_presentation->format(id, args); usable(text, id))
                return text;
        } else if (args.empty() && m_presentation->text) {
            if (auto text = m_presentation->text(id); usable(text, id))
                return text;
        }
    }
    for (auto const& e : english)
        if (e.id == id)
            return substitute(e.text, args);
    // The last resort: the id itself is shown.
    return std::string(id);
}

std::string HistoryTexts::action(std::string_view provenance) const { return get(action_message_id(provenance)); }

std::string HistoryTexts::person(Actor const& actor) const
{
    // An empty display name falls back to the device's short id. The timeline relies on that
    // equality to show the device only once.
    if (m_presentation && m_presentation->display_name)
        if (auto name = m_presentation->display_name(actor.person); !name.empty())
            return name;
    return device_short_id(actor.device);
}

std::string HistoryTexts::time(uint64_t timestamp_ms) const
{
    if (m_presentation && m_presentation->time)
        if (auto text = m_presentation->time(timestamp_ms); !text.empty())
            return text;
    // Used when the application gives no time text or an empty one.
    return local_time_text(timestamp_ms);
}

std::string HistoryTexts::outcome(Outcome const& outcome, RestoreOperation operation, std::string_view version_time) const
{
    switch (outcome.kind) {
    case OutcomeKind::Applied:
        switch (operation) {
        // Only an applied restore names the version's time.
        case RestoreOperation::Restore: return get("files-history-outcome-restored", { { "time", std::string(version_time) } });
        case RestoreOperation::Undo: return get("files-history-outcome-undone");
        case RestoreOperation::Redo: return get("files-history-outcome-redone");
        }
        // An operation outside these three falls through to the id
        // "files-history-outcome-applied". That id has no English entry, so only the catalog or
        // the bare id can answer.
        break;
    case OutcomeKind::UnsupportedOwner:
        return get("files-history-outcome-unsupported-owner", { { "mapping", outcome.mapping } });
    default: break;
    }
    // Other kinds map by name, for example ReadOnly becomes "files-history-outcome-read-only".
    return get("files-history-outcome-" + std::string(outcome_kind_name(outcome.kind)));
}

std::string target_file_name(std::string_view path)
{
    // Trailing slashes are stripped, but a lone "/" is kept.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    // Examples: "docs/notes/" becomes "notes", "/" stays "/", and "a" stays "a".
    if (auto slash = path.rfind('/'); slash != std::string_view::npos && path.size() > 1)
        path.remove_prefix(slash + 1);
    return sanitize_utf8(path);
}

// Reads the first 6 bytes of the digest, so it needs at least that many.
std::string device_short_id(Digest const& device) { return to_hex(std::span(device.data(), 6)); }

std::string_view action_message_id(std::string_view provenance)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> labels { {
        { "Create", "files-history-action-created" },
        { "Edit", "files-history-action-edited" },
        { "Rename", "files-history-action-renamed" },
        { "Move", "files-history-action-moved" },
        { "Delete", "files-history-action-deleted" },
        { "Restore", "files-history-action-restored" },
        { "ConflictResolution", "files-history-action-conflict-resolved" },
    } };
    // The match is exact and case-sensitive. Any unknown provenance gets the generic "changed"
    // label.
    for (auto const& [name, id] : labels)
        if (name == provenance)
            return id;
    return "files-history-action-changed";
}

std::string_view outcome_kind_name(OutcomeKind kind)
{
    switch (kind) {
    case OutcomeKind::Applied: return "applied";
    case OutcomeKind::Unchanged: return "unchanged";
    case OutcomeKind::RecoveryPending: return "recovery-pending";
    case OutcomeKind::ReviewRequired: return "review-required";
    case OutcomeKind::NotVisible: return "not-visible";
    case OutcomeKind::ReadOnly: return "read-only";
    case OutcomeKind::PendingWrites: return "pending-writes";
    case OutcomeKind::UnsupportedOwner: return "unsupported-owner";
    case OutcomeKind::Unavailable: return "unavailable";
    case OutcomeKind::InvalidRequest: return "invalid-request";
    }
    // A value outside the listed kinds is named "unavailable".
    return "unavailable";
}

std::string random_uuid_v4()
{
    // std::random_device reads the kernel's random source here; an intent id must not repeat.
    static thread_local std::random_device device;
    std::array<uint8_t, 16> bytes {};
    // Each draw fills four bytes, lowest byte first, so four draws cover 16 bytes.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        auto word = device();
        for (std::size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    // Sets the version nibble to 4.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);
    // Sets the two top variant bits to 10.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);
    auto hex = to_hex(bytes);
    // The 32 hex digits are grouped as 8-4-4-4-12.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-"
        + hex.substr(20);
}

std::string local_time_text(uint64_t timestamp_ms)
{
    // Milliseconds are truncated to whole seconds.
    auto const seconds = static_cast<std::time_t>(timestamp_ms / 1000);
    std::tm local {};
    if (!localtime_r(&seconds, &local))
        return {};
    char text[32];
    // The result is 16 characters, well within the buffer. strftime returns 0 when text does not
    // fit, giving an empty string.
    auto n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return std::string(text, n);
}

}
