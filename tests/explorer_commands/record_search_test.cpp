// Collaborative search on the explorer's side: what the catalog holds after each batch (a restart
// drops the earlier results, a record met twice is one result, an explorer that goes takes its
// results along), the incomplete flag, and the records remembered for reveal. The walk's own
// checks are the walker's tests.
#include "files_app/record_search.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/xattr.h>

namespace {

using namespace file_explorer;
using platform::ui::search::SearchCatalog;
namespace fs = std::filesystem;

std::string uuid(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

// Writes a single-attribute index; false where the file system keeps no user attributes.
bool write_index(fs::path const& root, std::vector<std::pair<int, std::string>> const& records, bool truncated = false)
{
    auto list = nlohmann::json::array();
    for (auto const& [n, path] : records)
        list.push_back({ { "record_id", uuid(n) }, { "path", path }, { "is_dir", false } });
    auto value = nlohmann::json { { "schema_version", 1 }, { "truncated", truncated }, { "records", list } }.dump();
    return ::setxattr(root.c_str(), "user.zarn.record-index", value.data(), value.size(), 0) == 0;
}

std::vector<std::string> titles(SearchCatalog const& catalog, std::string_view query)
{
    std::vector<std::string> out;
    for (auto const* r : catalog.query(query))
        out.push_back(r->title);
    std::sort(out.begin(), out.end());
    return out;
}

class RecordSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = dir.path() / "a";
        b = dir.path() / "b";
        fs::create_directories(a);
        fs::create_directories(b);
        if (!write_index(a, { { 1, "/Plan.md" }, { 2, "/docs/Plan old.md" } }))
            GTEST_SKIP() << "no user attributes here";
    }
    files_test::TempDir dir;
    fs::path a, b;
    SearchCatalog catalog;
};

TEST_F(RecordSearchTest, BatchesFillTheCatalogAndARestartReplacesThem)
{
    ASSERT_TRUE(write_index(b, { { 2, "/Plan copy.md" }, { 3, "/Budget.ods" } }));
    {
        files_app::RecordSearch search({ a, b }, catalog);
        while (search.has_work())
            EXPECT_FALSE(search.step());
        // Record 2 is in both roots: one result, the one met last.
        EXPECT_EQ(titles(catalog, "plan"), (std::vector<std::string> { "Plan copy.md", "Plan.md" }));
        auto const* result = catalog.find("files.record:" + uuid(1));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->detail, (a / "Plan.md").string() + " · record " + uuid(1));
        ASSERT_EQ(result->actions.size(), 1u);
        EXPECT_EQ(result->actions[0].address, "files.reveal-record");
        EXPECT_EQ(result->actions[0].payload, "\"" + uuid(1) + "\"");
        // Icons follow the file's type, as the file view draws it.
        EXPECT_EQ(result->icon, "file-text");
        EXPECT_EQ(catalog.find("files.record:" + uuid(3))->icon, "file-spreadsheet");
        auto resource = search.lookup("files.record:" + uuid(3));
        ASSERT_TRUE(resource);
        EXPECT_EQ(resource->label, "Budget.ods");

        // The index of b changes: the next pass starts over and the catalog holds only what the new walk found.
        ASSERT_TRUE(write_index(b, { { 4, "/Budget 2027.ods" } }));
        search.poll();
        ASSERT_TRUE(search.has_work());
        auto const generation = search.generation();
        while (search.has_work())
            search.step();
        EXPECT_EQ(search.generation(), generation + 1);
        EXPECT_EQ(titles(catalog, "budget"), (std::vector<std::string> { "Budget 2027.ods" }));
        // Record 2 is a's again now that b no longer names it.
        EXPECT_EQ(titles(catalog, "plan"), (std::vector<std::string> { "Plan old.md", "Plan.md" }));
        EXPECT_FALSE(search.lookup("files.record:" + uuid(3)));
        // Reveal still knows a record that left the index, so it can say it is gone.
        auto const* gone = search.find(*model::parse_uuid(uuid(3)));
        ASSERT_NE(gone, nullptr);
        EXPECT_EQ(gone->path, b / "Budget.ods");
    }
    EXPECT_EQ(catalog.size(), 0u) << "the explorer's results leave with it";
}

TEST_F(RecordSearchTest, ATruncatedIndexComesBackIncomplete)
{
    struct Case {
        char const* what;
        std::vector<std::pair<int, std::string>> records;
        bool truncated;
        bool incomplete;
    };
    Case const cases[] = {
        { "whole", { { 5, "/x.txt" } }, false, false },
        { "truncated", { { 5, "/x.txt" } }, true, true },
    };
    for (auto const& c : cases) {
        ASSERT_TRUE(write_index(b, c.records, c.truncated));
        files_app::RecordSearch search({ b }, catalog);
        bool incomplete = false;
        while (search.has_work())
            incomplete = search.step() || incomplete;
        EXPECT_EQ(incomplete, c.incomplete) << c.what;
        EXPECT_NE(search.find(*model::parse_uuid(uuid(5))), nullptr) << c.what;
    }
}

}
