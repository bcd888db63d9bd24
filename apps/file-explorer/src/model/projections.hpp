// Plain records of the per-item workspace projections that the workspace service writes as attributes.
#pragma once

#include "model/uuid.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace file_explorer::model {

using RecordId = std::array<std::uint8_t, 16>;
using Digest32 = std::array<std::uint8_t, 32>;
using Key32 = std::array<std::uint8_t, 32>;

// Kept in one byte; decode_sync_state maps a raw attribute value to one of these three or to
// nothing.
enum class SyncState : std::uint8_t { Local, Projected, Downloading };

// Availability -------------------------------------------------------------

struct ResidencyNotResident {
    // Carries no data; its defaulted == lets Residency compare, and as the first alternative it is
    // what a default-made Residency holds.
    bool operator==(ResidencyNotResident const&) const = default;
};
struct ResidencyPartial {
    std::uint64_t resident_bytes = 0;
    bool operator==(ResidencyPartial const&) const = default;
};
struct ResidencyResident {
    std::uint64_t bytes = 0;
    bool operator==(ResidencyResident const&) const = default;
};
using Residency = std::variant<ResidencyNotResident, ResidencyPartial, ResidencyResident>;

enum class TransferPhase { Idle, Queued, Downloading, Uploading, Verifying };

struct TransferProgress {
    std::uint64_t completed_bytes = 0;
    // Optional on its own, so progress can carry completed_bytes without a known total.
    std::optional<std::uint64_t> total_bytes;
    bool operator==(TransferProgress const&) const = default;
};

struct ProjectedTransfer {
    TransferPhase phase = TransferPhase::Idle;
    std::optional<TransferProgress> progress;
    // The error text and its time are each optional; error_truncated is a separate flag carried
    // with them.
    std::optional<std::string> last_error;
    std::optional<std::uint64_t> last_error_at_ms;
    bool error_truncated = false;
    bool operator==(ProjectedTransfer const&) const = default;
};

enum class StoragePolicy { Automatic, Pinned };

// The first alternative, so ReplicaEvidence defaults to unknown rather than to zero counts.
struct ReplicasUnknown {
    bool operator==(ReplicasUnknown const&) const = default;
};
struct ReplicasKnown {
    // Reachable and durable replicas are counted apart.
    std::uint32_t reachable = 0;
    std::uint32_t durable = 0;
    bool operator==(ReplicasKnown const&) const = default;
};
using ReplicaEvidence = std::variant<ReplicasUnknown, ReplicasKnown>;

struct AvailabilityFreshness {
    // Each time is optional independently of the others.
    std::optional<std::uint64_t> metadata_observed_at_ms;
    std::optional<std::uint64_t> local_verified_at_ms;
    std::optional<std::uint64_t> replicas_observed_at_ms;
    bool operator==(AvailabilityFreshness const&) const = default;
};

// schema_version starts at 1; record_id is text here, while MetadataProjection holds it as a Uuid.
struct AvailabilityProjection {
    std::uint16_t schema_version = 1;
    std::string record_id;
    std::optional<std::string> current_version;
    Residency residency;
    ProjectedTransfer transfer;
    StoragePolicy policy = StoragePolicy::Automatic;
    bool policy_inherited = false;
    ReplicaEvidence replicas;
    AvailabilityFreshness freshness;
    bool operator==(AvailabilityProjection const&) const = default;
};

// Share ----------------------------------------------------------------------

struct ShareSubjectPerson {
    // The person subject is a 32-byte key; a bearer link carries no identity at all.
    Key32 person {};
    bool operator==(ShareSubjectPerson const&) const = default;
};
struct ShareSubjectBearerLink {
    bool operator==(ShareSubjectBearerLink const&) const = default;
};
using ShareSubject = std::variant<ShareSubjectPerson, ShareSubjectBearerLink>;

enum class SharePermission { View, Edit };
enum class ShareGrantStatus { Active, Expired, Revoked, Exhausted };

// The status and the revoked, expired, used and exhausted flags are separate fields, so each is
// kept as decoded and none is derived from another here.
struct ShareGrantProjection {
    std::string grant_id;
    ShareSubject subject;
    SharePermission permission = SharePermission::View;
    std::optional<std::uint64_t> expires_at_ms;
    bool revoked = false;
    bool expired = false;
    bool used = false;
    bool exhausted = false;
    ShareGrantStatus status = ShareGrantStatus::Active;
    std::uint32_t redemptions = 0;
    // redemptions is a plain count, while max_redemptions may be absent.
    std::optional<std::uint32_t> max_redemptions;
    bool operator==(ShareGrantProjection const&) const = default;
};

struct ShareProjection {
    // Compile-time cap on the number of grants.
    static constexpr std::size_t max_grants = 32;
    std::uint16_t schema_version = 1;
    std::string record_id;
    std::uint64_t observed_at_ms = 0;
    std::vector<ShareGrantProjection> grants;
    bool operator==(ShareProjection const&) const = default;
};

// History --------------------------------------------------------------------

struct FileActor {
    // A 32-byte person key and a 32-byte device key.
    Key32 person {};
    Key32 device {};
    bool operator==(FileActor const&) const = default;
};
using HistoryActor = FileActor;

struct FileProvenance {
    enum class Kind { Create, Edit, Rename, Move, Delete, ConflictResolution, Restore };
    Kind kind = Kind::Create;
    Uuid restored_from {}; // only meaningful for Restore
    bool operator==(FileProvenance const&) const = default;
};

struct HistoryVersion {
    // Version ids, record_id and parents are strings here, while FileConflictV1 names versions by
    // Uuid.
    std::string id;
    std::string record_id;
    std::vector<std::string> parents;
    HistoryActor actor;
    std::uint64_t timestamp_ms = 0;
    // content_hash may be absent, but metadata_hash is always present.
    std::optional<Digest32> content_hash;
    Digest32 metadata_hash {};
    FileProvenance provenance;
    bool operator==(HistoryVersion const&) const = default;
};

enum class ConflictStatus { Open, Resolved };
enum class ConflictStrategy { KeepCurrent, UseOther, KeepBoth, Merge };

struct ConflictResolution {
    ConflictStrategy strategy = ConflictStrategy::KeepCurrent;
    Uuid result {};
    FileActor actor;
    std::uint64_t timestamp_ms = 0;
    bool operator==(ConflictResolution const&) const = default;
};

// Every id here is a Uuid; resolution is optional alongside status, which is a field of its own.
struct FileConflictV1 {
    Uuid id {};
    Uuid record_id {};
    std::vector<Uuid> versions;
    ConflictStatus status = ConflictStatus::Open;
    std::optional<ConflictResolution> resolution;
    bool operator==(FileConflictV1 const&) const = default;
};

struct HistoryProjection {
    // Limits for the lists below: 12 versions, 8 heads, 8 conflicts and 8 parents.
    static constexpr std::size_t max_versions = 12;
    static constexpr std::size_t max_heads = 8;
    static constexpr std::size_t max_conflicts = 8;
    static constexpr std::size_t max_parents = 8;
    std::uint16_t schema_version = 1;
    std::string record_id;
    // total_versions is a count kept apart from the versions list, so it can exceed
    // versions.size().
    std::uint64_t total_versions = 0;
    bool versions_truncated = false;
    std::vector<std::string> heads;
    std::vector<HistoryVersion> versions;
    bool conflicts_truncated = false;
    std::vector<FileConflictV1> conflicts;
    bool operator==(HistoryProjection const&) const = default;
};

// Metadata -------------------------------------------------------------------

struct FilePropertiesV1 {
    // The properties carry their own schema_version besides the one on MetadataProjection.
    std::uint16_t schema_version = 1;
    // Every property is optional, so a file fills only the ones that apply.
    std::optional<std::uint32_t> image_width;
    std::optional<std::uint32_t> image_height;
    std::optional<std::uint64_t> duration_ms;
    std::optional<std::uint32_t> page_count;
    std::optional<std::string> codec;
    std::optional<std::string> container;
    bool operator==(FilePropertiesV1 const&) const = default;
};

struct MetadataProjection {
    std::uint16_t schema_version = 1;
    // A Uuid here, unlike the text record_id of availability, share and history.
    Uuid record_id {};
    FilePropertiesV1 properties;
    bool operator==(MetadataProjection const&) const = default;
};

// Merge preflight --------------------------------------------------------------

struct MergePreflightProjectionV1 {
    std::uint16_t schema_version = 1;
    // Matches the id that names the attribute the projection was read from.
    Uuid conflict_id {};
    bool safe = false;
    std::string explanation;
    std::string diff_summary;
    bool operator==(MergePreflightProjectionV1 const&) const = default;
};

}
