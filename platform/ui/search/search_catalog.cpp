#include "platform/ui/search/search_catalog.hpp"

#include <algorithm>

namespace platform::ui::search {

namespace {

// Sorting a few thousand entries at a time keeps inserts cheap; queries scan at most this many.
constexpr std::size_t pending_limit = 2048;

}

SearchCatalog& SearchCatalog::shared()
{
    static SearchCatalog catalog;
    return catalog;
}

bool SearchCatalog::less(Entry const& a, Entry const& b) const
{
    auto const wa = word(a), wb = word(b);
    if (wa != wb)
        return wa < wb;
    return a.slot < b.slot;
}

void SearchCatalog::insert(SearchResult result)
{
    remove(result.id);
    auto const slot = static_cast<std::uint32_t>(m_records.size());
    Record record { std::move(result), {}, 0, true };
    record.folded = fold(record.result.title);
    auto const found = words(record.folded);
    if (!found.empty())
        record.first_word = found.front().offset;
    m_by_id.emplace(record.result.id, slot);
    m_records.push_back(std::move(record));
    for (auto const& w : found)
        m_pending.push_back({ slot, w.offset, w.length });
    if (m_pending.size() >= pending_limit)
        flush_pending();
}

bool SearchCatalog::remove(std::string_view id)
{
    auto it = m_by_id.find(std::string(id));
    if (it == m_by_id.end())
        return false;
    auto& record = m_records[it->second];
    record.alive = false;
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
        auto b = std::move(m_runs.back());
        m_runs.pop_back();
        auto a = std::move(m_runs.back());
        m_runs.pop_back();
        std::vector<Entry> merged;
        merged.reserve(a.size() + b.size());
        auto live = [this](Entry const& e) { return m_records[e.slot].alive; };
        std::size_t i = 0, j = 0;
        while (i < a.size() || j < b.size()) {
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
    for (auto& r : m_records)
        if (r.alive)
            living.push_back(std::move(r.result));
    clear();
    for (auto& r : living)
        insert(std::move(r));
    flush_pending();
}

template <class Visit>
void SearchCatalog::each_match(std::string_view prefix, Visit&& visit) const
{
    auto begins = [&](Entry const& e) { return word(e).substr(0, prefix.size()) == prefix; };
    for (auto const& run : m_runs) {
        auto first = std::partition_point(run.begin(), run.end(), [&](Entry const& e) { return word(e).substr(0, prefix.size()) < prefix; });
        auto last = std::partition_point(first, run.end(), begins);
        for (auto it = first; it != last; ++it)
            if (m_records[it->slot].alive)
                visit(*it);
    }
    for (auto const& e : m_pending)
        if (m_records[e.slot].alive && begins(e))
            visit(e);
}

std::size_t SearchCatalog::count_matches(std::string_view prefix) const
{
    std::size_t n = 0;
    for (auto const& run : m_runs) {
        auto first = std::partition_point(run.begin(), run.end(), [&](Entry const& e) { return word(e).substr(0, prefix.size()) < prefix; });
        auto last = std::partition_point(first, run.end(), [&](Entry const& e) { return word(e).substr(0, prefix.size()) == prefix; });
        n += static_cast<std::size_t>(last - first);
    }
    return n + m_pending.size();
}

std::vector<SearchResult const*> SearchCatalog::query(std::string_view text, std::size_t limit) const
{
    auto const folded = fold(text);
    std::vector<std::string_view> terms;
    for (auto const& w : words(folded))
        terms.push_back(std::string_view(folded).substr(w.offset, w.length));
    if (terms.empty() || limit == 0)
        return {};
    // The rarest term names the candidates; the others are checked on each candidate's words.
    std::size_t driver = 0, fewest = SIZE_MAX;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        auto n = count_matches(terms[i]);
        if (n < fewest) {
            fewest = n;
            driver = i;
        }
    }
    struct Scored {
        std::uint32_t slot;
        int score;
    };
    std::vector<Scored> scored;
    std::vector<std::int8_t> best(m_records.size(), -1); // the driver's best score per record
    std::vector<std::uint32_t> slots;
    each_match(terms[driver], [&](Entry const& e) {
        std::int8_t s = static_cast<std::int8_t>((e.length == terms[driver].size() ? 2 : 1) + (e.offset == m_records[e.slot].first_word ? 1 : 0));
        if (best[e.slot] < 0)
            slots.push_back(e.slot);
        best[e.slot] = std::max(best[e.slot], s);
    });
    for (auto slot : slots) {
        int score = best[slot];
        bool all = true;
        if (terms.size() > 1) {
            auto const& folded_title = m_records[slot].folded;
            auto const title_words = words(folded_title);
            for (std::size_t i = 0; i < terms.size() && all; ++i) {
                if (i == driver)
                    continue;
                int term_best = -1;
                for (auto const& w : title_words) {
                    auto candidate = std::string_view(folded_title).substr(w.offset, w.length);
                    if (candidate.starts_with(terms[i]))
                        term_best = std::max(term_best, (candidate.size() == terms[i].size() ? 2 : 1) + (w.offset == title_words.front().offset ? 1 : 0));
                }
                all = term_best >= 0;
                score += term_best;
            }
        }
        if (all)
            scored.push_back({ slot, score });
    }
    auto better = [this](Scored const& a, Scored const& b) {
        if (a.score != b.score)
            return a.score > b.score;
        auto const& ta = m_records[a.slot].folded;
        auto const& tb = m_records[b.slot].folded;
        if (ta.size() != tb.size())
            return ta.size() < tb.size();
        if (ta != tb)
            return ta < tb;
        return a.slot < b.slot;
    };
    auto const keep = std::min(limit, scored.size());
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(keep), scored.end(), better);
    std::vector<SearchResult const*> out;
    for (std::size_t i = 0; i < keep; ++i)
        out.push_back(&m_records[scored[i].slot].result);
    return out;
}

}
