// Which entries of a list are selected, with the cursor (primary) index and the anchor of ranges.
#pragma once

#include "platform/ui/event.hpp"

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace platform::ui {

// Kept as sorted, disjoint, non-adjacent half-open ranges, so selecting a million entries is one
// range and `is_selected` is a binary search.
class SelectionModel {
public:
    static constexpr std::size_t unknown_count = std::numeric_limits<std::size_t>::max();

    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool operator==(Range const&) const = default;
    };

    SelectionModel() = default;
    explicit SelectionModel(std::size_t count) : m_count(count) { }

    // A click on an entry: plain selects only it, the primary modifier toggles it, Shift selects
    // the range from the anchor (added to the selection when the primary modifier is held too).
    void apply_click(std::size_t index, Modifiers mods);
    void apply_click(std::size_t index, bool toggle, bool range);

    void select_only(std::size_t index);
    void toggle(std::size_t index);
    // Moves the cursor; with `extend` the anchor stays and the selection becomes anchor..index.
    void move_to(std::size_t index, bool extend);
    void select_all(std::size_t count);
    void clear();
    // Restores a selection (e.g. after a reload); indices may come in any order.
    void set_selection(std::span<std::size_t const> indices, std::optional<std::size_t> primary);

    bool is_selected(std::size_t index) const;
    std::vector<std::size_t> selected() const;
    std::size_t selected_count() const;
    bool is_empty() const { return m_ranges.empty(); }
    std::span<Range const> ranges() const { return m_ranges; }

    std::optional<std::size_t> primary() const { return m_primary; }
    std::optional<std::size_t> anchor() const { return m_anchor; }

    std::size_t count() const { return m_count; }
    // The list now has `count` entries: indices at or past it are dropped.
    void set_count(std::size_t count);

    bool operator==(SelectionModel const&) const = default;

private:
    bool in_bounds(std::size_t index) const { return index < m_count; }
    void add_range(std::size_t begin, std::size_t end);
    void remove_range(std::size_t begin, std::size_t end);
    void select_range_from_anchor(std::size_t index, bool keep_existing);

    std::vector<Range> m_ranges;
    std::optional<std::size_t> m_primary;
    std::optional<std::size_t> m_anchor;
    std::size_t m_count = unknown_count;
};

}
