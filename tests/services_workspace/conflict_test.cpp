// Conflicts through a real mount: an edit from another device on an older parent, its merge
// preflight, every resolution strategy, and the identity the versions carry.
#include "mounted_workspace.hpp"

#include "model/projection_readers.hpp"
#include "model/uuid.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

namespace workspace_test {
namespace {

namespace fs = std::filesystem;
namespace model = file_explorer::model;
using Json = nlohmann::json;

using Key32 = std::array<std::uint8_t, 32>;

// The signed bytes of a device certificate as docs/identity.md lays them out, built independently.
std::vector<std::uint8_t> canonical_bytes(Json const& c)
{
    // Byte layout: the tag and a zero byte, the bytes of the user key then the device key, the
    // label length as four big-endian bytes followed by the label, one capability byte, the issue
    // time as eight big-endian bytes, and one byte telling whether an expiry is set.
    std::vector<std::uint8_t> out;
    std::string const tag = "zarn-device-cert-v1";
    out.insert(out.end(), tag.begin(), tag.end());
    out.push_back(0);
    for (auto key : { "user_public_key", "device_public_key" })
        for (auto b : c[key])
            out.push_back(b.get<std::uint8_t>());
    std::string const label = c["device_label"];
    // A 12-byte label gives the length bytes 00 00 00 0C.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(label.size() >> shift));
    out.insert(out.end(), label.begin(), label.end());
    auto const& caps = c["capabilities"];
    // Each capability is one bit, 1, 2, 4 and 8; a certificate that may own workspaces and act as
    // host gives 1 | 4 = 5.
    out.push_back(std::uint8_t((caps["can_own_workspaces"] ? 1 : 0) | (caps["can_admit_devices"] ? 2 : 0)
        | (caps["can_act_as_host"] ? 4 : 0) | (caps["can_read_all_workspaces"] ? 8 : 0)));
    std::uint64_t const issued = c["issued_at_ns"];
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(issued >> shift));
    // Only whether an expiry exists is signed here, not its value; the identity test asserts it is
    // null.
    out.push_back(c["expires_at_ns"].is_null() ? 0 : 1);
    return out;
}

// Ids of the recorded conflict, of the head written locally and of the incoming version from the
// other device.
struct Recorded {
    std::string conflict, current, incoming;
};

class WorkspaceConflicts : public OneWorkspace {
protected:
    // The file gets `base` then `current`; another device edits `base` into `incoming`.
    Recorded conflicted(std::string const& name, std::string const& base, std::string const& current, std::string const& incoming)
    {
        auto const file = m_ws.path(name);
        // Writing base first makes it the parent version; the second write makes current the head
        // that the incoming edit competes with.
        EXPECT_TRUE(write_file(file, base));
        EXPECT_TRUE(write_file(file, current));
        auto const theirs = m_ws.scratch("incoming-" + name);
        {
            std::FILE* f = std::fopen(theirs.c_str(), "wb");
            std::fwrite(incoming.data(), 1, incoming.size(), f);
            std::fclose(f);
        }
        // The daemon answers with four words: conflict, its id, a word, and the incoming version
        // id; only the first word is checked.
        auto answer = m_ws.control("record-conflict /" + name + " --device laptop --content-file " + theirs.string());
        std::istringstream words(answer);
        std::string conflict_word, conflict, version_word, version;
        words >> conflict_word >> conflict >> version_word >> version;
        EXPECT_EQ(conflict_word, "conflict") << answer;
        auto history = model::read_history(file);
        EXPECT_TRUE(history);
        // The current head is heads[0] read after recording; if the history cannot be read it
        // becomes an empty string.
        return { conflict, history ? history->heads.at(0) : "", version };
    }

    // Sends a resolve_conflict request by setting the history-control attribute and returns the
    // result, 0 on success or an errno value such as EALREADY, EINVAL or ENOENT.
    int resolve(std::string const& name, Recorded const& r, char const* strategy, std::string const& version)
    {
        Json request = { { "schema_version", 1 },
            { "operation", { { "operation", "resolve_conflict" }, { "conflict_id", r.conflict }, { "strategy", strategy }, { "version_id", version } } } };
        return set_attribute(m_ws.path(name), "user.zarn.history-control", request.dump());
    }

    std::optional<model::MergePreflightProjectionV1> preflight(std::string const& name, Recorded const& r)
    {
        // parse_uuid is dereferenced, so r.conflict must be an id in the form the daemon returned.
        return model::read_merge_preflight(m_ws.path(name), *model::parse_uuid(r.conflict));
    }
};

TEST_F(WorkspaceConflicts, AnEditOnAnOlderParentMakesAnOpenConflictBesideTheHead)
{
    auto const r = conflicted("plan.txt", "base\n", "mine\n", "theirs");
    auto const file = m_ws.path("plan.txt");
    // A one-line text can come with the request itself.
    ASSERT_TRUE(write_file(m_ws.path("short.txt"), "a"));
    // --text gives the incoming content inline, and the answer must start with "conflict ".
    EXPECT_EQ(m_ws.control("record-conflict /short.txt --text their words").rfind("conflict ", 0), 0u);
    auto history = model::read_history(file);
    ASSERT_TRUE(history) << attribute(file, "user.zarn.history").value_or("(none)");
    // Exactly one of the conflict's versions is a head, so Files offers its resolutions.
    EXPECT_EQ(history->heads, (std::vector<std::string> { r.current }));
    ASSERT_EQ(history->conflicts.size(), 1u);
    auto const& c = history->conflicts[0];
    EXPECT_EQ(c.status, model::ConflictStatus::Open);
    // The conflict lists the current version first and the incoming one second, while versions[0]
    // is the newest entry, the incoming one.
    EXPECT_EQ(c.versions, (std::vector<model::Uuid> { *model::parse_uuid(r.current), *model::parse_uuid(r.incoming) }));
    // The incoming version grew from the current one's parent, by another device.
    EXPECT_EQ(history->versions[0].id, r.incoming);
    // Equal parents mean both versions grew from base.
    EXPECT_EQ(history->versions[0].parents, history->versions[1].parents);
    EXPECT_NE(history->versions[0].actor.device, history->versions[1].actor.device);
    EXPECT_EQ(read_file(file), "mine\n") << "the file keeps its content until the conflict is resolved";
    auto names = attribute_names(file);
    // While the conflict is open, the file has a preflight attribute named after the conflict id.
    EXPECT_NE(std::find(names.begin(), names.end(), "user.zarn.merge-preflight." + r.conflict), names.end());
}

TEST_F(WorkspaceConflicts, EachStrategyAddsAResolutionVersionAndClosesTheConflict)
{
    struct Case {
        char const* strategy;
        bool choose_incoming;
        char const* content;
        std::optional<char const*> beside; // "name 2.txt" and its content
    } const cases[] = {
        { "KeepCurrent", false, "mine\n", std::nullopt },
        { "UseOther", true, "theirs", std::nullopt },
        { "KeepBoth", true, "mine\n", "theirs" },
    };
    // KeepCurrent leaves mine, UseOther takes theirs, and KeepBoth leaves mine and writes theirs
    // to "<strategy> 2.txt"; only KeepBoth creates that file, so the other rows expect read_file
    // to find nothing.
    for (auto const& c : cases) {
        std::string const name = std::string(c.strategy) + ".txt";
        auto const r = conflicted(name, "base\n", "mine\n", "theirs");
        auto const before = model::read_history(m_ws.path(name))->total_versions;
        // The version sent is the incoming id for the strategies that take it and the current id
        // otherwise.
        ASSERT_EQ(resolve(name, r, c.strategy, c.choose_incoming ? r.incoming : r.current), 0) << c.strategy;
        EXPECT_EQ(read_file(m_ws.path(name)), c.content) << c.strategy;
        auto history = model::read_history(m_ws.path(name));
        ASSERT_TRUE(history);
        EXPECT_EQ(history->total_versions, before + 1) << c.strategy;
        EXPECT_EQ(history->heads.size(), 1u) << c.strategy;
        EXPECT_EQ(history->versions[0].provenance.kind, model::FileProvenance::Kind::ConflictResolution);
        // The resolution version joins both sides, with parents current then incoming, and the
        // conflict records it as its result.
        EXPECT_EQ(history->versions[0].parents, (std::vector<std::string> { r.current, r.incoming }));
        ASSERT_EQ(history->conflicts.size(), 1u);
        EXPECT_EQ(history->conflicts[0].status, model::ConflictStatus::Resolved);
        ASSERT_TRUE(history->conflicts[0].resolution);
        EXPECT_EQ(model::format_uuid(history->conflicts[0].resolution->result), history->versions[0].id);
        EXPECT_EQ(read_file(m_ws.path(std::string(c.strategy) + " 2.txt")), c.beside ? std::optional<std::string>(*c.beside) : std::nullopt)
            << c.strategy;
        // Resolving the now closed conflict again returns EALREADY.
        EXPECT_EQ(resolve(name, r, c.strategy, r.current), EALREADY) << c.strategy;
    }
    // A second Keep Both of the same name takes the next free number.
    auto const again = conflicted("KeepBoth.txt", "mine\n", "ours\n", "more");
    ASSERT_EQ(resolve("KeepBoth.txt", again, "KeepBoth", again.incoming), 0);
    EXPECT_EQ(read_file(m_ws.path("KeepBoth 3.txt")), "more");
}

TEST_F(WorkspaceConflicts, MergeAppliesOnlyWhatThePreflightCallsSafe)
{
    // Current changes line one and incoming changes line three, so the sides touch different lines
    // and the merge keeps both: ONE, two, THREE.
    auto const safe = conflicted("safe.txt", "one\ntwo\nthree\n", "ONE\ntwo\nthree\n", "one\ntwo\nTHREE\n");
    auto verdict = preflight("safe.txt", safe);
    ASSERT_TRUE(verdict) << attribute(m_ws.path("safe.txt"), ("user.zarn.merge-preflight." + safe.conflict).c_str()).value_or("(none)");
    EXPECT_TRUE(verdict->safe);
    // The summary counts one added and one removed line, written with a Unicode minus sign.
    EXPECT_EQ(verdict->diff_summary, "+1 \u22121 lines");
    ASSERT_EQ(resolve("safe.txt", safe, "Merge", safe.incoming), 0);
    EXPECT_EQ(read_file(m_ws.path("safe.txt")), "ONE\ntwo\nTHREE\n");
    EXPECT_FALSE(preflight("safe.txt", safe)) << "a resolved conflict has no preflight";

    // Both sides rewrite line two, so the preflight's safe flag is false with an explanation, and
    // Merge returns EINVAL without touching the content, the version count or the open status.
    auto const overlapping = conflicted("clash.txt", "one\ntwo\n", "one\nmine\n", "one\ntheirs\n");
    verdict = preflight("clash.txt", overlapping);
    ASSERT_TRUE(verdict);
    EXPECT_FALSE(verdict->safe);
    EXPECT_FALSE(verdict->explanation.empty());
    auto const total = model::read_history(m_ws.path("clash.txt"))->total_versions;
    EXPECT_EQ(resolve("clash.txt", overlapping, "Merge", overlapping.incoming), EINVAL);
    EXPECT_EQ(read_file(m_ws.path("clash.txt")), "one\nmine\n");
    auto history = model::read_history(m_ws.path("clash.txt"));
    EXPECT_EQ(history->total_versions, total);
    EXPECT_EQ(history->conflicts.at(0).status, model::ConflictStatus::Open);
}

TEST_F(WorkspaceConflicts, HistoryControlRefusesBadRequestsAndRestores)
{
    auto const file = m_ws.path("doc.txt");
    ASSERT_TRUE(write_file(file, "old"));
    // The first write's head is the version the restore request points back to.
    std::string const old = model::read_history(file)->heads.at(0);
    ASSERT_TRUE(write_file(file, "new"));
    auto const total = model::read_history(file)->total_versions;
    Json const restore = { { "schema_version", 1 }, { "operation", { { "operation", "restore" }, { "version_id", old } } } };
    struct Case {
        char const* what;
        std::string value;
        int err;
    } const cases[] = {
        { "not JSON", "restore please", EINVAL },
        { "schema 2", Json { { "schema_version", 2 }, { "operation", restore["operation"] } }.dump(), EINVAL },
        { "over 1024 bytes", restore.dump() + std::string(1020, ' '), E2BIG },
        { "unknown conflict",
            Json { { "schema_version", 1 },
                { "operation", { { "operation", "resolve_conflict" }, { "conflict_id", old }, { "strategy", "KeepCurrent" }, { "version_id", old } } } }
                .dump(),
            ENOENT },
    };
    for (auto const& c : cases)
        EXPECT_EQ(set_attribute(file, "user.zarn.history-control", c.value), c.err) << c.what;
    // None of the refused requests added a version.
    EXPECT_EQ(model::read_history(file)->total_versions, total);
    ASSERT_EQ(set_attribute(file, "user.zarn.history-control", restore.dump()), 0);
    EXPECT_EQ(read_file(file), "old");
    auto history = model::read_history(file);
    EXPECT_EQ(history->total_versions, total + 1);
    // Restore adds a new version whose provenance names the restored id, instead of rewinding the
    // history.
    EXPECT_EQ(model::format_uuid(history->versions[0].provenance.restored_from), old);
}

TEST(WorkspaceIdentity, VersionsCarryThePersonOfTheIdentityFileAndItsCertificateVerifies)
{
    files_test::TempDir dir;
    auto const identity = (dir.path() / "identity.json").string();
    MountedWorkspace ws(DaemonOptions { .identity = identity });
    ASSERT_TRUE(ws.start());
    ASSERT_TRUE(write_file(ws.path("a.txt"), "a"));
    auto printed = run_to_end({ "identity", "--identity", identity, "--name", "Ana", "--device", "Ana's laptop" });
    ASSERT_EQ(printed.status, 0) << printed.log;
    // The identity command prints log text before a JSON directory, so parsing starts at the first
    // brace.
    Json directory = Json::parse(printed.log.substr(printed.log.find('{')));
    auto const& human = directory["humans"].at(0);
    EXPECT_EQ(human["display_name"], "Ana");
    auto const& c = human["devices"].at(0)["certificate"];
    ASSERT_TRUE(c["expires_at_ns"].is_null());
    auto const bytes = canonical_bytes(c);
    auto const signature = c["signature"].get<std::array<std::uint8_t, 64>>();
    auto const root = human["root_public_key"].get<Key32>();
    EXPECT_EQ(c["user_public_key"].get<Key32>(), root);
    // The certificate's user key is the person's root key, and libsodium returns 0 when the
    // detached signature over the bytes rebuilt by canonical_bytes verifies with it.
    EXPECT_EQ(crypto_sign_verify_detached(signature.data(), bytes.data(), bytes.size(), root.data()), 0);

    auto history = model::read_history(ws.path("a.txt"));
    ASSERT_TRUE(history);
    // Versions the daemon writes carry that root key as the person and the certificate's device
    // key as the device.
    EXPECT_EQ(history->versions[0].actor.person, root);
    EXPECT_EQ(history->versions[0].actor.device, c["device_public_key"].get<Key32>());
}

}
}
