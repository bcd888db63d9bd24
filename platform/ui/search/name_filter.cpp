/*
 * Finds, for a typed query, the items whose folded names have every query word at the start of a
 * word. set_items resets the lazily filled store of folded names and applies the current query
 * again. set_query folds and splits the query and decides whether the last matches can seed the
 * next scan. advance works through leftover candidates and then the untouched tail in slices of
 * 256 items, checking the clock between slices.
 */
#include "platform/ui/search/name_filter.hpp"

#include "platform/ui/search/text_folding.hpp"

#include <utility>

namespace platform::ui::search {

namespace {

// Bytes of multi-byte characters count as letters: folded text keeps accents off, not scripts.
bool word_byte(unsigned char c) { return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Items looked at between two looks at the clock.
constexpr std::size_t slice = 256;

}

// Every occurrence of a term is tried until one starts the name or follows a non-word byte. "ann"
// matches "joe ann" but not "joanne". An empty term list matches.
bool words_begin_with(std::string_view name, std::vector<std::string> const& terms)
{
    for (auto const& term : terms) {
        bool found = false;
        for (auto at = name.find(term); at != std::string_view::npos; at = name.find(term, at + 1)) {
            if (at == 0 || !word_byte(static_cast<unsigned char>(name[at - 1]))) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

void NameFilter::set_items(std::size_t count, NameOf name_of)
{
    m_count = count;
    m_name_of = std::move(name_of);
    m_folded.clear();
    m_offsets.assign(1, 0);
    // Room up front: growing a large store copies it all within one frame. Untouched room costs
    // address space only.
    m_offsets.reserve(count + 1);
    m_folded.reserve(count * 40);
    // Clearing m_query and m_terms makes narrows false, so the query is rescanned over the whole
    // new list.
    auto query = std::exchange(m_query, {});
    m_terms.clear();
    set_query(query);
}

void NameFilter::set_query(std::string_view text)
{
    auto folded_query = fold(text);
    std::vector<std::string> terms;
    for (auto const& w : words(folded_query))
        terms.push_back(folded_query.substr(w.offset, w.length));
    // Typing on narrows: what failed the shorter query fails this one too.
    bool const narrows = !m_terms.empty() && folded_query.starts_with(fold(m_query)) && terms.size() >= m_terms.size();
    m_query = std::string(text);
    m_terms = std::move(terms);
    // With no candidates and m_tail at m_count, done() is true and matches() is empty.
    if (m_terms.empty()) {
        m_candidates.clear();
        m_position = 0;
        m_tail = m_count;
        m_matches.clear();
        return;
    }
    if (narrows) {
        std::vector<std::size_t> next = std::move(m_matches);
        next.insert(next.end(), m_candidates.begin() + static_cast<std::ptrdiff_t>(m_position), m_candidates.end());
        m_candidates = std::move(next);
    } else {
        m_candidates.clear();
        // A fresh scan reaches every item through the tail.
        m_tail = 0;
    }
    m_position = 0;
    m_matches.clear();
}

std::string_view NameFilter::folded(std::size_t item)
{
    // Names are folded in index order up to the one asked for, so m_offsets stays contiguous. For
    // example, offsets {0, 3, 8} put item 1 at bytes 3 to 8.
    while (m_offsets.size() <= item + 1) {
        m_folded += fold(m_name_of(m_offsets.size() - 1));
        m_offsets.push_back(m_folded.size());
    }
    return std::string_view(m_folded).substr(m_offsets[item], m_offsets[item + 1] - m_offsets[item]);
}

bool NameFilter::matches_item(std::size_t item) { return words_begin_with(folded(item), m_terms); }

bool NameFilter::advance(std::chrono::nanoseconds budget)
{
    auto const until = std::chrono::steady_clock::now() + budget;
    while (!done()) {
        // Candidates all come before m_tail, so taking them first keeps matches in list order.
        for (std::size_t n = 0; n < slice && !done(); ++n) {
            if (m_position < m_candidates.size()) {
                auto const item = m_candidates[m_position++];
                if (matches_item(item))
                    m_matches.push_back(item);
            } else {
                auto const item = m_tail++;
                if (matches_item(item))
                    m_matches.push_back(item);
            }
        }
        // The clock is read once per slice, so a zero budget still scans one slice and a budget
        // can run over by up to one slice.
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    return done();
}

}
