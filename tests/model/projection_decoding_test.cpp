/*
 * Tests the decoders that turn projection attribute text into model values; each one yields
 * nothing when any rule is broken. Most tests start from a valid fixture document and apply one
 * change at a time through check_mutations, stating whether the result must still decode. That way
 * each case isolates one rule: an exact key set, the schema version, an enum spelled in fixed
 * case, a count limit, cross-field consistency or a UUID form. Record-index tests also cover
 * record order, path normalization under a root, and manifest and page shapes.
 */
#include "model/projection_decoding.hpp"
#include "projection_fixtures.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace file_explorer::model;
using namespace model_test;

namespace {

// One named change to a valid document, and whether the decoder must still accept the result.
struct Mutation {
    char const* what;
    std::function<void(Json&)> change;
    bool accepted;
};

template <class Decode>
void check_mutations(Json const& base, Decode decode, std::vector<Mutation> const& cases)
{
    // The base is checked first so that a failing case cannot be blamed on a fixture that was
    // already invalid.
    ASSERT_TRUE(decode(base.dump())) << "the base document must be valid";
    for (auto const& c : cases) {
        // Each case changes its own copy, so changes never add up across cases.
        Json doc = base;
        c.change(doc);
        EXPECT_EQ(decode(doc.dump()).has_value(), c.accepted) << c.what;
    }
}

}

TEST(SyncStateDecoding, TrimsWhiteSpaceAndMatchesExactly)
{
    EXPECT_EQ(decode_sync_state(" local\n"), SyncState::Local);
    EXPECT_EQ(decode_sync_state("projected"), SyncState::Projected);
    EXPECT_EQ(decode_sync_state("downloading"), SyncState::Downloading);
    // Surrounding white space is trimmed, but wrong case, an inner space, invalid UTF-8, JSON
    // quotes and empty text are all rejected.
    for (char const* bad : { "Local", "", "loc al", "local\xff", "\"local\"" })
        EXPECT_FALSE(decode_sync_state(bad)) << bad;
}

TEST(AvailabilityDecoding, AppliesFieldAndConsistencyRules)
{
    auto decode = [](std::string const& s) { return decode_availability(s); };
    // Top-level keys are exact: an extra key or a missing freshness fails, while policy_inherited
    // is optional. schema_version must be the integer 1, and 1.0 fails. last_error and
    // last_error_at_ms must come together. completed_bytes may not exceed total_bytes but may
    // stand alone. Residency ignores unknown keys, but partial needs resident_bytes. Replica
    // counts must fit 32 bits, so 4294967296 fails. Enums are lower case.
    check_mutations(availability(), decode, {
        { "extra key", [](Json& j) { j["note"] = "x"; }, false },
        { "policy_inherited missing", [](Json& j) { j.erase("policy_inherited"); }, true },
        { "freshness missing", [](Json& j) { j.erase("freshness"); }, false },
        { "schema_version 2", [](Json& j) { j["schema_version"] = 2; }, false },
        { "schema_version 1.0", [](Json& j) { j["schema_version"] = 1.0; }, false },
        { "last_error without time", [](Json& j) { j["transfer"]["last_error"] = "boom"; }, false },
        { "last_error with time", [](Json& j) { j["transfer"]["last_error"] = "boom"; j["transfer"]["last_error_at_ms"] = 3; }, true },
        { "time without last_error", [](Json& j) { j["transfer"]["last_error_at_ms"] = 3; }, false },
        { "completed beyond total", [](Json& j) { j["transfer"]["progress"] = { { "completed_bytes", 10 }, { "total_bytes", 5 } }; }, false },
        { "completed without total", [](Json& j) { j["transfer"]["progress"] = { { "completed_bytes", 10 } }; }, true },
        { "completed equals total", [](Json& j) { j["transfer"]["progress"] = { { "completed_bytes", 5 }, { "total_bytes", 5 } }; }, true },
        { "unknown key in progress", [](Json& j) { j["transfer"]["progress"] = { { "completed_bytes", 1 }, { "eta", 5 } }; }, false },
        { "phase in capitals", [](Json& j) { j["transfer"]["phase"] = "Idle"; }, false },
        { "error_truncated missing", [](Json& j) { j["transfer"].erase("error_truncated"); }, false },
        { "residency extra key ignored", [](Json& j) { j["residency"]["hint"] = 1; }, true },
        { "residency partial", [](Json& j) { j["residency"] = { { "state", "partial" }, { "resident_bytes", 4 } }; }, true },
        { "residency partial without bytes", [](Json& j) { j["residency"] = { { "state", "partial" } }; }, false },
        { "residency unknown state", [](Json& j) { j["residency"] = { { "state", "gone" } }; }, false },
        { "replicas unknown", [](Json& j) { j["replicas"] = { { "state", "unknown" } }; }, true },
        { "replicas count beyond u32", [](Json& j) { j["replicas"]["durable"] = 4294967296ull; }, false },
        { "policy unknown", [](Json& j) { j["policy"] = "always"; }, false },
        { "record_id null", [](Json& j) { j["record_id"] = nullptr; }, false },
        { "current_version text", [](Json& j) { j["current_version"] = "v9"; }, true },
        { "not an object", [](Json& j) { j = Json::array(); }, false },
    });

    auto a = decode_availability(availability().dump());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->residency, Residency(ResidencyResident { 10 }));
    EXPECT_EQ(a->policy, StoragePolicy::Pinned);
    EXPECT_TRUE(a->policy_inherited);
    EXPECT_EQ(a->replicas, ReplicaEvidence(ReplicasKnown { 2, 1 }));
    EXPECT_EQ(a->freshness.metadata_observed_at_ms, 5u);

    // A missing policy_inherited reads as false rather than failing.
    Json no_inherit = availability();
    no_inherit.erase("policy_inherited");
    EXPECT_FALSE(decode_availability(no_inherit.dump())->policy_inherited);
}

TEST(AvailabilityDecoding, RepeatedKeyRejectsTheRecord)
{
    std::string doc = availability().dump();
    // Inserting right after the opening brace gives the object a second policy key, and the whole
    // record is rejected rather than either value being kept.
    doc.insert(1, R"("policy":"automatic",)");
    EXPECT_FALSE(decode_availability(doc));
}

TEST(ShareDecoding, LimitsGrantsAndChecksEveryGrant)
{
    auto decode = [](std::string const& s) { return decode_share(s); };
    // A share holds at most 32 grants, and 33 fails.
    EXPECT_TRUE(decode_share(share(32).dump()));
    EXPECT_FALSE(decode_share(share(33).dump()));
    // Every grant is checked on its own. A person key must be 32 bytes, and removing one element
    // leaves 31. Permission and status are fixed-case enums, redemptions may not be negative and
    // extra keys fail, but max_redemptions may be absent.
    check_mutations(share(2), decode, {
        { "bearer link", [](Json& j) { j["grants"][0]["subject"] = { { "kind", "bearer_link" } }; }, true },
        { "person key of 31 bytes", [](Json& j) { j["grants"][1]["subject"]["person"].erase(0); }, false },
        { "permission lower case", [](Json& j) { j["grants"][1]["permission"] = "edit"; }, false },
        { "status unknown", [](Json& j) { j["grants"][0]["status"] = "paused"; }, false },
        { "redemptions negative", [](Json& j) { j["grants"][0]["redemptions"] = -1; }, false },
        { "grant extra key", [](Json& j) { j["grants"][0]["label"] = "x"; }, false },
        { "max_redemptions absent", [](Json& j) { j["grants"][0].erase("max_redemptions"); }, true },
        { "grants not an array", [](Json& j) { j["grants"] = Json::object(); }, false },
        { "schema_version 0", [](Json& j) { j["schema_version"] = 0; }, false },
    });
}

TEST(HistoryDecoding, AppliesLimitsAndConsistencyRules)
{
    auto decode = [](std::string const& s) { return decode_history(s); };
    // A history lists at most 12 versions, and 13 fails.
    EXPECT_TRUE(decode_history(history(12).dump()));
    EXPECT_FALSE(decode_history(history(13).dump()));
    // Heads, conflicts and parents are each capped at 8, so nine fails. total_versions may exceed
    // the listed count but may not be smaller. A version's record id must equal the history's as
    // text, so an upper-case spelling fails. A conflict's record id is compared as a UUID, so the
    // plain unhyphenated form passes while another record fails. A resolved conflict needs a
    // resolution, and an open one may have null.
    check_mutations(history(3), decode, {
        { "record_id not a UUID", [](Json& j) { j["record_id"] = "r-1"; for (auto& v : j["versions"]) v["record_id"] = "r-1"; }, false },
        { "record_id braced form", [](Json& j) {
              // The braced form passes only because the record id and every version's record id
              // use the same spelling.
              std::string braced = std::string("{") + record_uuid + "}";
              j["record_id"] = braced;
              for (auto& v : j["versions"]) v["record_id"] = braced;
          }, true },
        { "nine heads", [](Json& j) { j["heads"] = std::vector<std::string>(9, "v0"); }, false },
        { "eight heads", [](Json& j) { j["heads"] = std::vector<std::string>(8, "v0"); }, true },
        { "nine conflicts", [](Json& j) { j["conflicts"] = std::vector<Json>(9, conflict()); }, false },
        { "total smaller than listed", [](Json& j) { j["total_versions"] = 2; }, false },
        { "total larger than listed", [](Json& j) { j["total_versions"] = 40; }, true },
        { "version is its own parent", [](Json& j) { j["versions"][1]["parents"] = { "v0", "v1" }; }, false },
        { "nine parents", [](Json& j) { j["versions"][1]["parents"] = std::vector<std::string>(9, "v0"); }, false },
        { "version of another record", [](Json& j) { j["versions"][2]["record_id"] = other_uuid; }, false },
        { "version record id in upper case", [](Json& j) {
              std::string upper = record_uuid;
              for (auto& c : upper) c = static_cast<char>(toupper(c));
              j["versions"][0]["record_id"] = upper;
          }, false }, // compared as text
        { "conflict record id in plain form", [](Json& j) { j["conflicts"][0]["record_id"] = "67e5504410b1426f9247bb680e5fe0c8"; }, true },
        { "conflict of another record", [](Json& j) { j["conflicts"][0]["record_id"] = other_uuid; }, false },
        { "resolved conflict without resolution", [](Json& j) { j["conflicts"][0].erase("resolution"); }, false },
        { "open conflict", [](Json& j) { j["conflicts"][0]["status"] = "Open"; j["conflicts"][0]["resolution"] = nullptr; }, true },
        { "conflict version not a UUID", [](Json& j) { j["conflicts"][0]["versions"][0] = "v0"; }, false },
        { "restore provenance", [](Json& j) { j["versions"][0]["provenance"] = { { "Restore", { { "from", other_uuid } } } }; }, true },
        { "restore with extra key", [](Json& j) { j["versions"][0]["provenance"] = { { "Restore", { { "from", other_uuid }, { "why", 1 } } } }; }, false },
        { "restore beside another tag", [](Json& j) { j["versions"][0]["provenance"] = { { "Restore", { { "from", other_uuid } } }, { "Edit", 1 } }; }, false },
        { "unknown provenance", [](Json& j) { j["versions"][0]["provenance"] = "Copy"; }, false },
        { "content hash present", [](Json& j) { j["versions"][0]["content_hash"] = key32(9); }, true },
        { "metadata hash missing", [](Json& j) { j["versions"][0].erase("metadata_hash"); }, false },
        { "actor extra key", [](Json& j) { j["versions"][0]["actor"]["name"] = "x"; }, false },
    });

    auto h = decode_history(history(1).dump());
    ASSERT_TRUE(h);
    ASSERT_EQ(h->conflicts.size(), 1u);
    EXPECT_EQ(h->conflicts[0].status, ConflictStatus::Resolved);
    EXPECT_EQ(h->conflicts[0].resolution->strategy, ConflictStrategy::KeepBoth);
    EXPECT_EQ(h->versions[0].provenance.kind, FileProvenance::Kind::Edit);
}

TEST(MetadataDecoding, NeedsAUuidAndConsistentProperties)
{
    auto decode = [](std::string const& s) { return decode_metadata(s); };
    // A nil record id fails, so the UUID is checked by value and not only by shape. A null height,
    // or both dimensions null, still decodes, but a zero width fails. The properties key set is
    // exact.
    check_mutations(metadata(), decode, {
        { "nil record id", [](Json& j) { j["record_id"] = "00000000-0000-0000-0000-000000000000"; }, false },
        { "record id not a UUID", [](Json& j) { j["record_id"] = "r-1"; }, false },
        { "width without height keeps the rest", [](Json& j) { j["properties"]["image_height"] = nullptr; }, true },
        { "zero width", [](Json& j) { j["properties"]["image_width"] = 0; }, false },
        { "no picture", [](Json& j) { j["properties"]["image_height"] = nullptr; j["properties"]["image_width"] = nullptr; }, true },
        { "properties extra key", [](Json& j) { j["properties"]["bitrate"] = 1; }, false },
        { "page count", [](Json& j) { j["properties"]["page_count"] = 12; }, true },
        { "schema_version 2", [](Json& j) { j["schema_version"] = 2; }, false },
    });
}

TEST(MergePreflightDecoding, MustAnswerTheConflictAskedFor)
{
    Uuid const asked = *parse_uuid(record_uuid);
    auto decode = [&](std::string const& s) { return decode_merge_preflight(s, asked); };
    // Only an answer about the conflict asked for decodes. The explanation must be 1 to 512 bytes
    // and diff_summary at most 1024, and safe is required.
    check_mutations(preflight(), decode, {
        { "another conflict", [](Json& j) { j["conflict_id"] = other_uuid; }, false },
        { "empty explanation", [](Json& j) { j["explanation"] = ""; }, false },
        { "explanation of 512 bytes", [](Json& j) { j["explanation"] = std::string(512, 'e'); }, true },
        { "explanation of 513 bytes", [](Json& j) { j["explanation"] = std::string(513, 'e'); }, false },
        { "summary of 1024 bytes", [](Json& j) { j["diff_summary"] = std::string(1024, 'd'); }, true },
        { "summary of 1025 bytes", [](Json& j) { j["diff_summary"] = std::string(1025, 'd'); }, false },
        { "safe missing", [](Json& j) { j.erase("safe"); }, false },
    });
    EXPECT_FALSE(decode_merge_preflight(preflight().dump(), Uuid {})); // asking for the nil id never matches
}

TEST(ShareControlDecoding, NeedsAnAbsoluteUtf8Path)
{
    EXPECT_EQ(decode_share_control("/run/share.sock"), std::filesystem::path("/run/share.sock"));
    EXPECT_EQ(decode_share_control(" /x"), std::nullopt); // used without trimming
    // The path must be non-empty, absolute and valid UTF-8, with at most 4096 bytes in all. "/"
    // plus 4095 bytes passes, and "/" plus 4096 fails.
    for (std::string bad : { std::string(), std::string("run/share.sock"), std::string("/a\xff"), "/" + std::string(4096, 'a') })
        EXPECT_FALSE(decode_share_control(bad)) << bad.size();
    EXPECT_TRUE(decode_share_control("/" + std::string(4095, 'a')));
}

TEST(RecordIndexDecoding, RecordsMustBeOrderedAndStayBelowTheRoot)
{
    auto entry = [](char const* id, char const* path) {
        return Json { { "record_id", id }, { "path", path }, { "is_dir", false } };
    };
    auto index = [&](std::vector<Json> records) {
        return Json { { "schema_version", 1 }, { "truncated", false }, { "records", records } }.dump();
    };
    char const* low = "00000000-0000-0000-0000-000000000001";
    char const* high = "00000000-0000-0000-0000-000000000002";
    std::filesystem::path const root = "/ws";

    // Records must come in strictly rising record-id order. "/a/b.txt" lands at /ws/a/b.txt, and
    // "/" maps to the root itself.
    auto good = decode_record_index(index({ entry(low, "/a/b.txt"), entry(high, "/") }), root);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->records[0].location, std::filesystem::path("/ws/a/b.txt"));
    EXPECT_EQ(good->records[1].location, root);

    // Two records with the same id fail, as does a descending pair, so order is strict.
    EXPECT_FALSE(decode_record_index(index({ entry(low, "/a"), entry(low, "/b") }), root));
    EXPECT_FALSE(decode_record_index(index({ entry(high, "/a"), entry(low, "/b") }), root));
    EXPECT_FALSE(decode_record_index(index(std::vector<Json>(257, entry(low, "/a"))), root));

    struct PathCase {
        char const* path;
        char const* location; // nullptr: rejected
    };
    // Repeated slashes and "." inside a path collapse, and a trailing slash is dropped. Any ".."
    // segment, a leading "//" or "/./", and relative or empty paths all fail. ".." as part of a
    // name such as a..b is fine.
    PathCase const paths[] = {
        { "/a//b/./c", "/ws/a/b/c" },
        { "/a/", "/ws/a" },
        { "/a/../b", nullptr },
        { "/..", nullptr },
        { "//a", nullptr },
        { "/./a", nullptr },
        { "a", nullptr },
        { "", nullptr },
        { "/a..b", "/ws/a..b" },
    };
    for (auto const& p : paths) {
        auto decoded = decode_record_index(index({ entry(low, p.path) }), root);
        if (p.location) {
            ASSERT_TRUE(decoded) << p.path;
            EXPECT_EQ(decoded->records[0].location, std::filesystem::path(p.location)) << p.path;
        } else {
            EXPECT_FALSE(decoded) << p.path;
        }
    }
    // The string_view of length 4 keeps the embedded NUL that a C string would stop at, and such a
    // path is refused.
    EXPECT_FALSE(resolve_record_index_path(root, std::string_view("/a\0b", 4)));
}

TEST(RecordIndexDecoding, ManifestsCheckRevisionAndPageSize)
{
    std::string const revision(64, 'a');
    // Each case starts from a valid manifest and overrides one key through update.
    auto v2 = [&](Json change) {
        Json j { { "schema_version", 2 }, { "revision", revision }, { "records", 70 }, { "page_entries", 32 } };
        j.update(change);
        return decode_record_index_manifest_v2(j.dump()).has_value();
    };
    EXPECT_TRUE(v2(Json::object()));
    // Upper-case hex passes, so the revision is checked as 64 hex digits in either case. 63 digits
    // or a non-hex digit fails. A page_entries of 64 fails, and schema_version must be 2.
    EXPECT_TRUE(v2({ { "revision", std::string(32, 'F') + std::string(32, '0') } }));
    EXPECT_FALSE(v2({ { "page_entries", 64 } }));
    EXPECT_FALSE(v2({ { "revision", std::string(63, 'a') } }));
    EXPECT_FALSE(v2({ { "revision", std::string(63, 'a') + "g" } }));
    EXPECT_FALSE(v2({ { "schema_version", 3 } }));

    auto v3 = [&](Json change) {
        Json j { { "schema_version", 3 }, { "revision", revision }, { "initial_cursor", model_test::record_uuid },
            { "page_entries", 32 } };
        j.update(change);
        return decode_record_index_manifest_v3(j.dump()).has_value();
    };
    EXPECT_TRUE(v3(Json::object()));
    // The v3 initial_cursor must be a UUID, page_entries of 31 fails and schema_version must be 3.
    EXPECT_FALSE(v3({ { "initial_cursor", "start" } }));
    EXPECT_FALSE(v3({ { "schema_version", 2 } }));
    EXPECT_FALSE(v3({ { "page_entries", 31 } }));
}

TEST(RecordIndexDecoding, PagesDecodeTheirShapeOnly)
{
    Json records = { { { "record_id", model_test::record_uuid }, { "path", "/a" }, { "is_dir", true } } };
    // Pages check only their shape. A revision of "r" passes here, unlike in a manifest, and a
    // null next_offset means there is no next page.
    Json v2 { { "schema_version", 2 }, { "revision", "r" }, { "offset", 32 }, { "next_offset", nullptr }, { "records", records } };
    auto page2 = decode_record_index_page_v2(v2.dump());
    ASSERT_TRUE(page2);
    EXPECT_EQ(page2->offset, 32u);
    EXPECT_FALSE(page2->next_offset);
    EXPECT_TRUE(page2->records[0].is_dir);
    v2["extra"] = 1;
    // An extra top-level key fails a page just as it fails a manifest.
    EXPECT_FALSE(decode_record_index_page_v2(v2.dump()));

    Json v3 { { "schema_version", 3 }, { "revision", "r" }, { "next_cursor", "c2" }, { "records", records } };
    auto page3 = decode_record_index_page_v3(v3.dump());
    ASSERT_TRUE(page3);
    EXPECT_EQ(page3->next_cursor, "c2");
    v3["records"][0]["record_id"] = "nope";
    // A record id that is not a UUID still fails a page, because records are checked inside pages
    // too.
    EXPECT_FALSE(decode_record_index_page_v3(v3.dump()));
}
