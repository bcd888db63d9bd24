/*
 * Formats integers, byte sizes and local date-times for a given locale through ICU, falling back
 * to plain C++ text or strftime when ICU fails. Each thread caches the number formatters and the
 * date formatter for the last locale it used and rebuilds them when a call asks for another. Dates
 * take a detour: local broken-down fields become a day count fed to a formatter set to GMT, so ICU
 * prints the fields as given.
 */
#include "i18n/display_format.hpp"

#include "i18n/locale_negotiation.hpp"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <limits>
#include <memory>

namespace file_explorer::i18n {
namespace {

// Index k from format_bytes_in picks the unit; its loop stops at 6, so EB is the largest.
char const* const units[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};

icu::Locale icu_locale(std::string_view locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale result = icu::Locale::forLanguageTag(conventions_locale(locale), status);
    // An unparsable tag falls back to en-US.
    return U_SUCCESS(status) ? result : icu::Locale("en", "US");
}

// ICU formatters are costly to build; each thread keeps the ones for its last locale.
struct NumberFormatters {
    std::string locale;
    std::optional<icu::number::LocalizedNumberFormatter> whole;
    std::optional<icu::number::LocalizedNumberFormatter> tenths;
};

struct DateFormatter {
    std::string locale;
    std::unique_ptr<icu::SimpleDateFormat> format; // null when the locale data failed
};

NumberFormatters& number_formatters(std::string_view locale)
{
    thread_local NumberFormatters cache;
    // A never-built cache and a locale change both rebuild the two formatters, keyed by the
    // caller's tag as given.
    if (!cache.whole || cache.locale != locale) {
        icu::Locale const loc = icu_locale(locale);
        cache.locale = std::string(locale);
        cache.whole = icu::number::NumberFormatter::withLocale(loc).precision(icu::number::Precision::integer());
        cache.tenths = icu::number::NumberFormatter::withLocale(loc).precision(icu::number::Precision::fixedFraction(1));
    }
    return cache;
}

icu::SimpleDateFormat* date_formatter(std::string_view locale)
{
    thread_local std::optional<DateFormatter> cache;
    if (cache && cache->locale == locale)
        return cache->format.get();
    // The entry is replaced before building, so a failure stays cached as a null formatter and
    // later calls for that locale return null without retrying.
    cache.emplace();
    cache->locale = std::string(locale);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale const loc = icu_locale(locale);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(loc, status));
    if (U_FAILURE(status) || !generator)
        return nullptr;
    // "j" is the locale's preferred hour cycle (12 or 24 hours).
    icu::UnicodeString const pattern = generator->getBestPattern(icu::UnicodeString(u"yMdjm"), status);
    if (U_FAILURE(status))
        return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, loc, status);
    if (U_FAILURE(status))
        return nullptr;
    // The fields given to ICU are already local; formatting them as UTC keeps ICU's
    // own time-zone cache (read once per process) out of the picture, so TZ is honoured.
    format->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    cache->format = std::move(format);
    return cache->format.get();
}

std::string to_utf8(icu::UnicodeString const& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    int64_t const era = (y >= 0 ? y : y - 399) / 400;
    int64_t const yoe = y - era * 400;
    int64_t const doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t const doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Example: 1970-01-01 gives era 4, yoe 369, doy 306, doe 135080, and 4·146097 + 135080 −
    // 719468 = 0.
    return era * 146097 + doe - 719468;
}

std::string strftime_fallback(std::tm const& local)
{
    char buffer[64];
    size_t const n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
    return std::string(buffer, n);
}

} // namespace

std::string format_integer_in(std::string_view locale, int64_t value)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString const number = number_formatters(locale).whole->formatInt(value, status).toString(status);
    return U_SUCCESS(status) ? to_utf8(number) : std::to_string(value);
}

std::string format_bytes_in(std::string_view locale, uint64_t bytes)
{
    size_t k = 0;
    uint64_t unit = 1;
    // The unit grows by 1000 while the quotient is at least 1000: 1,500,000 bytes stops at unit
    // 1,000,000 with k = 2, MB.
    while (k < 6 && bytes / unit >= 1000) {
        unit *= 1000;
        ++k;
    }
    NumberFormatters& formatters = number_formatters(locale);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString number;
    if (k == 0) {
        number = formatters.whole->formatInt(int64_t(bytes), status).toString(status);
    } else {
        // 128-bit: 10·n overflows 64 bits for sizes above 1.8 EB.
        auto const tenths = uint64_t((unsigned __int128)bytes * 10 / unit + ((unsigned __int128)bytes * 10 % unit >= unit / 2 ? 1 : 0));
        // Whole tenths drop the fraction, so 2,000,000 B reads "2 MB", not "2.0 MB".
        if (tenths % 10 == 0)
            number = formatters.whole->formatInt(int64_t(tenths / 10), status).toString(status);
        else
            number = formatters.tenths->formatDouble(double(tenths) / 10.0, status).toString(status);
    }
    std::string text;
    if (U_SUCCESS(status))
        text = to_utf8(number);
    else
        text = std::to_string(bytes / unit);
    text += "\u00a0";
    text += units[k];
    return text;
}

std::string format_local_tm_in(std::string_view locale, std::tm const& local)
{
    int64_t const year = int64_t(local.tm_year) + 1900;
    // Before 1583 ICU switches to the Julian calendar; far out, it clamps silently.
    if (year < 1583 || year > 100000)
        return strftime_fallback(local);
    icu::SimpleDateFormat* format = date_formatter(locale);
    if (!format)
        return strftime_fallback(local);
    int64_t const days = days_from_civil(year, local.tm_mon + 1, local.tm_mday);
    // The local fields are encoded as if UTC; a GMT formatter prints them back unchanged, e.g.
    // 00:00 on 1970-01-01 is millis 0.
    double const millis = (double(days) * 86400.0 + local.tm_hour * 3600.0 + local.tm_min * 60.0) * 1000.0;
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    icu::FieldPosition position;
    format->format(millis, text, position, status);
    if (U_FAILURE(status) || text.isEmpty())
        return strftime_fallback(local);
    return to_utf8(text);
}

std::optional<std::tm> to_local_tm(int64_t seconds)
{
    // time_t may be narrower than 64 bits; out-of-range seconds give nullopt instead of a
    // truncated time.
    if (seconds < std::numeric_limits<std::time_t>::min() || seconds > std::numeric_limits<std::time_t>::max())
        return std::nullopt;
    std::time_t const t = std::time_t(seconds);
    std::tm local{};
    tzset(); // localtime_r alone may keep a zone read before TZ changed
    if (!localtime_r(&t, &local))
        return std::nullopt;
    return local;
}

} // namespace file_explorer::i18n
