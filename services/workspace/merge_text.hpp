// Three-way merge of text revisions (libgit2's file merge), with a count of the lines it changes.
#pragma once

#include <string>
#include <string_view>

namespace workspace {

struct TextMerge {
    bool clean = false;       // merged without overlapping changes
    std::string merged;       // the result, with conflict markers when not clean
    int overlapping = 0;      // regions both sides changed
    int added = 0, removed = 0; // lines the result adds to and removes from `current`
};

TextMerge merge_text(std::string_view base, std::string_view current, std::string_view incoming);

}
