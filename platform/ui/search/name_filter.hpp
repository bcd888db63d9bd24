// Type-to-find over a long list of names: the names whose words begin with each typed word,
// ignoring case and accents, found a slice at a time so that no frame waits for a million names.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui::search {

class NameFilter {
public:
    using NameOf = std::function<std::string(std::size_t)>;

    // A new list: every name is folded again, as the scan reaches it.
    void set_items(std::size_t count, NameOf name_of);
    // A query that extends the previous one looks only at what still matched; an empty query
    // matches nothing.
    void set_query(std::string_view text);
    // Scans until done or the budget is spent; true once every candidate was looked at.
    bool advance(std::chrono::nanoseconds budget);

    [[nodiscard]] bool done() const { return m_position >= m_candidates.size() && m_tail >= m_count; }
    // The matching items found so far, in list order.
    [[nodiscard]] std::vector<std::size_t> const& matches() const { return m_matches; }
    [[nodiscard]] std::optional<std::size_t> first_match() const
    {
        return m_matches.empty() ? std::nullopt : std::optional(m_matches.front());
    }
    [[nodiscard]] std::string const& query() const { return m_query; }
    [[nodiscard]] std::size_t size() const { return m_count; }

private:
    std::string_view folded(std::size_t item);
    bool matches_item(std::size_t item);

    std::size_t m_count = 0;
    NameOf m_name_of;
    // The folded names of the items [0, m_offsets.size() - 1), one after another.
    std::string m_folded;
    std::vector<std::uint64_t> m_offsets { 0 };
    std::string m_query;
    std::vector<std::string> m_terms;
    // What is left to look at: these candidates from m_position on, then every item from m_tail.
    std::vector<std::size_t> m_candidates;
    std::size_t m_position = 0;
    std::size_t m_tail = 0;
    std::vector<std::size_t> m_matches;
};

// Whether every term begins a word of the folded name (a word starts where a letter or digit
// follows something else).
[[nodiscard]] bool words_begin_with(std::string_view folded_name, std::vector<std::string> const& terms);

}
