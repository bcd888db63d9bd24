/*
 * Keeps search results in slot-numbered records and indexes every word of each folded title as an
 * Entry, so a query finds titles by word prefixes without reading them. New entries collect
 * unsorted in a pending list. Every 2048 of them are sorted into a run, and runs of similar size
 * are merged so that only a few sorted runs remain. Removal only marks a slot dead: queries skip
 * dead slots, merges drop their entries, and compact renumbers everything once the dead outnumber
 * the living. A query starts from its rarest term, walks each term's matches, sums per-term scores
 * in shared scratch vectors and ranks the records that matched every term.
 */
#include "platform/ui/search/search_catalog.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

namespace platform::ui::search {

namespace {

// Sorting a few thousand entries at a time keeps inserts cheap; queries scan at most this many.
constexpr std::size_t pending_limit = 2048;

}

SearchCatalog& SearchCatalog::shared()
{
    // Constructed on the first call and kept until exit.
    static SearchCatalog catalog;
    return catalog;
}

bool SearchCatalog::less(Entry const& a, Entry const& b) const
{
    // Orders entries by word text, then by slot, so a sorted run is grouped by word and the words
    // beginning with any prefix form one contiguous block.
    auto const wa = word(a), wb = word(b);
    if (wa != wb)
        return wa < wb;
    return a.slot < b.slot;
}

void SearchCatalog::insert(SearchResult result)
{
    // Removing first leaves one live slot per id; the new result always gets a fresh slot at the
    // end, because slots are not reused before compact.
    remove(result.id);
    auto const slot = static_cast<std::uint32_t>(m_records.size());
    Record record { std::move(result), {}, 0, true };
    record.folded = fold(record.result.title);
    // For the folded title "creme brulee.pdf" this gives creme (0,5), brulee (6,6) and pdf (13,3),
    // so three entries are added and only creme is marked first.
    auto const found = words(record.folded);
    if (!found.empty())
        record.first_word = found.front().offset;
    m_by_id.emplace(record.result.id, slot);
    m_records.push_back(std::move(record));
    m_alive.push_back(1);
    m_title_length.push_back(static_cast<std::uint32_t>(m_records.back().folded.size()));
    for (auto const& w : found) {
        // A word longer than 65535 bytes keeps that as its length, so only its beginning can be
        // matched.
        auto const length = static_cast<std::uint16_t>(std::min<std::uint32_t>(w.length, UINT16_MAX));
        m_pending.push_back({ slot, w.offset, length, static_cast<std::uint16_t>(&w == &found.front() ? 1 : 0) });
    }
    // Turning 2048 waiting entries into a sorted run bounds the linear scan each query makes over
    // pending.
    if (m_pending.size() >= pending_limit)
        flush_pending();
}

bool SearchCatalog::remove(std::string_view id)
{
    auto it = m_by_id.find(std::string(id));
    if (it == m_by_id.end())
        return false;
    // The record stays in place so other slots keep their numbers, and its folded title stays
    // because dead entries still in runs are compared by it; clearing result frees the rest.
    auto& record = m_records[it->second];
    record.alive = false;
    m_alive[it->second] = 0;
    record.result = {};
    m_by_id.erase(it);
    ++m_dead;
    // Dead entries are skipped by queries and dropped by merges; once they outnumber the living,
    // everything is rebuilt.
    if (m_dead > pending_limit && m_dead > m_by_id.size())
        compact();
    return true;
}

void SearchCatalog::clear()
{
    m_records.clear();
    m_alive.clear();
    m_title_length.clear();
    m_by_id.clear();
    m_runs.clear();
    m_pending.clear();
    m_dead = 0;
}

SearchResult const* SearchCatalog::find(std::string_view id) const
{
    auto it = m_by_id.find(std::string(id));
    return it == m_by_id.end() ? nullptr : &m_records[it->second].result;
}

void SearchCatalog::flush_pending()
{
    if (m_pending.empty())
        return;
    // The sorted entries become the newest, smallest run at the back, and merge_runs then restores
    // the size ordering.
    std::sort(m_pending.begin(), m_pending.end(), [this](Entry const& a, Entry const& b) { return less(a, b); });
    m_runs.push_back(std::move(m_pending));
    m_pending.clear();
    merge_runs();
}

void SearchCatalog::merge_runs()
{
    // Runs double in size towards the front, so there are few of them and every entry is merged a
    // logarithmic number of times.
    while (m_runs.size() >= 2 && m_runs[m_runs.size() - 2].size() <= 2 * m_runs.back().size()) {
        // With 2048-entry flushes: [2048, 2048] merges to [4096]; another flush gives [4096,
        // 2048], which merges to [6144]; the next gives [6144, 2048]; one more gives [6144, 4096]
        // and then [10240].
        auto b = std::move(m_runs.back());
        m_runs.pop_back();
        auto a = std::move(m_runs.back());
        m_runs.pop_back();
        std::vector<Entry> merged;
        merged.reserve(a.size() + b.size());
        auto live = [this](Entry const& e) { return m_alive[e.slot] != 0; };
        std::size_t i = 0, j = 0;
        while (i < a.size() || j < b.size()) {
            // On a tie the entry from b is taken; entries of dead slots are dropped, so a merged
            // run can be smaller than its two inputs.
            bool take_a = j == b.size() || (i < a.size() && less(a[i], b[j]));
            Entry const& e = take_a ? a[i++] : b[j++];
            if (live(e))
                merged.push_back(e);
        }
        m_runs.push_back(std::move(merged));
    }
}

void SearchCatalog::compact()
{
    std::vector<SearchResult> living;
    living.reserve(m_by_id.size());
    // Results are moved out before clear(), so reinsertion gives the living records slots 0 to n-1
    // in their old order and leaves no dead entries in any run.
    for (auto& r : m_records)
        if (r.alive)
            living.push_back(std::move(r.result));
    clear();
    for (auto& r : living)
        insert(std::move(r));
    // Reinsertion can leave up to 2047 entries pending; flushing sorts them into a run as well.
    flush_pending();
}

template <class Visit>
void SearchCatalog::each_match(std::string_view prefix, Visit&& visit) const
{
    auto begins = [&](Entry const& e) { return word(e).substr(0, prefix.size()) == prefix; };
    for (auto const& run : m_runs) {
        // Truncating each word of a sorted run to the prefix's length keeps the order. Words below
        // the prefix therefore come first and those equal to it follow in one block, and two
        // binary searches bound that block.
        auto first = std::partition_point(run.begin(), run.end(), [&](Entry const& e) { return word(e).substr(0, prefix.size()) < prefix; });
        auto last = std::partition_point(first, run.end(), begins);
        for (auto it = first; it != last; ++it)
            if (m_alive[it->slot])
                visit(*it);
    }
    // Pending entries are unsorted and are checked one at a time.
    for (auto const& e : m_pending)
        if (m_alive[e.slot] && begins(e))
            visit(e);
}

std::size_t SearchCatalog::count_matches(std::string_view prefix) const
{
    std::size_t n = 0;
    for (auto const& run : m_runs) {
        auto first = std::partition_point(run.begin(), run.end(), [&](Entry const& e) { return word(e).substr(0, prefix.size()) < prefix; });
        auto last = std::partition_point(first, run.end(), [&](Entry const& e) { return word(e).substr(0, prefix.size()) == prefix; });
        // Counts dead entries inside each block and every pending entry, matching or not, so the
        // count is never below what each_match visits; query uses it only to choose the term to
        // start from.
        n += static_cast<std::size_t>(last - first);
    }
    return n + m_pending.size();
}

std::vector<SearchCatalog::Scored> SearchCatalog::best(std::vector<Scored> scored, std::size_t limit) const
{
    // A higher score comes first, then a shorter folded title; full adds the title text and then
    // the slot, making the order total so equal queries give the same list.
    auto before = [](Scored const& a, Scored const& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.length < b.length;
    };
    auto full = [&](Scored const& a, Scored const& b) {
        if (before(a, b) || before(b, a))
            return before(a, b);
        auto const& ta = m_records[a.slot].folded;
        auto const& tb = m_records[b.slot].folded;
        if (ta != tb)
            return ta < tb;
        return a.slot < b.slot;
    };
    if (scored.size() > limit) {
        // The limit-th by score and length bounds the rest: only what ranks before it, or ties
        // with it, can be among the best.
        auto nth = scored.begin() + static_cast<std::ptrdiff_t>(limit - 1);
        // limit is at least 1 here, because query returns early on 0. Example, with equal title
        // lengths: limit 2 and scores 5, 5, 5, 3 make the second-ranked a 5, so all three 5s stay,
        // the 3 goes, and partial_sort then decides among the 5s.
        std::nth_element(scored.begin(), nth, scored.end(), before);
        auto const bound = *nth;
        auto kept = std::partition(scored.begin(), scored.end(), [&](Scored const& s) { return !before(bound, s); });
        scored.erase(kept, scored.end());
    }
    auto const keep = std::min(limit, scored.size());
    // Only the kept prefix is fully ordered, and full reads title texts only where score and
    // length tie.
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(keep), scored.end(), full);
    scored.resize(keep);
    return scored;
}

std::vector<SearchResult const*> SearchCatalog::query(std::string_view text, std::size_t limit) const
{
    // The query is folded and split the same way as titles, so "Crème" reaches a title holding
    // "creme".
    auto const folded = fold(text);
    std::vector<std::string_view> terms;
    for (auto const& w : words(folded))
        terms.push_back(std::string_view(folded).substr(w.offset, w.length));
    // Text with no letters or digits, or a zero limit, finds nothing.
    if (terms.empty() || limit == 0)
        return {};
    // The rarest term names the candidates; the others are checked on each candidate's title.
    std::size_t driver = 0, fewest = SIZE_MAX;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        auto n = count_matches(terms[i]);
        if (n < fewest) {
            fewest = n;
            driver = i;
        }
    }
    // Every term walks its own matches in the sorted runs; a record stays a candidate while each
    // term so far found a word in it. The titles themselves are read only to break ties.
    m_score.resize(m_records.size(), -1);
    m_term_best.resize(m_records.size(), -1);
    std::vector<std::uint32_t> slots;
    std::vector<std::uint32_t> found;
    for (std::size_t k = 0; k < terms.size(); ++k) {
        // The driver goes first, then the other terms in their own order without it: with three
        // terms and driver 1, k = 0, 1, 2 gives i = 1, 0, 2.
        std::size_t const i = k == 0 ? driver : (k <= driver ? k - 1 : k);
        auto const length = terms[i].size();
        bool const first_term = k == 0;
        // found gathers each slot that this term reaches, once, at the moment its m_term_best
        // leaves -1.
        found.clear();
        each_match(terms[i], [&](Entry const& e) {
            // After the first term only records still scoring are looked at, so the driver's
            // matches bound the candidates.
            if (!first_term && m_score[e.slot] < 0)
                return;
            // A whole-word match scores 2 and a beginning scores 1, plus 1 on the title's first
            // word. For "creme brulee.pdf", the query "cr br" scores 2 + 1 = 3 and "creme" scores
            // 3.
            auto const s = static_cast<std::int8_t>((e.length == length ? 2 : 1) + e.first);
            auto& best = m_term_best[e.slot];
            if (best < 0)
                found.push_back(e.slot);
            best = std::max(best, s);
        });
        // Records this term missed drop out; the others add its best score.
        for (auto slot : slots)
            if (m_term_best[slot] < 0)
                m_score[slot] = -1;
        // Each reached record adds its best for this term, starting from 0 on the first term, and
        // its m_term_best goes back to -1; previous survivors this term missed were set to -1 just
        // above.
        for (auto slot : found) {
            m_score[slot] = static_cast<std::int16_t>((first_term ? 0 : m_score[slot]) + m_term_best[slot]);
            m_term_best[slot] = -1;
        }
        // slots now holds exactly the records that matched every term so far.
        slots.swap(found);
    }
    std::vector<Scored> scored;
    scored.reserve(slots.size());
    for (auto slot : slots) {
        scored.push_back({ slot, m_title_length[slot], m_score[slot] });
        // Resetting the scores keeps the all -1 rule for the next query.
        m_score[slot] = -1;
    }
    std::vector<SearchResult const*> out;
    for (auto const& s : best(std::move(scored), limit))
        out.push_back(&m_records[s.slot].result);
    return out;
}

}
