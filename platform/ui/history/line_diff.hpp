// A line diff of two texts for the history mode's compare: the lines kept, removed and added,
// in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui::history {

struct DiffLine {
    enum class Kind { Same, Removed, Added };
    Kind kind = Kind::Same;
    std::string text;
    bool operator==(DiffLine const&) const = default;
};

// The lines of `text`, split at "\n" (a final line end adds no empty line).
std::vector<std::string_view> split_lines(std::string_view text);

// From `before` to `after`: the longest common run of lines is kept, the rest removed or added.
// Past `max_cells` comparisons (the middle that differs, lines times lines) the middle is shown
// as removed, then added, instead.
std::vector<DiffLine> line_diff(std::string_view before, std::string_view after, std::size_t max_cells = 4'000'000);

}
