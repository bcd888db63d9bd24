// Locale-aware display texts for byte sizes and local date-times, for an explicit locale.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::i18n {

// Decimal size ("1.5 MB" with a no-break space) using the locale's decimal separator.
std::string format_bytes_in(std::string_view locale, uint64_t bytes);

// A whole number with the locale's digit grouping ("1,000,000"; "1.000.000" in German).
std::string format_integer_in(std::string_view locale, int64_t value);

// Broken-down local time as year, month, day, hour and minute in the locale's style;
// "%Y-%m-%d %H:%M" when the locale data cannot format it.
std::string format_local_tm_in(std::string_view locale, std::tm const& local);

// The broken-down local time of seconds since the epoch, or nullopt when not representable.
std::optional<std::tm> to_local_tm(int64_t seconds);

} // namespace file_explorer::i18n
