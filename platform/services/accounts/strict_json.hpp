// JSON read the strict way for the accounts service's files: a byte bound first, then a parse
// that refuses repeated keys.
#pragma once

#include "platform/ui/result.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform::services::accounts {

// Parses `text`; repeated keys in any object and malformed text are errors.
[[nodiscard]] Result<nlohmann::json> parse_strict_json(std::string_view text);
// The whole file when it is at most `limit` bytes; none when it does not exist.
[[nodiscard]] Result<std::optional<std::string>> read_bounded_file(std::filesystem::path const& file, std::size_t limit);
// Every key of `object` is one of `allowed`.
[[nodiscard]] bool only_keys(nlohmann::json const& object, std::initializer_list<std::string_view> allowed);
// Writes `text` to a temporary file in the same folder with `mode`, flushes it and renames it over
// `file`, creating missing parent folders with `folder_mode`.
[[nodiscard]] Result<void> write_file_atomically(std::filesystem::path const& file, std::string_view text,
    unsigned mode, unsigned folder_mode);

}
