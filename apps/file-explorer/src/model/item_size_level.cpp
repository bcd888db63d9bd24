/*
 * Reads, clamps and writes the item-size level, kept as a decimal number in the "zoom" file of the
 * configuration folder. Reading falls back to 0 on any problem. Changing the level clamps it first
 * and writes the file only when the clamped value differs from the current one.
 */
#include "model/item_size_level.hpp"

#include "model/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace file_explorer::model {

int clamp_item_size_level(long long level)
{
    // The range is -2 to 6, so 9 becomes 6 and -5 becomes -2. Taking long long lets wider inputs
    // be clamped before they narrow to int.
    return static_cast<int>(std::clamp<long long>(level, min_item_size_level, max_item_size_level));
}

int read_item_size_level(std::optional<std::filesystem::path> const& config_folder)
{
    if (!config_folder)
        return 0;
    std::ifstream in(*config_folder / item_size_file_name, std::ios::binary);
    if (!in)
        return 0;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return 0;
    std::string const content = text.str();
    // Content that is not valid UTF-8 is treated as empty and so reads as 0. White space around
    // the number is allowed.
    std::string_view digits = is_valid_utf8(content) ? trim_white_space(content) : std::string_view {};
    // from_chars takes no leading plus, so one is stripped here. "+-3" is refused rather than read
    // as -3.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.starts_with('-'))
            return 0;
    }
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole trimmed text must be a number that fits in 32 bits. "3x" and "99999999999" both
    // give 0, while "40" parses and clamps to 6.
    if (digits.empty() || ec != std::errc {} || end != digits.data() + digits.size())
        return 0;
    return clamp_item_size_level(value);
}

void write_item_size_level(std::filesystem::path const& config_folder, int level)
{
    std::error_code ec;
    std::filesystem::create_directories(config_folder, ec);
    if (ec)
        return;
    std::ofstream out(config_folder / item_size_file_name, std::ios::binary | std::ios::trunc);
    out << clamp_item_size_level(level);
}

int change_item_size_level(int current, int requested, std::optional<std::filesystem::path> const& config_folder)
{
    int const level = clamp_item_size_level(requested);
    // Asking for 10 at current 6 clamps to 6, which equals current, so nothing is written.
    if (level != current && config_folder)
        write_item_size_level(*config_folder, level);
    return level;
}

}
