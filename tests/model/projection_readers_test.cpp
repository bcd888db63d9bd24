/*
 * Tests the model readers against extended attributes set with set_attribute on real files and
 * directories. Each table case writes one raw value to a fresh item and checks only whether the
 * matching read_ function returns a value. Other tests check decoded fields, symlink handling,
 * per-conflict attribute names, the choice among share-control roots, and the three record index
 * shapes with their named pages. Cases that need values beyond 4 KiB run in a LargeAttributeDir
 * and are skipped when no such file system is found.
 */
#include "model/projection_readers.hpp"
#include "model/xattr_reader.hpp"
#include "projection_fixtures.hpp"
#include "xattr_support.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace file_explorer::model;
using namespace model_test;

// Each bound is tried at the limit and one byte past it. Availability and metadata accept 2048
// bytes and refuse 2049. A record id must be exactly 16 bytes and a content hash exactly 32. An
// empty thumbnail is refused. The sync value " local\n" is accepted with its whitespace, while
// "Local" is refused, so the match is case sensitive.
TEST(ProjectionReaders, SizeBoundsAreCheckedOnTheRawValue)
{
    files_test::TempDir dir;
    // One row: attribute name, raw bytes to store, the reader reduced to a bool, and whether a
    // value is expected.
    struct Case {
        char const* attribute;
        std::string value;
        std::function<bool(std::filesystem::path const&)> read;
        bool present;
    };
    // Wraps any reader whose result has has_value() into a path predicate, so readers with
    // different result types fit in one table.
    auto has = [](auto reader) { return [reader](std::filesystem::path const& p) { return reader(p).has_value(); }; };
    Case const cases[] = {
        { attr::availability, padded(availability().dump(), 2048), has(read_availability), true },
        { attr::availability, padded(availability().dump(), 2049), has(read_availability), false },
        { attr::metadata, padded(metadata().dump(), 2048), has(read_metadata), true },
        { attr::metadata, padded(metadata().dump(), 2049), has(read_metadata), false },
        { attr::record_id, std::string(16, 'r'), has(read_record_id), true },
        { attr::record_id, std::string(15, 'r'), has(read_record_id), false },
        { attr::record_id, std::string(17, 'r'), has(read_record_id), false },
        { attr::content_hash, std::string(32, 'h'), has(read_content_hash), true },
        { attr::content_hash, std::string(31, 'h'), has(read_content_hash), false },
        { attr::content_hash, std::string(33, 'h'), has(read_content_hash), false },
        { attr::thumb, std::string("\x89PNG"), has(read_thumbnail), true },
        { attr::thumb, std::string(), has(read_thumbnail), false },
        { attr::sync, std::string(" local\n"), has(read_sync_state), true },
        { attr::sync, std::string("Local"), has(read_sync_state), false },
    };
    int n = 0;
    for (auto const& c : cases) {
        // A new file per case keeps one case's attribute from being seen by another.
        auto file = dir.write("f" + std::to_string(n++));
        set_attribute(file, c.attribute, c.value);
        // The message names the attribute and the stored byte count, which tells apart the
        // at-limit and over-limit rows.
        EXPECT_EQ(c.read(file), c.present) << c.attribute << " of " << c.value.size() << " bytes";
    }
    // No attribute at all, and a path that does not exist.
    auto bare = dir.write("bare");
    // A readable file with no attribute and a path that does not exist both give an empty result;
    // neither case may throw.
    EXPECT_FALSE(read_availability(bare));
    EXPECT_FALSE(read_record_id(dir / "missing"));
}

// Limits tested here: share and history 16384 bytes, the single record index 61440, the v2
// manifest 49152. A 65536-byte thumbnail must still be read. Items are directories created under
// the probed base.
TEST(ProjectionReaders, LargeBoundsNeedAFileSystemWithLargeAttributes)
{
    auto base = LargeAttributeDir::probe_base();
    if (!base)
        GTEST_SKIP() << "no file system here stores attribute values beyond 4 KiB";
    LargeAttributeDir dir(*base);
    std::filesystem::path const root = dir.path();
    std::string const big_grant_list = share(32).dump();
    // The unpadded 32-grant document must already fit, otherwise padding could not bring the
    // at-limit row to exactly 16384 bytes.
    ASSERT_LE(big_grant_list.size(), 16384u);
    // Minimal valid index and v2 manifest with zero records, padded only to reach the size under
    // test.
    Json index = { { "schema_version", 1 }, { "truncated", false }, { "records", Json::array() } };
    std::string const revision(64, 'c');
    Json manifest = { { "schema_version", 2 }, { "revision", revision }, { "records", 0 }, { "page_entries", 32 } };
    struct Case {
        char const* attribute;
        std::string value;
        std::function<bool(std::filesystem::path const&)> read;
        bool present;
    };
    auto has = [](auto reader) { return [reader](std::filesystem::path const& p) { return reader(p).has_value(); }; };
    Case const cases[] = {
        { attr::share, padded(big_grant_list, 16384), has(read_share), true },
        { attr::share, padded(big_grant_list, 16385), has(read_share), false },
        { attr::history, padded(history(12).dump(), 16384), has(read_history), true },
        { attr::history, padded(history(12).dump(), 16385), has(read_history), false },
        { attr::record_index, padded(index.dump(), 61440), has(read_record_index), true },
        { attr::record_index, padded(index.dump(), 61441), has(read_record_index), false },
        { attr::record_index_v2, padded(manifest.dump(), 49152), has(read_record_index_v2), true },
        { attr::record_index_v2, padded(manifest.dump(), 49153), has(read_record_index_v2), false },
        { attr::thumb, std::string(65536, 't'), has(read_thumbnail), true },
    };
    int n = 0;
    for (auto const& c : cases) {
        auto item = root / ("f" + std::to_string(n++));
        std::filesystem::create_directory(item);
        set_attribute(item, c.attribute, c.value);
        EXPECT_EQ(c.read(item), c.present) << c.attribute << " of " << c.value.size() << " bytes";
    }
}

TEST(ProjectionReaders, DecodedValuesComeBackWhole)
{
    files_test::TempDir dir;
    auto file = dir.write("f");
    // Byte i is i*17, so the id starts with a NUL byte (0*17) and ends with 255 (15*17). The value
    // must be read whole past the NUL, and the last byte must compare equal to 255 rather than to
    // a negative char.
    std::string id(16, '\0');
    for (int i = 0; i < 16; ++i)
        id[i] = static_cast<char>(i * 17);
    set_attribute(file, attr::record_id, id);
    set_attribute(file, attr::sync, "downloading");
    set_attribute(file, attr::metadata, metadata().dump());
    EXPECT_EQ((*read_record_id(file))[15], 255);
    EXPECT_EQ(read_sync_state(file), SyncState::Downloading);
    EXPECT_EQ(read_metadata(file)->properties.image_width, 640u);
}

TEST(ProjectionReaders, SymbolicLinksAreNotFollowed)
{
    files_test::TempDir dir;
    auto target = dir.write("target");
    set_attribute(target, attr::sync, "local");
    std::filesystem::create_symlink(target, dir / "link");
    // The target itself carries the attribute and reads back, so the empty result through the link
    // comes from not following it.
    EXPECT_TRUE(read_sync_state(target));
    EXPECT_FALSE(read_sync_state(dir / "link"));
    // Listing attribute names on the link path also looks at the link itself, which has none.
    EXPECT_TRUE(AttributeNames::of(dir / "link").empty());
}

TEST(ProjectionReaders, MergePreflightIsReadUnderTheConflictsName)
{
    files_test::TempDir dir;
    auto file = dir.write("f");
    Uuid const conflict = *parse_uuid(record_uuid);
    // The preflight is stored under the prefix followed by the conflict id in text form. Reading
    // with other_uuid looks up a different name and finds nothing.
    set_attribute(file, std::string(attr::merge_preflight_prefix) + record_uuid, preflight().dump());
    EXPECT_TRUE(read_merge_preflight(file, conflict));
    EXPECT_FALSE(read_merge_preflight(file, *parse_uuid(other_uuid)));
}

TEST(ProjectionReaders, ShareControlComesFromTheFirstContainingRoot)
{
    files_test::TempDir dir;
    auto outer = dir.mkdir("ws");
    auto inner = dir.mkdir("ws/inner");
    auto sibling = dir.mkdir("ws2");
    auto item = dir.write("ws/inner/doc.txt");
    set_attribute(outer, attr::share_control, "/run/outer.sock");
    set_attribute(inner, attr::share_control, "/run/inner.sock");
    set_attribute(sibling, attr::share_control, "/run/sibling.sock");

    // Roots are tried in the order given, and the first one that contains the item decides. Here
    // sibling does not contain it and inner does, so inner wins; in the next line outer comes
    // first and wins.
    EXPECT_EQ(read_share_control(item, { sibling, inner, outer }), std::filesystem::path("/run/inner.sock"));
    EXPECT_EQ(read_share_control(item, { outer, inner }), std::filesystem::path("/run/outer.sock"));
    // A root counts as containing itself.
    EXPECT_EQ(read_share_control(inner, { inner }), std::filesystem::path("/run/inner.sock"));
    EXPECT_FALSE(read_share_control(item, { sibling }));
    EXPECT_FALSE(read_share_control(item, {}));

    // The first containing root decides even when its value is unusable.
    set_attribute(inner, attr::share_control, "relative.sock");
    // Once inner's value becomes relative, the result is empty; outer is not consulted as a
    // fallback.
    EXPECT_FALSE(read_share_control(item, { inner, outer }));
}

TEST(ProjectionReaders, RecordIndexShapesAreReadFromTheRoot)
{
    files_test::TempDir dir;
    auto root = dir.path();
    std::string const revision(64, 'b');
    Json records = { { { "record_id", record_uuid }, { "path", "/docs/a.txt" }, { "is_dir", false } } };
    // The single index stores "/docs/a.txt" relative to the root, so its location becomes
    // root/docs/a.txt.
    set_attribute(root, attr::record_index, Json { { "schema_version", 1 }, { "truncated", true }, { "records", records } }.dump());
    set_attribute(root, attr::record_index_v2,
        Json { { "schema_version", 2 }, { "revision", revision }, { "records", 1 }, { "page_entries", 32 } }.dump());
    // A v2 page is named manifest attribute + "." + revision + "." + offset. Only offset 0 is
    // written, so the read at offset 32 finds nothing.
    set_attribute(root, std::string(attr::record_index_v2) + "." + revision + ".0",
        Json { { "schema_version", 2 }, { "revision", revision }, { "offset", 0 }, { "records", records } }.dump());
    set_attribute(root, attr::record_index_v3,
        Json { { "schema_version", 3 }, { "revision", revision }, { "initial_cursor", other_uuid }, { "page_entries", 32 } }.dump());
    // A v3 page is named by cursor instead of offset, and the manifest's initial_cursor points at
    // it.
    set_attribute(root, std::string(attr::record_index_v3) + "." + revision + "." + other_uuid,
        Json { { "schema_version", 3 }, { "revision", revision }, { "records", records } }.dump());

    auto index = read_record_index(root);
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->truncated);
    EXPECT_EQ(index->records.at(0).location, root / "docs" / "a.txt");

    auto v2 = read_record_index_v2(root);
    ASSERT_TRUE(v2);
    EXPECT_TRUE(read_record_index_page_v2(root, *v2, 0));
    EXPECT_FALSE(read_record_index_page_v2(root, *v2, 32));

    auto v3 = read_record_index_v3(root);
    ASSERT_TRUE(v3);
    EXPECT_TRUE(read_record_index_page_v3(root, *v3, v3->initial_cursor));
    EXPECT_FALSE(read_record_index_page_v3(root, *v3, "other"));
    // A cursor with a NUL and extra bytes after a valid id must not match the page stored under
    // the valid id, so the cursor is not cut at the NUL.
    EXPECT_FALSE(read_record_index_page_v3(root, *v3, std::string(other_uuid) + std::string(1, '\0') + "x"));
}
