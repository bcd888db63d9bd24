/*
 * Builds the availability sheet from an entry's projection. The title carries the entry's visible
 * name and the summary is fixed. The four detail lines follow in a fixed order (residency, policy,
 * replicas, transfer), each made by a helper that picks a message id and its arguments.
 */
#include "files_app/availability_sheet.hpp"

#include "i18n/i18n.hpp"
#include "model/visible_name.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace file_explorer::files_app {

namespace {

using i18n::tr;
using i18n::tr_args;

// Fluent numbers are signed 64-bit; larger byte counts show as the largest one.
std::int64_t capped(std::uint64_t n)
{
    // Example: a count of 2^63 bytes or more shows as 9223372036854775807; smaller counts pass
    // unchanged.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max()));
}

// Any residency that is neither partial nor resident reads as not stored.
std::string residency_line(model::Residency const& residency)
{
    if (auto const* partial = std::get_if<model::ResidencyPartial>(&residency))
        return tr_args("files-partly-stored", { { "bytes", capped(partial->resident_bytes) } });
    if (auto const* resident = std::get_if<model::ResidencyResident>(&residency))
        return tr_args("files-stored", { { "bytes", capped(resident->bytes) } });
    return tr("files-not-stored");
}

// Any policy other than Pinned reads as automatic, whatever policy_inherited says.
std::string policy_line(model::AvailabilityProjection const& a)
{
    if (a.policy != model::StoragePolicy::Pinned)
        return tr("files-automatic-storage");
    return tr(a.policy_inherited ? "files-kept-offline-parent" : "files-kept-offline");
}

// Counts are shown only for the known-replicas variant; any other evidence reads as unverified.
std::string replica_line(model::ReplicaEvidence const& replicas)
{
    if (auto const* known = std::get_if<model::ReplicasKnown>(&replicas))
        return tr_args("files-replica-counts",
            { { "reachable", std::int64_t(known->reachable) }, { "durable", std::int64_t(known->durable) } });
    return tr("files-replica-unverified");
}

// The final return covers only a value outside the five enumerators, which then reads as idle.
char const* phase_label(model::TransferPhase phase)
{
    switch (phase) {
    case model::TransferPhase::Idle: return "files-transfer-idle";
    case model::TransferPhase::Queued: return "files-transfer-queued";
    case model::TransferPhase::Downloading: return "files-transfer-downloading";
    case model::TransferPhase::Uploading: return "files-transfer-uploading";
    case model::TransferPhase::Verifying: return "files-transfer-verifying";
    }
    return "files-transfer-idle";
}

}

// Returns no sheet when the entry has no projection. A recorded error takes the transfer line's
// place whatever the phase, so an idle item that keeps an old error shows that error.
std::optional<DetailSheet> availability_sheet(model::FileEntry const& entry)
{
    if (!entry.availability)
        return std::nullopt;
    auto const& a = *entry.availability;
    DetailSheet sheet;
    sheet.title = tr_args("files-availability-title", { { "name", model::visible_name(entry.name) } });
    sheet.summary = tr("files-availability-summary");
    sheet.details.push_back(residency_line(a.residency));
    sheet.details.push_back(policy_line(a));
    sheet.details.push_back(replica_line(a.replicas));
    // The service's own words when it recorded a failure, unchanged.
    sheet.details.push_back(a.transfer.last_error
            ? *a.transfer.last_error
            : tr_args("files-transfer-state", { { "state", tr(phase_label(a.transfer.phase)) } }));
    return sheet;
}

}
