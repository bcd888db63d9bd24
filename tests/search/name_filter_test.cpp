// Type-to-find: word-start matching of folded names, and the same matches whether the scan runs
// at once or a slice per frame, fresh or narrowed from the previous query.
#include "platform/ui/search/name_filter.hpp"
#include "platform/ui/search/text_folding.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace platform::ui::search;
using namespace std::chrono_literals;

std::vector<std::size_t> run(NameFilter& filter, std::chrono::nanoseconds budget = 1s)
{
    while (!filter.advance(budget)) { }
    return filter.matches();
}

TEST(NameFilter, MatchesWordBeginningsIgnoringCaseAndAccents)
{
    std::vector<std::string> const names { "Quarterly Résumé.txt", "notes", "presume.md", "Über-Plan 2026", "résumé" };
    struct Case {
        char const* query;
        std::vector<std::size_t> expected;
    };
    Case const cases[] = {
        { "resume", { 0, 4 } },  // not "presume": the word must begin there
        { "RÉS quart", { 0 } },   // every word, in any order
        { "plan", { 3 } },        // after a hyphen
        { "uber 20", { 3 } },
        { "md", { 2 } },          // the extension is a word too
        { "", {} },               // nothing typed, nothing found
        { "zzz", {} },
    };
    NameFilter filter;
    filter.set_items(names.size(), [&](std::size_t i) { return names[i]; });
    for (auto const& c : cases) {
        filter.set_query(c.query);
        EXPECT_EQ(run(filter), c.expected) << c.query;
    }
}

TEST(NameFilter, SlicedAndNarrowedScansAgreeWithAFreshOne)
{
    std::mt19937 random(7);
    char const* parts[] = { "rep", "report", "Réport", "plan", "photo", "a", "ab", "abc", "Ünter", "unter" };
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i)
        names.push_back(std::string(parts[random() % 10]) + " " + parts[random() % 10] + std::to_string(random() % 50));
    auto name_of = [&](std::size_t i) { return names[i]; };
    // Typing, a slip, backspacing and typing on, as a user does.
    char const* typed[] = { "r", "re", "rep", "repo", "repor", "rep", "rep u", "rep un", "x", "", "a", "ab", "ab p" };
    NameFilter incremental;
    incremental.set_items(names.size(), name_of);
    for (char const* query : typed) {
        incremental.set_query(query);
        // Stop mid-scan now and then, so the next query narrows from a scan that was not done.
        incremental.advance(random() % 3 == 0 ? 0ns : 1s);
        NameFilter fresh;
        fresh.set_items(names.size(), name_of);
        fresh.set_query(query);
        // Finished on a copy: the next query narrows from the scan as it stands.
        NameFilter finished = incremental;
        EXPECT_EQ(run(finished, 0ns), run(fresh)) << query;
    }
}

TEST(NameFilter, NewItemsAreSearchedWithTheQueryKept)
{
    std::vector<std::string> names { "alpha", "beta" };
    NameFilter filter;
    filter.set_items(names.size(), [&](std::size_t i) { return names[i]; });
    filter.set_query("gam");
    EXPECT_TRUE(run(filter).empty());
    names = { "alpha", "gamma", "beta", "Gamut" };
    filter.set_items(names.size(), [&](std::size_t i) { return names[i]; });
    EXPECT_EQ(run(filter), (std::vector<std::size_t> { 1, 3 }));
    EXPECT_EQ(filter.first_match(), 1u);
}

}
