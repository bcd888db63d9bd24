// The projections the daemon answers, read back through Files' own readers.
#include "mounted_workspace.hpp"

#include "model/projection_readers.hpp"
#include "model/record_index_projection.hpp"
#include "model/uuid.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <set>

namespace workspace_test {
namespace {

namespace fs = std::filesystem;
namespace model = file_explorer::model;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// SHA-256 of the bytes through libsodium, to compare with the content-hash projection.
model::Digest32 sha256_of(std::string_view bytes)
{
    model::Digest32 d {};
    crypto_hash_sha256(d.data(), reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    return d;
}

// A 3 × 2 PNG header is all the media properties need.
std::string png_3x2()
{
    // An 8-byte signature and an IHDR chunk giving width 3 and height 2 big-endian, bit depth 8
    // and colour type 2, followed by zero padding.
    std::string png = "\x89PNG\r\n\x1a\n";
    png += std::string("\0\0\0\x0d", 4) + "IHDR" + std::string("\0\0\0\x03\0\0\0\x02\x08\x02\0\0\0", 13);
    return png + std::string(64, '\0');
}

TEST(WorkspaceProjections, FilesCarryEveryProjectionTheirStateHas)
{
    MountedWorkspace ws;
    ASSERT_TRUE(ws.start());
    auto const file = ws.path("report.txt");
    ASSERT_TRUE(write_file(file, "one"));
    // Rewriting the same file makes a later version, whose hash must be the one projected.
    ASSERT_TRUE(write_file(file, "two!"));
    fs::create_directories(ws.path("folder"));
    // Once the daemon reports idle, every projection for the writes is expected in place.
    ASSERT_EQ(ws.control("wait-idle"), "idle");

    EXPECT_EQ(model::read_sync_state(file), model::SyncState::Local);
    EXPECT_EQ(model::read_content_hash(file), sha256_of("two!"));
    auto id = model::read_record_id(file);
    ASSERT_TRUE(id);
    auto availability = model::read_availability(file);
    ASSERT_TRUE(availability) << attribute(file, "user.zarn.availability").value_or("(none)");
    EXPECT_EQ(availability->record_id, model::format_uuid(*id));
    // The 4 matches the byte length of "two!".
    EXPECT_EQ(availability->residency, model::Residency(model::ResidencyResident { 4 }));
    EXPECT_EQ(availability->transfer.phase, model::TransferPhase::Idle);
    EXPECT_EQ(availability->policy, model::StoragePolicy::Automatic);
    EXPECT_EQ(availability->replicas, model::ReplicaEvidence(model::ReplicasKnown { 1, 1 }));
    auto history = model::read_history(file);
    ASSERT_TRUE(history) << attribute(file, "user.zarn.history").value_or("(none)");
    // Open with O_TRUNC records the emptied file too: create, empty, "one", empty, "two!" at most.
    ASSERT_GE(history->total_versions, 2u);
    // History lists at most 12 versions, and all of them when there are fewer.
    ASSERT_EQ(history->versions.size(), std::min<std::size_t>(history->total_versions, 12));
    EXPECT_EQ(history->versions.front().content_hash, sha256_of("two!"));
    EXPECT_THAT(history->heads, ElementsAre(history->versions.front().id));
    EXPECT_EQ(availability->current_version, history->versions.front().id);
    // The versions form a chain: the newest has the second listed version as its only parent.
    EXPECT_THAT(history->versions.front().parents, ElementsAre(history->versions[1].id));
    EXPECT_FALSE(model::read_metadata(file)) << "a text file has no media properties";

    // A plain text file carries exactly these five attributes; no media, share or thumbnail
    // attribute is listed for it.
    EXPECT_THAT(attribute_names(file), UnorderedElementsAre("user.zarn.sync", "user.zarn.content-hash",
                                           "user.zarn.record-id", "user.zarn.availability", "user.zarn.history"));
    // A folder projects only its record id and availability.
    EXPECT_THAT(attribute_names(ws.path("folder")), UnorderedElementsAre("user.zarn.record-id", "user.zarn.availability"));
    EXPECT_TRUE(model::read_availability(ws.path("folder")));

    ASSERT_TRUE(write_file(ws.path("picture.png"), png_3x2()));
    auto metadata = model::read_metadata(ws.path("picture.png"));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->properties.image_width, 3u);
    EXPECT_EQ(metadata->properties.image_height, 2u);
}

TEST(WorkspaceProjections, ProjectionsAreReadOnly)
{
    MountedWorkspace ws;
    ASSERT_TRUE(ws.start());
    ASSERT_TRUE(write_file(ws.path("f"), "x"));
    for (char const* name : { "user.zarn.sync", "user.zarn.content-hash", "user.zarn.record-id", "user.zarn.availability",
             "user.zarn.history", "user.zarn.metadata", "user.zarn.share", "user.zarn.thumb" }) {
        // Every projection refuses a write with EPERM, whatever the value.
        EXPECT_EQ(set_attribute(ws.path("f"), name, "local"), EPERM) << name;
    }
    // The record index on the mount root is refused the same way.
    EXPECT_EQ(set_attribute(ws.mount(), "user.zarn.record-index.v3", "{}"), EPERM);
    // The refused writes left the sync state as it was.
    EXPECT_EQ(model::read_sync_state(ws.path("f")), model::SyncState::Local);
}

TEST(WorkspaceProjections, HistoryListsTheNewestTwelveOfMany)
{
    MountedWorkspace ws;
    ASSERT_TRUE(ws.start());
    auto const file = ws.path("often.txt");
    // 15 writes, more than the 12 that are listed.
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(write_file(file, "edit " + std::to_string(i)));
    auto history = model::read_history(file);
    ASSERT_TRUE(history);
    EXPECT_EQ(history->versions.size(), 12u);
    EXPECT_TRUE(history->versions_truncated);
    // At least 15 rather than exactly 15, since opening with O_TRUNC can record emptied versions
    // too.
    EXPECT_GE(history->total_versions, 15u);
    // Versions are listed newest first.
    EXPECT_EQ(history->versions.front().content_hash, sha256_of("edit 14"));
}

// Walks an index the way Files' walker does and answers every record's path.
std::set<std::string> walk_index(fs::path const& root, std::string const& format)
{
    // Collects the paths of every record reached, in a set so order and repeats do not matter.
    std::set<std::string> paths;
    // The single format is one index read whole, and no v3 manifest may exist beside it.
    if (format == "single") {
        auto index = model::read_record_index(root);
        EXPECT_TRUE(index);
        // An unreadable index yields an empty list instead of dereferencing nothing.
        for (auto const& r : index ? index->records : std::vector<model::RecordIndexEntry> {})
            paths.insert(r.path);
        EXPECT_FALSE(model::read_record_index_v3(root));
        return paths;
    }
    if (format == "v2") {
        auto manifest = model::read_record_index_v2(root);
        EXPECT_TRUE(manifest);
        if (!manifest)
            return paths;
        // v2 pages are chained by byte offset, starting at 0. A page with no next offset ends the
        // walk, and a page that cannot be read stops it so the loop cannot run on.
        std::optional<std::uint64_t> offset = 0;
        while (offset) {
            auto page = model::read_record_index_page_v2(root, *manifest, *offset);
            EXPECT_TRUE(page) << "v2 page at " << *offset;
            if (!page)
                break;
            for (auto const& r : page->records)
                paths.insert(r.path);
            offset = page->next_offset;
        }
        return paths;
    }
    auto manifest = model::read_record_index_v3(root);
    EXPECT_TRUE(manifest);
    if (!manifest)
        return paths;
    // v3 pages are chained by cursor, starting from the manifest's. Each page may hold at most
    // page_entries records, and record ids must rise across page boundaries, not only within a
    // page.
    std::optional<std::string> cursor = manifest->initial_cursor;
    std::optional<model::Uuid> last;
    while (cursor) {
        auto page = model::read_record_index_page_v3(root, *manifest, *cursor);
        EXPECT_TRUE(page) << "v3 page at " << *cursor;
        if (!page)
            break;
        EXPECT_LE(page->records.size(), manifest->page_entries);
        for (auto const& r : page->records) {
            EXPECT_TRUE(!last || *last < r.record_id) << "record ids ascend across pages";
            last = r.record_id;
            paths.insert(r.path);
        }
        cursor = page->next_cursor;
    }
    return paths;
}

TEST(WorkspaceProjections, RootPublishesTheRecordIndexInEachFormat)
{
    // Each format gets its own daemon, since the format is passed when the daemon starts.
    for (std::string format : { "v3", "v2", "single" }) {
        SCOPED_TRACE(format);
        MountedWorkspace ws({ .record_index = format });
        ASSERT_TRUE(ws.start());
        std::set<std::string> expected;
        fs::create_directories(ws.path("docs"));
        expected.insert("/docs");
        // 70 files in one folder plus the folder itself give 71 expected paths, each written with
        // a leading slash and relative to the mount.
        for (int i = 0; i < 70; ++i) {
            ASSERT_TRUE(write_file(ws.path("docs/item-" + std::to_string(i)), "x"));
            expected.insert("/docs/item-" + std::to_string(i));
        }
        // The link is created but left out of `expected`, so a record for it would fail the
        // comparison.
        ASSERT_EQ(::symlink("docs", ws.path("link").c_str()), 0); // links are not records
        EXPECT_EQ(walk_index(ws.mount(), format), expected);
    }
}

}
}
