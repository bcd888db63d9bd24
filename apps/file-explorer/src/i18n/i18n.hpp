// Localised message lookup, locale negotiation and display formatting of sizes and times.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace file_explorer::i18n {

// Counts and other quantities are passed as numbers so plural selection works;
// everything else (names, paths, already-formatted sizes and times) as text.
using FluentValue = std::variant<std::string, int64_t, double>;
using Args = std::vector<std::pair<std::string, FluentValue>>;

// Formats a message without arguments. A missing message yields its id.
std::string tr(std::string_view id);

// Formats a message with named arguments. A missing argument leaves a
// placeholder ("{$name}") in the text instead of failing.
std::string tr_args(std::string_view id, Args const& args);

// Decimal byte size for display: number, no-break space (U+00A0), unit ("1.5 MB").
std::string format_bytes(uint64_t bytes);

// Local date and time (year, month, day, hour, minute) in the locale's style.
// The time point is an absolute instant; it is shown in the process's local time zone (TZ).
std::string format_local_time(std::chrono::system_clock::time_point when);
// Same, for a timespec as found in struct stat (st_mtim and friends).
std::string format_local_time(struct timespec const& when);

// Milliseconds since the Unix epoch as local date and time; values outside
// 0..185480451503999999 give the text of "files-time-unknown".
std::string format_epoch_ms(int64_t ms);

// The negotiated locale as a BCP 47 tag; "en-US" when the environment decides nothing.
std::string current_locale();

// Environment values that decide the locale; nullopt means "unset".
struct LocaleEnv {
    std::optional<std::string> lc_all;
    std::optional<std::string> language;
    std::optional<std::string> lang;
};

// Pure negotiation: the locale tag chosen by these values, or nullopt when none decides.
std::optional<std::string> negotiate_locale(LocaleEnv const& env);

// Reads LC_ALL, LANGUAGE and LANG from the process environment.
LocaleEnv read_locale_env();

} // namespace file_explorer::i18n
