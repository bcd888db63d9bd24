/*
 * Keeps the selection as sorted half-open ranges, with the primary index (the cursor) and the
 * anchor beside them. Incremental changes go through add_range and remove_range, which merge or
 * split ranges so that overlapping or touching ones never coexist, and is_selected binary-searches
 * on each range's end. The click and keyboard entry points only choose which of select_only,
 * toggle and select_range_from_anchor runs, and each of those also moves the primary index and the
 * anchor. Indices at or past the count are ignored, and set_count and select_all drop whatever
 * falls outside the new count.
 */
#include "platform/ui/widgets/selection_model.hpp"

#include <algorithm>

namespace platform::ui {

void SelectionModel::apply_click(std::size_t index, Modifiers mods)
{
    // The primary modifier means toggle; Shift means a range, which Shift plus primary adds to the
    // existing selection.
    apply_click(index, has_primary(mods), (mods & ModShift) != 0);
}

void SelectionModel::apply_click(std::size_t index, bool toggle_flag, bool range)
{
    if (!in_bounds(index))
        return;
    if (range) {
        // toggle_flag becomes keep_existing, so a primary-modified Shift click adds anchor..index
        // instead of replacing the selection.
        select_range_from_anchor(index, toggle_flag);
        return;
    }
    if (toggle_flag)
        toggle(index);
    else
        select_only(index);
}

void SelectionModel::select_only(std::size_t index)
{
    if (!in_bounds(index))
        return;
    m_ranges.assign(1, { index, index + 1 });
    m_primary = index;
    m_anchor = index;
}

void SelectionModel::toggle(std::size_t index)
{
    if (!in_bounds(index))
        return;
    if (is_selected(index))
        remove_range(index, index + 1);
    else
        add_range(index, index + 1);
    // Both removing and adding move the cursor and anchor here, so a later Shift click ranges from
    // the toggled entry.
    m_primary = index;
    m_anchor = index;
}

void SelectionModel::move_to(std::size_t index, bool extend)
{
    if (!in_bounds(index))
        return;
    if (extend)
        select_range_from_anchor(index, false);
    else
        select_only(index);
}

void SelectionModel::select_range_from_anchor(std::size_t index, bool keep_existing)
{
    // Without an anchor the range starts at the cursor, as a Shift+Arrow from a fresh cursor would.
    std::size_t anchor = m_anchor.value_or(m_primary.value_or(index));
    // An anchor left from a longer list may no longer fit, so the range falls back to the single
    // clicked entry.
    if (!in_bounds(anchor))
        anchor = index;
    if (!keep_existing)
        m_ranges.clear();
    // With the anchor at 5 and the index at 2, this adds [2, 6); the anchor stays at 5 for the
    // next extension.
    add_range(std::min(anchor, index), std::max(anchor, index) + 1);
    m_anchor = anchor;
    m_primary = index;
}

void SelectionModel::select_all(std::size_t count)
{
    m_count = count;
    m_ranges.clear();
    if (count > 0)
        m_ranges.push_back({ 0, count });
    // The cursor and anchor are kept only while they still fit the new count.
    if (m_primary && *m_primary >= count)
        m_primary.reset();
    if (m_anchor && *m_anchor >= count)
        m_anchor.reset();
}

void SelectionModel::clear()
{
    m_ranges.clear();
    m_primary.reset();
    m_anchor.reset();
}

void SelectionModel::set_selection(std::span<std::size_t const> indices, std::optional<std::size_t> primary)
{
    std::vector<std::size_t> sorted(indices.begin(), indices.end());
    std::ranges::sort(sorted);
    m_ranges.clear();
    for (std::size_t index : sorted) {
        // Indices are sorted, so the first one out of bounds means every later one is too.
        if (!in_bounds(index))
            break;
        // Duplicates and neighbours extend the last range: 3, 4, 4 gives [3, 5).
        if (!m_ranges.empty() && m_ranges.back().end >= index)
            m_ranges.back().end = std::max(m_ranges.back().end, index + 1);
        else
            m_ranges.push_back({ index, index + 1 });
    }
    // The anchor restarts at the restored cursor, or is cleared with it.
    m_primary = primary && in_bounds(*primary) ? primary : std::nullopt;
    m_anchor = m_primary;
}

bool SelectionModel::is_selected(std::size_t index) const
{
    // First range that ends after the index; the index is inside it when it begins at or before.
    auto it = std::ranges::upper_bound(m_ranges, index, {}, &Range::end);
    // For ranges [2, 5) and [8, 9), index 5 finds [8, 9), whose begin is past 5, so the result is
    // false; index 4 finds [2, 5), which holds it.
    return it != m_ranges.end() && it->begin <= index;
}

std::vector<std::size_t> SelectionModel::selected() const
{
    std::vector<std::size_t> out;
    out.reserve(selected_count());
    for (auto const& r : m_ranges)
        for (std::size_t i = r.begin; i < r.end; ++i)
            out.push_back(i);
    return out;
}

std::size_t SelectionModel::selected_count() const
{
    std::size_t n = 0;
    for (auto const& r : m_ranges)
        n += r.end - r.begin;
    return n;
}

void SelectionModel::set_count(std::size_t count)
{
    m_count = count;
    // An unknown count keeps every range; otherwise everything from count on is cut off.
    if (count != unknown_count)
        remove_range(count, unknown_count);
    if (m_primary && *m_primary >= count)
        m_primary.reset();
    if (m_anchor && *m_anchor >= count)
        m_anchor.reset();
}

void SelectionModel::add_range(std::size_t begin, std::size_t end)
{
    if (begin >= end)
        return;
    // Ranges that overlap or touch [begin, end) are merged into one.
    auto first = std::ranges::lower_bound(m_ranges, begin, {}, &Range::end);
    auto last = first;
    // The test uses the growing end, so a chain of touching ranges is taken in: adding [2, 5) to
    // [0, 2), [5, 7), [9, 10) leaves [0, 7), [9, 10).
    while (last != m_ranges.end() && last->begin <= end) {
        begin = std::min(begin, last->begin);
        end = std::max(end, last->end);
        ++last;
    }
    // erase returns the merged ranges' position, so the single replacement keeps the order.
    first = m_ranges.erase(first, last);
    m_ranges.insert(first, { begin, end });
}

void SelectionModel::remove_range(std::size_t begin, std::size_t end)
{
    if (begin >= end)
        return;
    std::vector<Range> kept;
    // A range that ends exactly at begin only touches the removed span and stays untouched.
    auto first = std::ranges::upper_bound(m_ranges, begin, {}, &Range::end);
    auto last = first;
    while (last != m_ranges.end() && last->begin < end) {
        // Only the first range hit can keep a left piece and only the last a right piece: removing
        // [3, 5) from [0, 10) leaves [0, 3), [5, 10).
        if (last->begin < begin)
            kept.push_back({ last->begin, begin });
        if (last->end > end)
            kept.push_back({ end, last->end });
        ++last;
    }
    first = m_ranges.erase(first, last);
    m_ranges.insert(first, kept.begin(), kept.end());
}

}
