// Control requests written as attributes: pins, evictions, retries, and content fetched on open.
#include "mounted_workspace.hpp"

#include "model/projection_readers.hpp"

#include <gtest/gtest.h>

namespace workspace_test {
namespace {

namespace fs = std::filesystem;
namespace model = file_explorer::model;

// pin takes a storage policy word; control takes an availability request.
constexpr char const* pin = "user.zarn.pin";
constexpr char const* control = "user.zarn.availability-control";

using WorkspaceControl = OneWorkspace;

TEST_F(WorkspaceControl, PinsAreInheritedByEverythingBelowAFolder)
{
    fs::create_directories(m_ws.path("trip/photos"));
    ASSERT_TRUE(write_file(m_ws.path("trip/photos/a.jpg"), "a"));
    ASSERT_TRUE(write_file(m_ws.path("other.txt"), "o"));
    // Only the folder is pinned; the rows expect the policy to be set directly on trip and
    // inherited below it, while a sibling file stays Automatic.
    ASSERT_EQ(set_attribute(m_ws.path("trip"), pin, "pinned"), 0);
    struct Case {
        char const* path;
        model::StoragePolicy policy;
        bool inherited;
    } const pinned[] = {
        { "trip", model::StoragePolicy::Pinned, false },
        { "trip/photos", model::StoragePolicy::Pinned, true },
        { "trip/photos/a.jpg", model::StoragePolicy::Pinned, true },
        { "other.txt", model::StoragePolicy::Automatic, false },
    };
    for (auto const& c : pinned) {
        auto a = model::read_availability(m_ws.path(c.path));
        ASSERT_TRUE(a) << c.path;
        EXPECT_EQ(a->policy, c.policy) << c.path;
        EXPECT_EQ(a->policy_inherited, c.inherited) << c.path;
    }
    // An item pinned by its folder is not evicted; unpinning the folder frees it.
    EXPECT_EQ(m_ws.control("wait-idle"), "idle");
    // Evicting an item pinned through its folder returns EPERM; once the folder is automatic the
    // item inherits Automatic and the same evict returns 0.
    EXPECT_EQ(set_attribute(m_ws.path("trip/photos/a.jpg"), control, "evict"), EPERM);
    ASSERT_EQ(set_attribute(m_ws.path("trip"), pin, "automatic"), 0);
    auto a = model::read_availability(m_ws.path("trip/photos/a.jpg"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->policy, model::StoragePolicy::Automatic);
    EXPECT_EQ(set_attribute(m_ws.path("trip/photos/a.jpg"), control, "evict"), 0);
}

TEST_F(WorkspaceControl, RefusesValuesThatAreNotRequests)
{
    ASSERT_TRUE(write_file(m_ws.path("f"), "x"));
    struct Case {
        char const* name;
        std::string value;
        int expected;
    } const cases[] = {
        { pin, "Pinned", EINVAL },
        { pin, "pinned\n", EINVAL },
        { pin, "", EINVAL },
        { control, "evict-all", EINVAL },
        { control, "retry ", EINVAL },
        { control, std::string(1025, 'e'), E2BIG },
        { pin, std::string(4096, 'p'), E2BIG },
        { "user.zarn.unknown", "x", EPERM },
    };
    // Values must match exactly: wrong case, a trailing newline or space, empty text and unknown
    // requests give EINVAL; 1025 bytes for control and 4096 for pin give E2BIG; an unknown name
    // under user.zarn gives EPERM.
    for (auto const& c : cases)
        EXPECT_EQ(set_attribute(m_ws.path("f"), c.name, c.value), c.expected) << c.name << " = " << c.value.substr(0, 20);
}

TEST_F(WorkspaceControl, EvictedFilesAreFetchedExactlyOnOpen)
{
    // 5 << 20 is 5,242,880 bytes of generated content.
    std::string const content = pattern(5 << 20, 17);
    auto const file = evicted("big.bin", content);
    // An evicted file is Projected and not resident, yet reports its full size; one full read
    // returns the exact bytes and leaves it Local and resident with that byte count.
    EXPECT_EQ(model::read_sync_state(file), model::SyncState::Projected);
    auto a = model::read_availability(file);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->residency, model::Residency(model::ResidencyNotResident {}));
    EXPECT_EQ(fs::file_size(file), content.size()) << "an evicted file keeps its size";
    EXPECT_EQ(read_file(file), content);
    EXPECT_EQ(model::read_sync_state(file), model::SyncState::Local);
    a = model::read_availability(file);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->residency, model::Residency(model::ResidencyResident { content.size() }));
}

TEST_F(WorkspaceControl, EvictNeedsADurableReplica)
{
    ASSERT_TRUE(write_file(m_ws.path("f"), "precious"));
    EXPECT_EQ(m_ws.control("wait-idle"), "idle");
    EXPECT_EQ(m_ws.control("replica-unreachable"), "replica unreachable");
    // With the replica unreachable, evicting returns EBUSY both for a file uploaded earlier and
    // for one not yet uploaded, and the file stays Local.
    EXPECT_EQ(set_attribute(m_ws.path("f"), control, "evict"), EBUSY);
    ASSERT_TRUE(write_file(m_ws.path("new"), "not uploaded yet"));
    EXPECT_EQ(set_attribute(m_ws.path("new"), control, "evict"), EBUSY);
    auto a = model::read_availability(m_ws.path("new"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->replicas, model::ReplicaEvidence(model::ReplicasKnown { 0, 0 }));
    EXPECT_EQ(model::read_sync_state(m_ws.path("f")), model::SyncState::Local);
    // Once the replica is back the pending upload goes out and evicting works.
    EXPECT_EQ(m_ws.control("replica-reachable"), "replica reachable");
    EXPECT_EQ(m_ws.control("wait-idle"), "idle");
    // Once the replica is reachable and the daemon is idle, evict returns 0, and a later read
    // brings the content back.
    EXPECT_EQ(set_attribute(m_ws.path("new"), control, "evict"), 0);
    EXPECT_EQ(read_file(m_ws.path("new")), "not uploaded yet");
}

TEST_F(WorkspaceControl, AnEvictedFileIsReplacedWithoutFetchingItsOldContent)
{
    auto const file = evicted("draft.txt", "an old text, longer than the new one");
    ASSERT_EQ(m_ws.control("replica-unreachable"), "replica unreachable");
    // Overwriting while the replica is unreachable records no error, because the old content is
    // never fetched; residency becomes the 3 bytes of "new".
    ASSERT_TRUE(write_file(file, "new"));
    EXPECT_EQ(read_file(file), "new");
    auto a = model::read_availability(file);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->residency, model::Residency(model::ResidencyResident { 3 }));
    EXPECT_FALSE(a->transfer.last_error);
}

TEST(WorkspaceControlWithoutReplica, EvictIsBusyAndTheDestructiveEvictDropsTheContent)
{
    // Without a replica, the replica evidence is unknown and plain evict is EBUSY;
    // evict-destructive drops the only copy, leaving a Projected file whose reads fail with EIO.
    MountedWorkspace ws({ .replica = false });
    ASSERT_TRUE(ws.start());
    ASSERT_TRUE(write_file(ws.path("only-here"), "only copy"));
    EXPECT_EQ(set_attribute(ws.path("only-here"), control, "evict"), EBUSY);
    auto a = model::read_availability(ws.path("only-here"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->replicas, model::ReplicaEvidence(model::ReplicasUnknown {}));
    EXPECT_EQ(set_attribute(ws.path("only-here"), control, "evict-destructive"), 0);
    EXPECT_EQ(model::read_sync_state(ws.path("only-here")), model::SyncState::Projected);
    EXPECT_FALSE(read_file(ws.path("only-here")));
    EXPECT_EQ(errno, EIO) << "content that is gone is an error, never wrong bytes";
}

TEST_F(WorkspaceControl, FailedFetchRecordsTheErrorAndRetryRecovers)
{
    auto const file = evicted("doc.txt", "the content");
    // The failed read gives EIO and records an error text and a time in milliseconds, and the
    // transfer phase returns to Idle.
    ASSERT_EQ(m_ws.control("fail-next-fetch"), "the next fetch fails");
    EXPECT_FALSE(read_file(file));
    EXPECT_EQ(errno, EIO);
    auto a = model::read_availability(file);
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->transfer.last_error);
    EXPECT_NE(a->transfer.last_error->find("failed"), std::string::npos);
    EXPECT_GT(a->transfer.last_error_at_ms.value_or(0), 1'700'000'000'000u);
    EXPECT_EQ(a->transfer.phase, model::TransferPhase::Idle);

    // An unreachable replica fails the same way; retry fetches in the background once it is back.
    ASSERT_EQ(m_ws.control("replica-unreachable"), "replica unreachable");
    EXPECT_FALSE(read_file(file));
    a = model::read_availability(file);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->transfer.last_error, "the replica is unreachable");
    ASSERT_EQ(m_ws.control("replica-reachable"), "replica reachable");
    // retry starts a background fetch; after idle the file is resident with 11 bytes, the length
    // of "the content", and the error is cleared.
    EXPECT_EQ(set_attribute(file, control, "retry"), 0);
    EXPECT_EQ(m_ws.control("wait-idle"), "idle");
    a = model::read_availability(file);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->residency, model::Residency(model::ResidencyResident { 11 }));
    EXPECT_FALSE(a->transfer.last_error);
    EXPECT_EQ(read_file(file), "the content");
}

TEST_F(WorkspaceControl, PinningFetchesAndAnEditFromAnotherDeviceArrivesOnOpen)
{
    auto const file = evicted("shared.txt", "mine");
    // Pinning an evicted file fetches it, so after idle it is Local.
    ASSERT_EQ(set_attribute(file, pin, "pinned"), 0);
    EXPECT_EQ(m_ws.control("wait-idle"), "idle");
    EXPECT_EQ(model::read_sync_state(file), model::SyncState::Local) << "a pinned file is fetched";
    auto const theirs = m_ws.scratch("theirs.txt");
    {
        std::FILE* f = std::fopen(theirs.c_str(), "wb");
        std::fputs("their longer edit", f);
        std::fclose(f);
    }
    auto answer = m_ws.control("remote-edit /shared.txt " + theirs.string());
    // The remote edit answers "version" and an id; the file then holds the 17 bytes of their text,
    // and the newest version comes from another device with the previous version as its parent.
    ASSERT_EQ(answer.rfind("version ", 0), 0u) << answer;
    EXPECT_EQ(fs::file_size(file), 17u);
    EXPECT_EQ(read_file(file), "their longer edit");
    auto history = model::read_history(file);
    ASSERT_TRUE(history);
    EXPECT_NE(history->versions[0].actor.device, history->versions[1].actor.device);
    EXPECT_EQ(history->versions[0].parents.at(0), history->versions[1].id);
}

}
}
