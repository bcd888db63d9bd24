// Valid projection documents for the tests to start from and break one rule at a time.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace model_test {

using Json = nlohmann::json;

// Two distinct ids kept as text. record_uuid is the default record_id of every version and the
// record of history, metadata and conflict, and the conflict lists both ids as its versions.
inline constexpr char const* record_uuid = "67e55044-10b1-426f-9247-bb680e5fe0c8";
inline constexpr char const* other_uuid = "11111111-2222-4333-8444-555555555555";

// A JSON array of 32 copies of fill. Callers pass 1, 2 and 3 so that actor person, actor device
// and metadata hash differ from each other and from the default 7.
inline Json key32(int fill = 7) { return Json(std::vector<int>(32, fill)); }

inline Json availability()
{
    // Parsed from raw text so the many nullable fields can be written as JSON null directly. A
    // parse error here throws when a test calls the function.
    return Json::parse(R"({
        "schema_version": 1, "record_id": "r-1", "current_version": null,
        "residency": {"state": "resident", "bytes": 10},
        "transfer": {"phase": "idle", "progress": null, "last_error": null, "last_error_at_ms": null,
                     "error_truncated": false},
        "policy": "pinned", "policy_inherited": true,
        "replicas": {"state": "known", "reachable": 2, "durable": 1},
        "freshness": {"metadata_observed_at_ms": 5, "local_verified_at_ms": null, "replicas_observed_at_ms": null}
    })");
}

inline Json grant()
{
    // One active grant with 1 of 3 redemptions used, neither revoked nor expired, so every status
    // field agrees with the others.
    return Json { { "grant_id", "g" }, { "subject", { { "kind", "person" }, { "person", key32() } } },
        { "permission", "Edit" }, { "expires_at_ms", nullptr }, { "revoked", false }, { "expired", false },
        { "used", true }, { "exhausted", false }, { "status", "active" }, { "redemptions", 1 },
        { "max_redemptions", 3 } };
}

inline Json share(int grants = 1)
{
    // Each entry is the same grant(), so the document grows by a fixed amount per grant. share(32)
    // is used for the large size case, and share(0) gives an empty list.
    Json list = Json::array();
    for (int i = 0; i < grants; ++i)
        list.push_back(grant());
    return Json { { "schema_version", 1 }, { "record_id", "r-1" }, { "observed_at_ms", 9 }, { "grants", list } };
}

inline Json version(std::string id, std::string record_id = record_uuid)
{
    // No parents and a null content hash. Only id and record_id vary per call.
    return Json { { "id", id }, { "record_id", record_id }, { "parents", Json::array() },
        { "actor", { { "person", key32(1) }, { "device", key32(2) } } }, { "timestamp_ms", 100 },
        { "content_hash", nullptr }, { "metadata_hash", key32(3) }, { "provenance", "Edit" } };
}

inline Json conflict()
{
    // A resolved KeepBoth conflict whose result is other_uuid, which is one of its own two
    // versions.
    return Json { { "id", other_uuid }, { "record_id", record_uuid }, { "versions", { other_uuid, record_uuid } },
        { "status", "Resolved" },
        { "resolution", { { "strategy", "KeepBoth" }, { "result", other_uuid },
                            { "actor", { { "person", key32(1) }, { "device", key32(2) } } }, { "timestamp_ms", 7 } } } };
}

inline Json history(int versions = 1)
{
    // Version ids run from v0 to v{versions-1} and total_versions equals the count. heads always
    // names v0 and one conflict is always attached, so history(12) only adds version entries.
    Json list = Json::array();
    for (int i = 0; i < versions; ++i)
        list.push_back(version("v" + std::to_string(i)));
    return Json { { "schema_version", 1 }, { "record_id", record_uuid }, { "total_versions", versions },
        { "versions_truncated", false }, { "heads", { "v0" } }, { "versions", list }, { "conflicts_truncated", false },
        { "conflicts", { conflict() } } };
}

inline Json metadata()
{
    return Json { { "schema_version", 1 }, { "record_id", record_uuid },
        { "properties", { { "schema_version", 1 }, { "image_width", 640 }, { "image_height", 480 },
                            { "duration_ms", nullptr }, { "page_count", nullptr }, { "codec", "h264" },
                            { "container", nullptr } } } };
}

inline Json preflight()
{
    // conflict_id is record_uuid, the same text the readers test appends to the preflight
    // attribute name.
    return Json { { "schema_version", 1 }, { "conflict_id", record_uuid }, { "safe", true },
        { "explanation", "no overlap" }, { "diff_summary", "" } };
}

}
