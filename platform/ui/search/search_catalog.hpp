// The toolkit's search catalog: results inserted and removed by id, found by the words of their
// titles — whole words or their beginnings, in any order, ignoring case and accents — and ranked.
#pragma once

#include "platform/ui/search/text_folding.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::ui::search {

struct SearchAction {
    std::string id;
    std::string label;
    std::string address;
    std::string payload; // JSON text
    int kind = 2;        // the operation kind the address takes: 2 navigation, 1 effect
    bool operator==(SearchAction const&) const = default;
};

struct SearchResult {
    std::string id; // unique within the catalog
    std::string section;
    std::string title;
    std::string detail;
    std::string icon;
    std::string kind; // the resource kind of the result
    std::vector<SearchAction> actions;
    bool operator==(SearchResult const&) const = default;
};

class SearchCatalog {
public:
    // The process's catalog, used on the user-interface thread.
    static SearchCatalog& shared();

    // Replaces a result with the same id.
    void insert(SearchResult result);
    bool remove(std::string_view id);
    void clear();
    [[nodiscard]] std::size_t size() const { return m_by_id.size(); }
    [[nodiscard]] SearchResult const* find(std::string_view id) const;

    // The best `limit` results whose titles hold a word beginning with each word of `text`;
    // pointers stay valid until the catalog next changes.
    [[nodiscard]] std::vector<SearchResult const*> query(std::string_view text, std::size_t limit = 50) const;

private:
    struct Record {
        SearchResult result;
        std::string folded;
        std::uint32_t first_word = 0; // offset of the title's first word
        bool alive = true;
    };
    // One word of one record's folded title. What ranking needs of the word is kept here, so a
    // query reads the records only for the results it keeps.
    struct Entry {
        std::uint32_t slot;
        std::uint32_t offset;
        std::uint16_t length; // words longer than this are indexed by their beginning
        std::uint16_t first;  // 1 for the title's first word
    };
    // A result found, with what ranks it before its title's text is needed.
    struct Scored {
        std::uint32_t slot;
        std::uint32_t length; // of the folded title
        int score;
    };

    std::string_view word(Entry const& e) const { return std::string_view(m_records[e.slot].folded).substr(e.offset, e.length); }
    bool less(Entry const& a, Entry const& b) const;
    void flush_pending();
    void merge_runs();
    void compact();
    // Calls `visit` for every live entry whose word begins with `prefix`; returns how many there are
    // when `visit` is null.
    template <class Visit>
    void each_match(std::string_view prefix, Visit&& visit) const;
    std::size_t count_matches(std::string_view prefix) const;
    // The best `limit` in rank order; the title texts are compared only among the few that tie.
    std::vector<Scored> best(std::vector<Scored> scored, std::size_t limit) const;

    std::vector<Record> m_records;
    // Per slot, side by side for queries that touch many: whether it is live, its folded title's
    // length, and a query's scratch: the score so far and the best for the term at hand (-1
    // outside a query).
    std::vector<std::uint8_t> m_alive;
    std::vector<std::uint32_t> m_title_length;
    mutable std::vector<std::int16_t> m_score;
    mutable std::vector<std::int8_t> m_term_best;
    std::unordered_map<std::string, std::uint32_t> m_by_id;
    std::vector<std::vector<Entry>> m_runs; // each sorted; sizes fall off towards the back
    std::vector<Entry> m_pending;           // not yet sorted, searched by a scan
    std::size_t m_dead = 0;
};

}
