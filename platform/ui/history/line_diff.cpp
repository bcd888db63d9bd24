/*
 * Computes a line diff for the compare view. Both texts are split into lines, and the shared
 * leading and trailing lines are emitted as Same. Only the differing middle goes through a
 * longest-common-subsequence table, whose walk yields Same, Removed and Added lines in order. A
 * middle too large for max_cells is emitted as all removals, then all additions.
 */
#include "platform/ui/history/line_diff.hpp"

#include <algorithm>
#include <span>
#include <cstdint>

namespace platform::ui::history {

// The views point into text and live only as long as it does; an empty text gives no lines, and
// two line ends in a row give an empty line between them.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

namespace {

using Lines = std::vector<std::string_view>;

void push(std::vector<DiffLine>& out, DiffLine::Kind kind, std::string_view text)
{
    // Copies the line into an owned string, so the result outlives the texts the views came from.
    out.push_back({ kind, std::string(text) });
}

// The middle part after the common prefix and suffix are gone: a longest-common-subsequence table.
void diff_middle(std::vector<DiffLine>& out, std::span<std::string_view const> a, std::span<std::string_view const> b,
    std::size_t max_cells)
{
    auto const n = a.size();
    auto const m = b.size();
    // Example: a middle of 3000 by 2000 lines needs 6,000,000 cells, over the default 4,000,000,
    // so it falls back; an empty side also lands here.
    if (n == 0 || m == 0 || n * m > max_cells) {
        for (auto line : a)
            push(out, DiffLine::Kind::Removed, line);
        for (auto line : b)
            push(out, DiffLine::Kind::Added, line);
        return;
    }
    // lcs[i][j]: the common length of a[i..] and b[j..].
    std::vector<uint32_t> lcs((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> uint32_t& { return lcs[i * (m + 1) + j]; };
    // Filled from the bottom-right so each cell reads only the cell below and the cell to its
    // right, which the extra zero row and column at n and m supply.
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            at(i, j) = a[i] == b[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            push(out, DiffLine::Kind::Same, a[i]);
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            push(out, DiffLine::Kind::Removed, a[i++]);
        } else {
            push(out, DiffLine::Kind::Added, b[j++]);
        }
    }
    for (; i < n; ++i)
        push(out, DiffLine::Kind::Removed, a[i]);
    for (; j < m; ++j)
        push(out, DiffLine::Kind::Added, b[j]);
}

}

std::vector<DiffLine> line_diff(std::string_view before, std::string_view after, std::size_t max_cells)
{
    auto const a = split_lines(before);
    auto const b = split_lines(after);
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    std::size_t suffix = 0;
    // Bounded by what the prefix left, so the ends never overlap: for p,q,p against p,p the prefix
    // and suffix are 1 each, leaving q as removed.
    while (suffix < a.size() - prefix && suffix < b.size() - prefix
        && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    std::vector<DiffLine> out;
    for (std::size_t k = 0; k < prefix; ++k)
        push(out, DiffLine::Kind::Same, a[k]);
    diff_middle(out, std::span(a).subspan(prefix, a.size() - prefix - suffix),
        std::span(b).subspan(prefix, b.size() - prefix - suffix), max_cells);
    for (std::size_t k = a.size() - suffix; k < a.size(); ++k)
        push(out, DiffLine::Kind::Same, a[k]);
    return out;
}

}
