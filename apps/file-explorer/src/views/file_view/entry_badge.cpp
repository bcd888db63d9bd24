/*
 * Chooses an entry's status badge and builds its spoken description from the same fields.
 * badge_for prefers the availability projection and falls back to the simpler sync state only when
 * there is no projection. Both paths go through make, which takes the glyph from badge_glyph so
 * that state and glyph stay paired. transfer_fraction and transfer_percent read the same progress
 * data. accessible_label joins the availability parts with the percentage, pin, replica, share and
 * conflict facts.
 */
#include "views/file_view/entry_badge.hpp"

#include "i18n/i18n.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace file_explorer::views {

using platform::ui::Glyph;

namespace {

// Every badge built here gets its glyph from badge_glyph, so changing a state's glyph there
// changes it everywhere.
Badge make(BadgeState state, BadgeTone tone) { return { state, badge_glyph(state), tone }; }

std::optional<Badge> availability_badge(model::AvailabilityProjection const& a)
{
    using model::TransferPhase;
    // The checks run in priority order and the first match wins: a failed transfer beats any
    // phase, a running or waiting transfer beats residency, residency beats the pin, and the pin
    // beats the replica count.
    if (a.transfer.last_error)
        return make(BadgeState::TransferFailed, BadgeTone::Accent);
    switch (a.transfer.phase) {
    case TransferPhase::Queued:
    case TransferPhase::Verifying: return make(BadgeState::TransferPending, BadgeTone::Accent);
    case TransferPhase::Downloading: return make(BadgeState::Downloading, BadgeTone::Accent);
    case TransferPhase::Uploading: return make(BadgeState::Uploading, BadgeTone::Accent);
    case TransferPhase::Idle: break;
    }
    if (std::holds_alternative<model::ResidencyNotResident>(a.residency))
        return make(BadgeState::OnlineOnly, BadgeTone::Secondary);
    if (std::holds_alternative<model::ResidencyPartial>(a.residency))
        return make(BadgeState::PartlyOffline, BadgeTone::Secondary);
    if (a.policy == model::StoragePolicy::Pinned)
        return make(BadgeState::KeptOffline, BadgeTone::Accent);
    // When replicas are known, durable copies give the secondary tone and none gives the accent;
    // when they are unknown, the same state is shown in the secondary tone.
    if (auto const* known = std::get_if<model::ReplicasKnown>(&a.replicas))
        return known->durable > 0 ? make(BadgeState::DurablyReplicated, BadgeTone::Secondary)
                                  : make(BadgeState::AvailableOffline, BadgeTone::Accent);
    return make(BadgeState::AvailableOffline, BadgeTone::Secondary);
}

}

Glyph badge_glyph(BadgeState state)
{
    switch (state) {
    case BadgeState::TransferFailed: return Glyph::Error;
    case BadgeState::TransferPending: return Glyph::Clock;
    case BadgeState::Downloading:
    case BadgeState::PartlyOffline: return Glyph::Download;
    case BadgeState::Uploading: return Glyph::Upload;
    case BadgeState::OnlineOnly: return Glyph::Cloud;
    case BadgeState::KeptOffline: return Glyph::Pin;
    case BadgeState::DurablyReplicated: return Glyph::CloudCheck;
    case BadgeState::AvailableOffline: return Glyph::CheckCircle;
    case BadgeState::LocalCopy: return Glyph::Laptop;
    }
    // Reached only for a value outside the enumerators, since every case returns.
    return Glyph::Cloud;
}

std::optional<Badge> badge_for(model::FileEntry const& entry)
{
    // When a projection is present it decides alone, and the sync state is ignored.
    if (entry.availability)
        return availability_badge(*entry.availability);
    if (!entry.sync)
        return std::nullopt;
    switch (*entry.sync) {
    case model::SyncState::Local: return make(BadgeState::LocalCopy, BadgeTone::Secondary);
    case model::SyncState::Projected: return make(BadgeState::OnlineOnly, BadgeTone::Secondary);
    case model::SyncState::Downloading: return make(BadgeState::Downloading, BadgeTone::Accent);
    }
    return std::nullopt;
}

std::optional<double> transfer_fraction(model::FileEntry const& entry)
{
    if (!entry.availability || entry.availability->transfer.last_error)
        return std::nullopt;
    auto const& t = entry.availability->transfer;
    if (t.phase != model::TransferPhase::Downloading && t.phase != model::TransferPhase::Uploading)
        return std::nullopt;
    // An unknown total or a total of zero gives nothing, which also keeps the division below from
    // dividing by zero; 50 of 200 bytes gives 0.25.
    if (!t.progress || !t.progress->total_bytes || *t.progress->total_bytes == 0)
        return std::nullopt;
    // The projection's reader already refuses completed > total.
    return std::min(1.0, static_cast<double>(t.progress->completed_bytes) / static_cast<double>(*t.progress->total_bytes));
}

std::optional<int> transfer_percent(model::FileEntry const& entry)
{
    if (!transfer_fraction(entry))
        return std::nullopt;
    auto const& p = *entry.availability->transfer.progress;
    // transfer_fraction has already passed its checks, so the progress and a non-zero total are
    // known to exist here.
    if (p.completed_bytes >= *p.total_bytes)
        return 100;
    // Rounded down and never 100 before the end; long double keeps huge sizes from overflowing.
    auto const percent = static_cast<long double>(p.completed_bytes) * 100 / static_cast<long double>(*p.total_bytes);
    // 199 of 200 bytes gives 99.5, truncated to 99; only 200 of 200 takes the branch above and
    // gives 100.
    return std::min(99, static_cast<int>(percent));
}

bool has_open_conflict(model::FileEntry const& entry)
{
    // False when the entry has no history.
    return entry.history
        && std::ranges::any_of(entry.history->conflicts, [](auto const& c) { return c.status == model::ConflictStatus::Open; });
}

std::string accessible_label(model::FileEntry const& entry)
{
    std::vector<std::string> parts;
    // The kind comes first; only files mention their size.
    if (entry.is_dir)
        parts.push_back(i18n::tr("files-a11y-folder"));
    else
        parts.push_back(i18n::tr_args("files-a11y-file", { { "size", i18n::format_bytes(entry.size) } }));
    if (!entry.availability) {
        // Without a projection, the sync state adds at most one part.
        if (entry.sync) {
            switch (*entry.sync) {
            case model::SyncState::Local: parts.push_back(i18n::tr("files-a11y-available-offline")); break;
            case model::SyncState::Projected: parts.push_back(i18n::tr("files-a11y-online-only")); break;
            case model::SyncState::Downloading: parts.push_back(i18n::tr("files-a11y-downloading")); break;
            }
        }
    } else {
        auto const& a = *entry.availability;
        using model::TransferPhase;
        if (a.transfer.last_error) {
            parts.push_back(i18n::tr("files-a11y-transfer-failed"));
        } else {
            switch (a.transfer.phase) {
            case TransferPhase::Queued: parts.push_back(i18n::tr("files-a11y-transfer-queued")); break;
            case TransferPhase::Downloading: parts.push_back(i18n::tr("files-a11y-downloading")); break;
            case TransferPhase::Uploading: parts.push_back(i18n::tr("files-a11y-uploading")); break;
            case TransferPhase::Verifying: parts.push_back(i18n::tr("files-a11y-verifying")); break;
            case TransferPhase::Idle:
                if (std::holds_alternative<model::ResidencyNotResident>(a.residency))
                    parts.push_back(i18n::tr("files-a11y-online-only"));
                else if (std::holds_alternative<model::ResidencyPartial>(a.residency))
                    parts.push_back(i18n::tr("files-a11y-partly-offline"));
                else
                    parts.push_back(i18n::tr("files-a11y-available-offline"));
                break;
            }
        }
        // A percentage is added only for a running download or upload with a known, non-zero
        // total, and it comes after the phase part.
        if (auto const percent = transfer_percent(entry))
            parts.push_back(i18n::tr_args("files-a11y-transfer-percent", { { "percent", std::int64_t(*percent) } }));
        if (a.policy == model::StoragePolicy::Pinned)
            parts.push_back(i18n::tr(a.policy_inherited ? "files-a11y-kept-offline-parent" : "files-a11y-kept-offline"));
        // With a projection, exactly one replica part is added whether the count is known or not.
        if (auto const* known = std::get_if<model::ReplicasKnown>(&a.replicas))
            parts.push_back(i18n::tr(known->durable > 0 ? "files-a11y-durably-replicated" : "files-a11y-not-durably-replicated"));
        else
            parts.push_back(i18n::tr("files-a11y-replica-unknown"));
    }
    if (entry.share) {
        // Only active grants are counted, so a share whose grants are all inactive reports zero
        // recipients.
        auto const active = std::ranges::count_if(
            entry.share->grants, [](auto const& g) { return g.status == model::ShareGrantStatus::Active; });
        parts.push_back(i18n::tr_args("files-a11y-shared-recipients", { { "count", static_cast<int64_t>(active) } }));
    }
    if (has_open_conflict(entry))
        parts.push_back(i18n::tr("files-a11y-version-conflict"));
    std::string label;
    // Parts are separated by ". " with nothing after the last, so parts A, B and C give "A. B. C".
    for (auto const& part : parts) {
        if (!label.empty())
            label += ". ";
        label += part;
    }
    return label;
}

}
