// The search catalog: folding, word-start matching in any order, ranking, and a randomised check of
// inserts and removals against a plain scan.
#include "platform/ui/search/search_catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace platform::ui::search {
namespace {

// Only id and title vary; every other field is the same for all results, so results differ only by
// title.
SearchResult result(std::string id, std::string title) { return { std::move(id), "Files", std::move(title), "", "", "files.record", {} }; }

// Keeps the order of hits, so ranking can be compared directly.
std::vector<std::string> ids(std::vector<SearchResult const*> const& hits)
{
    std::vector<std::string> out;
    for (auto const* h : hits)
        out.push_back(h->id);
    return out;
}

TEST(TextFolding, AccentsAndCaseFallAway)
{
    EXPECT_EQ(fold("Crème Brûlée.PDF"), "creme brulee.pdf");
    // "ß" folds to "ss", so both spellings compare equal.
    EXPECT_EQ(fold("STRASSE Straße"), "strasse strasse");
    // An invalid byte is replaced by the sequence shown rather than dropped or kept as is.
    EXPECT_EQ(fold("bad \xff byte"), "bad \xef\xbf\xbd byte");
    // Words are offsets and lengths into the input. Hyphen, underscore, space and dot split words,
    // while letters and digits stay together, as in "v2".
    auto w = words("report-2024_final v2.txt");
    std::vector<std::string> pieces;
    for (auto const& x : w)
        pieces.push_back(std::string("report-2024_final v2.txt").substr(x.offset, x.length));
    EXPECT_EQ(pieces, (std::vector<std::string> { "report", "2024", "final", "v2", "txt" }));
}

TEST(SearchCatalog, MatchesWordStartsInAnyOrderIgnoringCaseAndAccents)
{
    SearchCatalog c;
    c.insert(result("1", "Crème Brûlée.pdf"));
    c.insert(result("2", "Quarterly report.ods"));
    c.insert(result("3", "notes.txt"));
    struct Case {
        char const* query;
        std::vector<std::string> expected;
    } cases[] = {
        { "creme", { "1" } }, { "CRÈME", { "1" } }, { "brul", { "1" } }, { "pdf creme", { "1" } }, { "reme", {} },
        { "report quart", { "2" } }, { "report notes", {} }, { "", {} }, { "  ..  ", {} },
    };
    // Each query word must start a word of a single title. "reme" lies mid-word and "report notes"
    // spans two titles, so neither matches; an empty or punctuation-only query finds nothing.
    for (auto const& q : cases)
        EXPECT_EQ(ids(c.query(q.query)), q.expected) << q.query;
}

TEST(SearchCatalog, RanksWholeWordsThenFirstWordsThenShortTitles)
{
    SearchCatalog c;
    c.insert(result("prefix", "Reporting tools"));
    c.insert(result("later", "Annual report"));
    c.insert(result("first-long", "Report for the board of directors"));
    c.insert(result("first-short", "Report.pdf"));
    // A whole word "Report" as the first word beats a later whole word, which beats the mere
    // prefix in "Reporting". Of the two first-word titles, the shorter comes first.
    EXPECT_EQ(ids(c.query("report")), (std::vector<std::string> { "first-short", "first-long", "later", "prefix" }));
    // A limit of 2 gives the head of the same ranking.
    EXPECT_EQ(ids(c.query("report", 2)), (std::vector<std::string> { "first-short", "first-long" }));
}

TEST(SearchCatalog, ReplacingAndRemovingById)
{
    SearchCatalog c;
    c.insert(result("a", "alpha"));
    // A second insert under the same id replaces the entry: size stays 1 and the old title no
    // longer matches.
    c.insert(result("a", "beta"));
    EXPECT_EQ(c.size(), 1u);
    EXPECT_TRUE(c.query("alpha").empty());
    EXPECT_EQ(ids(c.query("beta")), (std::vector<std::string> { "a" }));
    EXPECT_TRUE(c.remove("a"));
    // remove returns true only when the id was present.
    EXPECT_FALSE(c.remove("a"));
    EXPECT_TRUE(c.query("beta").empty());
    EXPECT_EQ(c.find("a"), nullptr);
}

// Many inserts and removals, through sorted runs, merges and a rebuild, agree with a plain scan.
TEST(SearchCatalog, AgreesWithAPlainScan)
{
    std::mt19937 random(7);
    // Accented and plain spellings both appear, so folding must join them in matches.
    char const* vocabulary[] = { "report", "repo", "résumé", "resume", "budget", "Bürger", "burger", "photo", "phone", "plan",
        "2024", "draft", "final", "notes", "Über", "uber" };
    auto pick = [&] { return std::string(vocabulary[random() % std::size(vocabulary)]); };
    SearchCatalog c;
    std::map<std::string, std::string> titles;
    for (int i = 0; i < 9000; ++i) {
        // 9000 operations over at most 6000 ids repeat ids, so inserts also replace entries and
        // removes also miss. About one operation in four is a removal.
        std::string id = std::to_string(random() % 6000);
        if (random() % 4 == 0) {
            c.remove(id);
            titles.erase(id);
        } else {
            std::string title = pick() + " " + pick() + "." + pick();
            c.insert(result(id, title));
            titles[id] = title;
        }
    }
    EXPECT_EQ(c.size(), titles.size());
    for (char const* q : { "rep", "resume", "RÉS", "bur uber", "2024 final", "ph pl", "zzz" }) {
        // The reference check: a title matches when each folded query word is a prefix of some
        // folded title word.
        std::set<std::string> expected;
        // terms holds offsets into the folded query, so fq below must be that same folded string.
        auto terms = words(fold(q));
        auto fq = fold(q);
        for (auto const& [id, title] : titles) {
            auto ft = fold(title);
            auto tw = words(ft);
            bool all = true;
            for (auto const& t : terms) {
                auto term = std::string_view(fq).substr(t.offset, t.length);
                all = all && std::any_of(tw.begin(), tw.end(), [&](Word const& w) { return std::string_view(ft).substr(w.offset, w.length).starts_with(term); });
            }
            if (all)
                expected.insert(id);
        }
        // SIZE_MAX leaves the number of results unbounded.
        auto hits = c.query(q, SIZE_MAX);
        auto got_ids = ids(hits);
        EXPECT_EQ(std::set<std::string>(got_ids.begin(), got_ids.end()), expected) << q;
        // Set equality hides a duplicate, which this size check catches.
        EXPECT_EQ(got_ids.size(), expected.size()) << q << ": a result listed twice";
        // A limit keeps the best in the same order: the first results of the whole ranking.
        auto const bounded = ids(c.query(q, 7));
        // min(7, size) keeps the slice in range when fewer than seven results match.
        EXPECT_EQ(bounded, std::vector<std::string>(got_ids.begin(), got_ids.begin() + std::min<std::ptrdiff_t>(7, got_ids.size()))) << q;
    }
}

}
}
