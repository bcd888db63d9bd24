// One automation request line read into a JSON object: nesting bounded before parsing, repeated keys refused.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::ui {

// Deeper lines are refused unparsed: no request needs more, and deep values are costly to copy and free.
inline constexpr std::size_t max_request_depth = 64;

// The request object, or why the line is refused. A plain struct rather than a Result, so that the fuzz
// target builds with compilers that lack <expected>.
struct ParsedRequest {
    nlohmann::json request; // an object when `error` is empty
    std::string error;
};

ParsedRequest parse_request_line(std::string_view line);

// The deepest nesting of arrays and objects in `text`, counted outside strings; stops counting past `limit`.
std::size_t json_nesting_depth(std::string_view text, std::size_t limit);

}
