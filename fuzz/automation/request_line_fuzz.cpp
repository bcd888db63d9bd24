// Feeds arbitrary lines to the automation request reader: an accepted request is an object no deeper
// than the bound, and it survives writing and reading back.
#include "platform/ui/automation/automation_request.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

using platform::ui::max_request_depth;
using platform::ui::parse_request_line;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Walks with an explicit stack, so deep input cannot overflow the call stack here. Only arrays and
// objects count as levels: {"a":[1]} has depth 2 and a bare scalar 0.
std::size_t depth_of(nlohmann::json const& value)
{
    std::size_t deepest = 0;
    std::vector<std::pair<nlohmann::json const*, std::size_t>> stack { { &value, 1 } };
    while (!stack.empty()) {
        auto [v, depth] = stack.back();
        stack.pop_back();
        if (!v->is_structured())
            continue;
        deepest = std::max(deepest, depth);
        for (auto const& child : *v)
            stack.emplace_back(&child, depth + 1);
    }
    return deepest;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const line(reinterpret_cast<char const*>(data), size);
    auto parsed = parse_request_line(line);
    // A rejected line must leave the request null.
    if (!parsed.error.empty()) {
        check(parsed.request.is_null());
        return 0;
    }
    check(parsed.request.is_object());
    check(depth_of(parsed.request) <= max_request_depth);
    // Writing the accepted request out and parsing it again must give an equal object with no
    // error.
    auto again = parse_request_line(parsed.request.dump());
    check(again.error.empty() && again.request == parsed.request);
    return 0;
}
