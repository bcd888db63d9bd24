/*
 * Reads one automation request line into a JSON object in two passes: json_nesting_depth scans the
 * raw text for bracket depth outside strings, and only a line within max_request_depth reaches the
 * nlohmann parser, whose callback counts keys per open object to find repeats.
 */
#include "platform/ui/automation/automation_request.hpp"

#include <algorithm>
#include <vector>

namespace platform::ui {

// A quote enters string mode and a backslash inside a string skips the next character, so in
// {"a":"]{"} the depth is 1; unmatched closers never take depth below zero, and 100 '[' with limit
// 64 returns 65.
std::size_t json_nesting_depth(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0, deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

ParsedRequest parse_request_line(std::string_view line)
{
    using json = nlohmann::json;
    ParsedRequest out;
    if (json_nesting_depth(line, max_request_depth) > max_request_depth) {
        out.error = "request nested too deeply";
        return out;
    }
    // nlohmann keeps the last of repeated keys; counting the keys of each open object against its
    // size at its end finds them in constant time per key.
    std::vector<std::size_t> key_counts;
    bool repeated = false;
    auto count_keys = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start: key_counts.push_back(0); break;
        case json::parse_event_t::key:
            if (!key_counts.empty())
                ++key_counts.back();
            break;
        case json::parse_event_t::object_end:
            if (!key_counts.empty()) {
                // An object's size counts distinct keys, so {"a":1,"a":2} gives two key events but
                // size 1 and is refused.
                if (parsed.is_object() && parsed.size() != key_counts.back())
                    repeated = true;
                key_counts.pop_back();
            }
            break;
        default: break;
        }
        return true;
    };
    out.request = json::parse(line.begin(), line.end(), count_keys, /*allow_exceptions=*/false);
    // Malformed text and an empty line come back discarded; a valid array or number fails the
    // object check.
    if (out.request.is_discarded() || !out.request.is_object()) {
        out.request = nullptr;
        out.error = "a request must be one JSON object on one line";
    } else if (repeated) {
        out.request = nullptr;
        out.error = "a request must not repeat a key";
    }
    return out;
}

}
