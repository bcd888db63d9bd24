/*
 * Checks that the thumbnail disk cache prunes entries by last use. Each cache file's modification
 * time serves as its last-use time, and a load refreshes it. A stale dot-prefixed temporary file
 * is removed, while a fresh one stays.
 */
#include "platform/services/thumbnails/thumbnail_disk_cache.hpp"

#include "tests/services_thumbnails/thumbnail_fixtures.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using platform::services::ThumbnailDiskCache;
using platform::services::ThumbnailKey;
namespace fx = thumbnail_fixtures;
namespace fs = std::filesystem;

TEST(ThumbnailDiskCache, PruneDropsTheLeastRecentlyUsed)
{
    files_test::TempDir dir;
    auto cache = ThumbnailDiskCache::open(dir / "cache");
    ASSERT_TRUE(cache) << cache.error();
    auto const png = fx::png_bytes(16, 16);
    // One clock reading is used for every timestamp, so the entries' ages are exact whole hours
    // apart.
    auto const now = fs::file_time_type::clock::now();
    std::vector<ThumbnailKey> keys;
    for (int i = 0; i < 10; ++i) {
        keys.push_back(ThumbnailKey::of_path_meta("/p", i, 0, 256));
        auto const file = fx::write_bytes(cache->file_for(keys.back()), png);
        // Key i was last used 10 - i hours ago.
        fs::last_write_time(file, now - std::chrono::hours(10 - i));
    }
    auto const old_temp = fx::write_bytes(dir / "cache" / ".abandoned.XXXXXX", png);
    fs::last_write_time(old_temp, now - std::chrono::hours(2));
    auto const fresh_temp = fx::write_bytes(dir / "cache" / ".writing.XXXXXX", png);

    EXPECT_EQ(cache->prune(20, 10), 1u) << "below the bound only the abandoned temporary file goes";
    EXPECT_FALSE(fs::exists(old_temp));
    EXPECT_TRUE(fs::exists(fresh_temp));

    // Using the oldest makes it the newest.
    ASSERT_TRUE(cache->load(keys[0], 256));
    // There are ten entries before this call: seven go and three stay. The three are key 0, just
    // refreshed by the load, and keys 9 and 8, last used one and two hours ago.
    EXPECT_EQ(cache->prune(5, 3), 7u);
    std::vector<bool> kept;
    for (auto const& key : keys)
        kept.push_back(fs::exists(cache->file_for(key)));
    EXPECT_EQ(kept, (std::vector<bool> { true, false, false, false, false, false, false, false, true, true }));
}

}
