// The record index walk: discovery, page checks, restarts, record conversion and the rotating
// change detection, on attributes written to folders in tmpfs.
#include "model/projection_readers.hpp"
#include "model/record_index_walker.hpp"
#include "model/uuid.hpp"
#include "xattr_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

namespace file_explorer::model {
namespace {

using Json = nlohmann::json;
using model_test::set_attribute;
namespace fs = std::filesystem;

// Ids with a fixed prefix and n in 12 zero-padded digits, so textual order follows n; uuid(5) ends
// in 000000000005.
std::string uuid(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

// One index entry in the JSON shape every index version uses: record id, path relative to the
// root, and directory flag.
Json record(int n, std::string path, bool dir = false) { return { { "record_id", uuid(n) }, { "path", path }, { "is_dir", dir } }; }

// Runs the reference script for the root, taking FILES_SOURCE_DIR as the source directory (or "."
// when unset), and strips trailing newlines from its output. If popen fails, the result is the
// empty string, which will not match a 64-character generation.
std::string python_generation(fs::path const& root)
{
    char const* source = std::getenv("FILES_SOURCE_DIR");
    std::string command = std::string("python3 '") + (source ? source : ".") + "/tests/model/root_generation.py' '" + root.string() + "'";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[128];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

class Walker : public ::testing::Test {
protected:
    // Every test here needs large attributes, so the fixture skips the whole test when none is
    // available. dir keeps the directory alive until the test ends.
    void SetUp() override
    {
        auto base = model_test::LargeAttributeDir::probe_base();
        if (!base)
            GTEST_SKIP() << "no file system here stores 60 KiB attributes";
        dir.emplace(*base);
    }
    fs::path root(std::string const& name)
    {
        auto r = dir->path() / name;
        fs::create_directories(r);
        return r;
    }
    static void v2(fs::path const& r, std::string const& revision, std::uint64_t total, std::vector<std::pair<std::uint64_t, Json>> pages)
    {
        // The manifest always declares 32 entries per page, and each page is stored under its
        // revision and decimal offset.
        set_attribute(r, attr::record_index_v2,
            Json { { "schema_version", 2 }, { "revision", revision }, { "records", total }, { "page_entries", 32 } }.dump());
        for (auto const& [offset, page] : pages)
            set_attribute(r, std::string(attr::record_index_v2) + "." + revision + "." + std::to_string(offset), page.dump());
    }
    static Json page_v2(std::string const& revision, std::uint64_t offset, Json records, std::optional<std::uint64_t> next)
    {
        Json p = { { "schema_version", 2 }, { "revision", revision }, { "offset", offset }, { "records", records } };
        // next_offset is written only when given, so a page without it ends its root's v2 walk.
        if (next)
            p["next_offset"] = *next;
        return p;
    }
    // Every batch until the walk is done, at most 100.
    static std::vector<IndexBatch> walk(RecordIndexWalker& w)
    {
        std::vector<IndexBatch> batches;
        // The cap of 100 batches stops a walk that never reports it is done from looping forever.
        while (w.has_work() && batches.size() < 100)
            batches.push_back(w.next_batch());
        return batches;
    }
    static std::vector<std::string> names(std::vector<IndexBatch> const& batches)
    {
        std::vector<std::string> out;
        for (auto const& b : batches)
            for (auto const& r : b.records)
                out.push_back(r.name);
        return out;
    }
    std::optional<model_test::LargeAttributeDir> dir;
};

TEST_F(Walker, RootGenerationMatchesItsByteSequence)
{
    auto plain = root("plain");
    auto indexed = root("indexed");
    // The root generation is compared with the script for a root without attributes, one holding
    // non-JSON index values, a v3 value with a NUL, and a path that does not exist.
    set_attribute(indexed, attr::record_index_v2, "{\"x\":1}");
    set_attribute(indexed, attr::record_index, "single");
    auto v3 = root("v3");
    // The length 12 is given explicitly so the NUL and the bytes after it are stored.
    set_attribute(v3, attr::record_index_v3, std::string("opaque\0bytes", 12));
    for (auto const& r : { plain, indexed, v3 })
        EXPECT_EQ(root_generation(r), python_generation(r)) << r;
    EXPECT_EQ(root_generation(dir->path() / "absent"), python_generation(dir->path() / "absent"));
    EXPECT_EQ(root_generation(plain).size(), 64u);
}

TEST_F(Walker, DiscoveryPrefersV3AndAnInvalidV2HidesTheSingleIndex)
{
    auto both = root("both");
    std::string const rev(64, 'a');
    // The root "both" holds a valid v2 and a valid v3 index. Only the v3 record appears, so v3 is
    // preferred.
    v2(both, rev, 1, { { 0, page_v2(rev, 0, { record(1, "/from-v2.txt") }, std::nullopt) } });
    set_attribute(both, attr::record_index_v3,
        Json { { "schema_version", 3 }, { "revision", rev }, { "initial_cursor", uuid(900) }, { "page_entries", 32 } }.dump());
    set_attribute(both, std::string(attr::record_index_v3) + "." + rev + "." + uuid(900),
        Json { { "schema_version", 3 }, { "revision", rev }, { "records", { record(2, "/from-v3.txt") } } }.dump());
    auto hidden = root("hidden");
    // The invalid v2 manifest keeps hidden's valid single index from being read, and hidden is
    // left out of indexed_roots.
    set_attribute(hidden, attr::record_index_v2, "not json");
    set_attribute(hidden, attr::record_index, Json { { "schema_version", 1 }, { "truncated", false }, { "records", { record(3, "/single.txt") } } }.dump());
    auto single = root("single");
    set_attribute(single, attr::record_index, Json { { "schema_version", 1 }, { "truncated", true }, { "records", { record(4, "/s/one.txt") } } }.dump());

    RecordIndexWalker w({ both, hidden, single });
    auto batches = walk(w);
    EXPECT_EQ(w.indexed_roots(), (std::vector<fs::path> { both, single }));
    EXPECT_EQ(names(batches), (std::vector<std::string> { "from-v3.txt", "one.txt" }));
    EXPECT_TRUE(batches.back().done);
    EXPECT_TRUE(batches.back().incomplete); // the single index says it is truncated
    // The single index path "/s/one.txt" is joined under its root, and the record id decodes back
    // to uuid(4).
    EXPECT_EQ(batches.back().records[0].path, single / "s/one.txt");
    EXPECT_EQ(format_uuid(batches.back().records[0].record_id), uuid(4));
}

TEST_F(Walker, V2PagesThatDoNotFollowOnEndTheirRoot)
{
    std::string const rev(64, 'b');
    Json first = { record(1, "/a") };
    struct Case {
        char const* what;
        Json second_page; // written at offset 32
        std::vector<std::string> expected;
    } cases[] = {
        { "follows on", page_v2(rev, 32, { record(5, "/b") }, std::nullopt), { "a", "b" } },
        { "offset field differs", page_v2(rev, 31, { record(5, "/b") }, std::nullopt), { "a" } },
        { "first id not greater", page_v2(rev, 32, { record(1, "/b") }, std::nullopt), { "a" } },
        { "ids descending", page_v2(rev, 32, { record(6, "/b"), record(5, "/c") }, std::nullopt), { "a" } },
    };
    for (auto const& c : cases) {
        auto r = root(std::string("v2-") + c.what);
        // The first page ends with uuid(1) and points on to 32. The second page is taken only if
        // its offset field is 32, its first id is greater than uuid(1) and its ids ascend;
        // otherwise the root ends after "a".
        v2(r, rev, 40, { { 0, page_v2(rev, 0, first, 32) }, { 32, c.second_page } });
        RecordIndexWalker w({ r });
        EXPECT_EQ(names(walk(w)), c.expected) << c.what;
    }
    // A page whose continuation does not hold is not taken at all.
    for (auto [next, expected] : { std::pair { 33, 0u }, std::pair { 64, 2u } }) {
        auto r = root("next-" + std::to_string(next));
        v2(r, rev, 70, { { 0, page_v2(rev, 0, first, next) }, { std::uint64_t(next), page_v2(rev, next, { record(7, "/z") }, std::nullopt) } });
        RecordIndexWalker w({ r });
        EXPECT_EQ(names(walk(w)).size(), expected) << next;
    }
}

TEST_F(Walker, ANewRevisionMidWalkRestartsFromTheFirstRoot)
{
    std::string const rev(64, 'c'), rev2(64, 'd');
    auto other = root("first");
    set_attribute(other, attr::record_index, Json { { "schema_version", 1 }, { "truncated", false }, { "records", { record(1, "/x") } } }.dump());
    auto r = root("second");
    v2(r, rev, 40, { { 0, page_v2(rev, 0, { record(2, "/p1") }, 32) }, { 32, page_v2(rev, 32, { record(3, "/p2") }, std::nullopt) } });
    RecordIndexWalker w({ other, r });
    // One batch per step: the first root's single index gives "x", then the first v2 page of the
    // second root gives "p1".
    EXPECT_EQ(names({ w.next_batch() }), (std::vector<std::string> { "x" }));
    EXPECT_EQ(names({ w.next_batch() }), (std::vector<std::string> { "p1" }));
    // Rewriting the manifest with rev2 changes the revision under the walker between pages.
    v2(r, rev2, 1, { { 0, page_v2(rev2, 0, { record(4, "/new") }, std::nullopt) } });
    auto restarted = w.next_batch();
    EXPECT_TRUE(restarted.restart);
    // The restarted batch starts again at the first root, so "x" is delivered again, and the rest
    // of the walk yields only the new revision's record.
    EXPECT_EQ(names({ restarted }), (std::vector<std::string> { "x" }));
    EXPECT_EQ(names(walk(w)), (std::vector<std::string> { "new" }));
}

TEST_F(Walker, RecordsThatLeaveTheRootAreDroppedAndMarkTheBatch)
{
    auto r = root("paths");
    std::string const rev(64, 'e');
    // "/ok/./a.txt" and "/ok//b.txt" are kept with their dot and double slash removed, and "/" as
    // a directory maps to the root itself with name "/". "/../escape", "relative", "/./lead" and
    // "//double" are dropped, which marks the batch incomplete.
    Json records = { record(1, "/ok/./a.txt"), record(2, "/ok//b.txt"), record(3, "/../escape"), record(4, "relative"),
        record(5, "/./lead"), record(6, "//double"), record(7, "/", true) };
    v2(r, rev, 7, { { 0, page_v2(rev, 0, records, std::nullopt) } });
    RecordIndexWalker w({ r });
    auto batch = w.next_batch();
    EXPECT_TRUE(batch.incomplete);
    ASSERT_EQ(batch.records.size(), 3u);
    EXPECT_EQ(batch.records[0].path, r / "ok/a.txt");
    EXPECT_EQ(batch.records[0].name, "a.txt");
    EXPECT_EQ(batch.records[1].path, r / "ok/b.txt");
    EXPECT_EQ(batch.records[2].path, r);
    EXPECT_EQ(batch.records[2].name, "/");
    EXPECT_TRUE(batch.records[2].is_dir);
}

TEST_F(Walker, ChangeDetectionDigestsEightRootsPerPassRotating)
{
    std::vector<fs::path> roots;
    for (int i = 0; i < 10; ++i)
        roots.push_back(root("r" + std::to_string(i)));
    RecordIndexWalker w(roots);
    // Each pass digests 8 of the 10 roots and the next pass continues where it stopped. Pass three
    // covers 6, 7, 8, 9, 0, 1, 2, 3, so it sees the change to root 9.
    EXPECT_FALSE(w.poll_changes()); // 0–7 seen first
    EXPECT_FALSE(w.poll_changes()); // 8, 9, then 0–5
    set_attribute(roots[9], attr::record_index, "changed");
    // 9 is next digested two passes on (6, 7, 8, 9 …).
    EXPECT_TRUE(w.poll_changes());
    // Pass four covers 4 through 9, 0 and 1. Root 9's new value was already digested, so nothing
    // is reported.
    EXPECT_FALSE(w.poll_changes());
    set_attribute(roots[0], attr::record_index, "changed");
    // Pass five covers 2 through 9 and misses root 0; pass six starts at 0. The || stops at the
    // first poll that reports the change.
    bool seen = w.poll_changes() || w.poll_changes();
    EXPECT_TRUE(seen);
    auto batch = w.next_batch();
    // After a detected change the next batch is marked as a restart.
    EXPECT_TRUE(batch.restart);
}

}
}
