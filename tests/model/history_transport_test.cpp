// The checked-history transport against a stand-in for the workspace service's attributes: what it
// writes, what it reads, and how answers, bounds and system errors become outcomes and read errors.
#include "model/history_control.hpp"
#include "model/history_transport.hpp"
#include "support/temp_dir.hpp"
#include "tests/model/projection_fixtures.hpp"
#include "tests/model/xattr_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <map>
#include <variant>

using namespace file_explorer::model;
namespace h = platform::ui::history;
using model_test::Json;
using model_test::key32;
using model_test::other_uuid;
using model_test::record_uuid;

namespace {

// Fixed ids let the expected attribute names and JSON be spelled out in full. nil_uuid shows that
// a request with a nil id is refused before anything is written.
constexpr char const* intent_uuid = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
constexpr char const* nil_uuid = "00000000-0000-0000-0000-000000000000";

// Answers reads from a table of attribute values or error numbers and records every call.
struct FakeService {
    // Each attribute name maps either to its value bytes or to an errno that the read returns. A
    // name that is not in the map reads as ENODATA.
    std::map<std::string, std::variant<std::string, int>> attributes;
    // Every write returns this errno, and 0 means success.
    int write_error = 0;
    // Attribute names in the order they were read, so tests can check which names were asked for
    // and how many times.
    std::vector<std::string> reads;
    std::vector<std::pair<std::string, std::string>> writes;

    // Read answers like a bounded system read. A value longer than bound comes back empty and
    // flagged too_large instead of as an error, so the transport can tell it apart from a system
    // failure, and a value exactly bound bytes long is returned whole.
    DescriptorIo io()
    {
        return DescriptorIo {
            [this](int, std::string const& name, std::size_t bound) -> std::expected<DescriptorValue, int> {
                reads.push_back(name);
                auto const found = attributes.find(name);
                if (found == attributes.end())
                    return std::unexpected(ENODATA);
                if (auto const* error = std::get_if<int>(&found->second))
                    return std::unexpected(*error);
                auto const& bytes = std::get<std::string>(found->second);
                if (bytes.size() > bound)
                    return DescriptorValue { {}, true };
                return DescriptorValue { bytes, false };
            },
            [this](int, std::string const& name, std::string_view value) {
                writes.emplace_back(name, std::string(value));
                return write_error;
            },
        };
    }
};

// A review answer with every required field. The workspace can be replaced to test a nil workspace
// in an answer.
Json review_json(std::string workspace = record_uuid)
{
    return Json { { "schema_version", 1 }, { "workspace_id", workspace }, { "mount_lifetime", other_uuid },
        { "record_id", record_uuid }, { "frontier", key32(9) } };
}

h::RestoreReview review() { return { record_uuid, other_uuid, record_uuid, {} }; }

h::RestoreRequest request()
{
    return h::RestoreRequest { intent_uuid, review(), h::RestoreOperation::Restore, other_uuid };
}

// A restore's result is read from an attribute named after the request's intent id, so each
// request has its own result.
std::string result_name() { return std::string("user.fep.history-result.") + intent_uuid; }

// Wraps an outcome in the schema-1 envelope that result attributes use.
std::string checked(Json outcome) { return Json { { "schema_version", 1 }, { "outcome", outcome } }.dump(); }

}

TEST(HistoryTransport, RestoreChecksWritesAndReadsTheResult)
{
    // Kept as raw text so the exact bytes, and padded copies of them, can be stored in the result
    // attribute.
    auto const applied = std::string(R"({"schema_version":1,"outcome":{"outcome":"applied","receipt":{"schema_version":1,"intent_id":")")
        + intent_uuid + R"(","compensates":null}}})";
    // Each case gives a change to the request, the write's errno, the stored result or its read
    // errno, the expected outcome, and whether a write and a result read must happen.
    struct Case {
        char const* name;
        void (*change)(h::RestoreRequest&);
        int write_error;
        std::optional<std::variant<std::string, int>> result;
        h::OutcomeKind expected;
        bool writes;
        bool reads_result;
    };
    auto const keep = [](h::RestoreRequest&) { };
    // Any nil id, including the target of an undo, gives InvalidRequest with no I/O. Write errnos
    // map as follows: EALREADY to Unchanged, EOPNOTSUPP to UnsupportedOwner, EBUSY to
    // ReviewRequired, EROFS to ReadOnly, EAGAIN to PendingWrites and anything else to Unavailable,
    // and none of them reads the result, even when one is stored. Only a successful write reads
    // it: the at-bound result applies, while one byte over, schema 2 or an unknown key gives
    // Unavailable, and ENOENT gives NotVisible.
    Case const cases[] = {
        { "nil intent", [](h::RestoreRequest& r) { r.intent_id = nil_uuid; }, 0, {}, h::OutcomeKind::InvalidRequest, false, false },
        { "nil workspace", [](h::RestoreRequest& r) { r.review.workspace_id = nil_uuid; }, 0, {}, h::OutcomeKind::InvalidRequest, false, false },
        { "nil record", [](h::RestoreRequest& r) { r.review.record_id = nil_uuid; }, 0, {}, h::OutcomeKind::InvalidRequest, false, false },
        { "nil version", [](h::RestoreRequest& r) { r.target_id = nil_uuid; }, 0, {}, h::OutcomeKind::InvalidRequest, false, false },
        { "undo of a nil intent", [](h::RestoreRequest& r) { r.operation = h::RestoreOperation::Undo; r.target_id = nil_uuid; }, 0, {}, h::OutcomeKind::InvalidRequest, false, false },
        { "already applied", keep, EALREADY, std::string(applied), h::OutcomeKind::Unchanged, true, false },
        { "no xattr support", keep, EOPNOTSUPP, {}, h::OutcomeKind::UnsupportedOwner, true, false },
        { "stale review", keep, EBUSY, {}, h::OutcomeKind::ReviewRequired, true, false },
        { "read-only", keep, EROFS, {}, h::OutcomeKind::ReadOnly, true, false },
        { "pending writes", keep, EAGAIN, {}, h::OutcomeKind::PendingWrites, true, false },
        { "other write error", keep, EIO, {}, h::OutcomeKind::Unavailable, true, false },
        { "applied", keep, 0, std::string(applied), h::OutcomeKind::Applied, true, true },
        { "result over its bound", keep, 0, model_test::padded(applied, 61441), h::OutcomeKind::Unavailable, true, true },
        { "result at its bound", keep, 0, model_test::padded(applied, 61440), h::OutcomeKind::Applied, true, true },
        { "result of schema 2", keep, 0, R"({"schema_version":2,"outcome":{"outcome":"unavailable"}})", h::OutcomeKind::Unavailable, true, true },
        { "result with an extra key", keep, 0, checked({ { "outcome", "read_only" }, { "note", 1 } }), h::OutcomeKind::Unavailable, true, true },
        { "result not visible", keep, 0, ENOENT, h::OutcomeKind::NotVisible, true, true },
        { "result pending recovery", keep, 0, checked({ { "outcome", "recovery_pending" }, { "intent_id", intent_uuid } }), h::OutcomeKind::RecoveryPending, true, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service;
        service.write_error = c.write_error;
        if (c.result)
            service.attributes[result_name()] = *c.result;
        // The descriptor is -1 because the fake io ignores its int argument, so no real file is
        // touched.
        DescriptorTransport transport(-1, service.io());
        auto r = request();
        c.change(r);
        auto const outcome = transport.restore(r);
        EXPECT_EQ(outcome.kind, c.expected);
        EXPECT_EQ(service.writes.size(), c.writes ? 1u : 0u);
        EXPECT_EQ(!service.reads.empty(), c.reads_result);
        // Unchanged carries the request's own intent and review back to the caller.
        if (c.expected == h::OutcomeKind::Unchanged) {
            EXPECT_EQ(outcome.intent_id, intent_uuid);
            EXPECT_EQ(outcome.review, review());
        }
        if (c.expected == h::OutcomeKind::UnsupportedOwner) {
            EXPECT_EQ(outcome.mapping, "The filesystem has no checked restore mapping for this content owner");
        }
        if (c.expected == h::OutcomeKind::Applied) {
            EXPECT_EQ(outcome.receipt.dump(),
                std::string(R"({"schema_version":1,"intent_id":")") + intent_uuid + R"(","compensates":null})");
        }
    }
}

// The request goes to one fixed attribute as compact JSON in a fixed key order: intent, review,
// then operation. review() leaves the frontier value-initialized, so it is written as 32 zeros.
TEST(HistoryTransport, RestoreRequestsAreWrittenInTheirFixedForm)
{
    FakeService service;
    DescriptorTransport transport(-1, service.io());
    auto r = request();
    r.intent_id = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"; // written in lower case
    // Redo writes the request's target into the operation object as undo_intent.
    r.operation = h::RestoreOperation::Redo;
    (void)transport.restore(r);
    ASSERT_EQ(service.writes.size(), 1u);
    EXPECT_EQ(service.writes[0].first, "user.fep.history-restore");
    // Builds the text "[0,0,…,0]" with 32 zeros.
    std::string frontier = "[0";
    for (int i = 1; i < 32; ++i)
        frontier += ",0";
    frontier += "]";
    EXPECT_EQ(service.writes[0].second,
        std::string(R"({"schema_version":1,"intent_id":")") + intent_uuid + R"(","review":{"schema_version":1,"workspace_id":")"
            + record_uuid + R"(","mount_lifetime":")" + other_uuid + R"(","record_id":")" + record_uuid
            + R"(","frontier":)" + frontier + R"(},"operation":{"operation":"redo","undo_intent":")" + other_uuid + R"("}})");
}

TEST(HistoryTransport, ReviewAnswers)
{
    struct Case {
        char const* name;
        std::variant<std::string, int> answer;
        std::optional<h::OutcomeKind> failure; // none: the review
    };
    // An Ok result yields the review. An Err yields its outcome kind, and a nil workspace, a value
    // over the bound or schema 2 each give InvalidRequest. Read errnos map EOPNOTSUPP to
    // UnsupportedOwner, EACCES to ReadOnly and EINVAL to InvalidRequest.
    Case const cases[] = {
        { "review", Json { { "schema_version", 1 }, { "result", { { "Ok", review_json() } } } }.dump(), std::nullopt },
        { "nil workspace", Json { { "schema_version", 1 }, { "result", { { "Ok", review_json(nil_uuid) } } } }.dump(), h::OutcomeKind::InvalidRequest },
        { "over its bound", model_test::padded(Json { { "schema_version", 1 }, { "result", { { "Ok", review_json() } } } }.dump(), 61441), h::OutcomeKind::InvalidRequest },
        { "schema 2", Json { { "schema_version", 2 }, { "result", { { "Ok", review_json() } } } }.dump(), h::OutcomeKind::InvalidRequest },
        { "error outcome", Json { { "schema_version", 1 }, { "result", { { "Err", { { "outcome", "pending_writes" } } } } } }.dump(), h::OutcomeKind::PendingWrites },
        { "no xattr support", EOPNOTSUPP, h::OutcomeKind::UnsupportedOwner },
        { "permission", EACCES, h::OutcomeKind::ReadOnly },
        { "invalid", EINVAL, h::OutcomeKind::InvalidRequest },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service;
        service.attributes["user.fep.history-review"] = c.answer;
        DescriptorTransport transport(-1, service.io());
        auto const answer = transport.review();
        if (!c.failure) {
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->workspace_id, record_uuid);
            // A first frontier value of 9 shows that the frontier from review_json was decoded and
            // not left at its default of 0.
            EXPECT_EQ(answer->frontier[0], 9);
        } else {
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error().kind, *c.failure);
        }
    }
}

TEST(HistoryTransport, HistoryReadsNameTheirAttributesAndMapErrors)
{
    auto const version = model_test::version(other_uuid);
    Json const page_value = { { "kind", "Page" },
        { "scope", { { "workspace_id", record_uuid }, { "mount_lifetime", other_uuid }, { "record_id", record_uuid }, { "frontier", key32(4) } } },
        { "versions", { version } }, { "total_versions", 3 }, { "heads", { other_uuid } }, { "current_revision", other_uuid },
        { "next_after", other_uuid } };
    auto const page = Json { { "schema_version", 1 }, { "result", { { "Ok", page_value } } } }.dump();
    // A page of 2 with no cursor is read from history-page.2. The name carries the count and, when
    // one is given, the cursor.
    std::string const first = "user.fep.history-page.2";
    struct Case {
        char const* name;
        std::variant<std::string, int> answer;
        std::optional<h::ReadError> failure;
    };
    // E2BIG and an over-bound value both give TooLarge. ENOMSG gives NoContent, ENOENT
    // MissingVersion, EBUSY Stale, EACCES or EPERM NotVisible, EINVAL InvalidRequest and any other
    // errno Unavailable. A service Err maps by its name, and schema 2 or a Version answer to a
    // page request gives InvalidRequest.
    Case const cases[] = {
        { "page", page, std::nullopt },
        { "too large to answer", E2BIG, h::ReadError::TooLarge },
        { "over its bound", model_test::padded(page, 61441), h::ReadError::TooLarge },
        { "no content", ENOMSG, h::ReadError::NoContent },
        { "unknown version", ENOENT, h::ReadError::MissingVersion },
        { "busy", EBUSY, h::ReadError::Stale },
        { "access", EACCES, h::ReadError::NotVisible },
        { "permission", EPERM, h::ReadError::NotVisible },
        { "invalid", EINVAL, h::ReadError::InvalidRequest },
        { "other", EIO, h::ReadError::Unavailable },
        { "service error", R"({"schema_version":1,"result":{"Err":"Stale"}})", h::ReadError::Stale },
        { "schema 2", R"({"schema_version":2,"result":{"Err":"Stale"}})", h::ReadError::InvalidRequest },
        { "a version where a page was asked", Json { { "schema_version", 1 }, { "result", { { "Ok", { { "kind", "Version" }, { "version", version }, { "bytes", nullptr } } } } } }.dump(), h::ReadError::InvalidRequest },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service;
        service.attributes[first] = c.answer;
        DescriptorTransport transport(-1, service.io());
        auto const answer = transport.read_page({ 2, std::nullopt });
        // Each call makes exactly one read, of exactly this name, whatever the answer.
        EXPECT_EQ(service.reads, std::vector<std::string> { first });
        if (!c.failure) {
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->versions.size(), 1u);
            EXPECT_EQ(answer->versions[0].provenance, "Edit");
            EXPECT_EQ(answer->next_after, std::optional<std::string>(other_uuid));
            EXPECT_EQ(answer->scope.frontier[0], 4);
        } else {
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error(), *c.failure);
        }
    }

    FakeService service;
    DescriptorTransport transport(-1, service.io());
    // Counts 0 and 65 are refused before any read and 64 is accepted, so a page holds 1 to 64
    // entries.
    EXPECT_EQ(transport.read_page({ 0, std::nullopt }).error(), h::ReadError::InvalidRequest);
    EXPECT_EQ(transport.read_page({ 65, std::nullopt }).error(), h::ReadError::InvalidRequest);
    EXPECT_TRUE(service.reads.empty());
    (void)transport.read_page({ 64, "67E55044-10B1-426F-9247-BB680E5FE0C8" });
    (void)transport.read_version({ other_uuid });
    // The cursor given in upper case appears in the name as record_uuid, so it is normalized
    // before use. read_version reads history-version.<id>.
    EXPECT_EQ(service.reads, (std::vector<std::string> { std::string("user.fep.history-page.64.") + record_uuid,
                                 std::string("user.fep.history-version.") + other_uuid }));
}

TEST(HistoryTransport, ContentIsRawBytesWithinItsBound)
{
    std::string const name = std::string("user.fep.history-content.") + other_uuid;
    FakeService service;
    DescriptorTransport transport(-1, service.io());
    // Content is raw bytes, not JSON, so zero bytes pass through. A value of 49152 bytes comes
    // back whole and one more byte gives TooLarge, while ENOMSG still maps to NoContent.
    service.attributes[name] = std::string(49152, '\0');
    EXPECT_EQ(transport.read_content(other_uuid).value().size(), 49152u);
    service.attributes[name] = std::string(49153, 'x');
    EXPECT_EQ(transport.read_content(other_uuid).error(), h::ReadError::TooLarge);
    service.attributes[name] = ENOMSG;
    EXPECT_EQ(transport.read_content(other_uuid).error(), h::ReadError::NoContent);
}

TEST(HistoryTransport, SystemReadsTellAValueAtItsBoundFromALongerOne)
{
    files_test::TempDir dir;
    auto const file = dir.write("f.txt", "x");
    // Uses the real attribute calls on a temporary file. With a bound of 10 the 10-byte value is
    // read whole, with 9 it is reported as too_large rather than cut, and an absent name gives
    // ENODATA.
    model_test::set_attribute(file, "user.fep.history-review", "0123456789");
    int const fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto const io = system_descriptor_io();
    EXPECT_EQ(io.read(fd, "user.fep.history-review", 10).value().bytes, "0123456789");
    EXPECT_TRUE(io.read(fd, "user.fep.history-review", 9).value().too_large);
    EXPECT_EQ(io.read(fd, "user.fep.history-result.x", 10).error(), ENODATA);
    DescriptorTransport owner(fd); // closes it
}

TEST(HistoryControl, WritesTheRequestOrReportsWhyNot)
{
    auto const c = *parse_uuid("67E55044-10B1-426F-9247-BB680E5FE0C8");
    auto const v = *parse_uuid(other_uuid);
    std::vector<std::string> written;
    int answer = 0;
    // Records name=value for each call and returns whatever answer holds, so a later call can be
    // made to fail.
    AttributeWriter const writer = [&](RawPath const&, char const* name, std::string_view value) {
        written.push_back(std::string(name) + "=" + std::string(value));
        return answer;
    };
    auto const merge = ResolveConflictRequest { c, ConflictStrategy::Merge, v };
    // A writer result of 0 means success. Exactly one control attribute is written per call.
    EXPECT_TRUE(write_history_control(RawPath("/w/a.txt"), merge, writer).has_value());
    ASSERT_EQ(written.size(), 1u);
    // The conflict id parsed from upper case is written as record_uuid, and the strategy appears
    // under its capitalized name.
    EXPECT_EQ(written[0], std::string(R"(user.zarn.history-control={"schema_version":1,"operation":{"operation":"resolve_conflict","conflict_id":")")
            + record_uuid + R"(","strategy":"Merge","version_id":")" + other_uuid + R"("}})");

    // A non-zero errno from the writer becomes a failure carrying a message id and the system's
    // text, so EACCES gives "Permission denied".
    answer = EACCES;
    auto const failed = write_history_control(RawPath("/w/a.txt"), RestoreVersionRequest { v }, writer);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message_id, "files-conflict-resolve-failed");
    EXPECT_EQ(failed.error().error, "Permission denied");
}
