/*
 * Tests locale-aware byte and date-time formatting, the process-wide locale functions, and
 * per-thread message lookup. The *_in functions take an explicit locale tag. format_bytes,
 * format_epoch_ms, format_local_time, tr and tr_args use the process locale, which is settled on
 * first use from the environment fixed below. The time tests change TZ, so zone-dependent
 * expectations hold only after set_tz. Times outside the supported range become a fixed pattern or
 * "unknown time".
 */
#include "i18n/display_format.hpp"
#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

using namespace file_explorer::i18n;

namespace {

// The process-wide functions negotiate once, on first use (inside a test, after this ran).
[[maybe_unused]] bool const environment_fixed = [] {
    // This runs during static initialisation, before any test calls a process-wide function, so
    // negotiation sees en_US.UTF-8 whatever the runner's environment. The bool exists only to
    // trigger it.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    return true;
}();

void set_tz(char const* zone)
{
    setenv("TZ", zone, 1);
    // tzset makes the C library reread TZ, so later local-time conversions use the new zone.
    tzset();
}

std::tm fields(int year, int month, int day, int hour, int minute)
{
    std::tm t{};
    // std::tm counts years from 1900 and months from 0. So fields(2026, 12, 9, ...) stores tm_year
    // 126 and tm_mon 11, and the remaining fields stay zero.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

} // namespace

TEST(FormatBytes, DecimalUnitsRoundedToTenths)
{
    struct Case {
        char const* locale;
        uint64_t bytes;
        char const* expected;
    } const cases[] = {
        {"en-US", 0, "0\u00a0B"},
        {"en-US", 999, "999\u00a0B"},
        {"en-US", 1000, "1\u00a0kB"},
        {"en-US", 1049, "1\u00a0kB"},
        {"en-US", 1050, "1.1\u00a0kB"},
        {"en-US", 999949, "999.9\u00a0kB"},
        {"en-US", 999950, "1,000\u00a0kB"},
        {"en-US", 1500000, "1.5\u00a0MB"},
        {"en-US", 1000000000000000000ULL, "1\u00a0EB"},
        // 10·n would overflow 64 bits here.
        {"en-US", UINT64_MAX, "18.4\u00a0EB"},
        {"de-DE", 1500000, "1,5\u00a0MB"},
        {"de-AT", 2000, "2\u00a0kB"},
        {"qps-Ploc", 1500000, "1.5\u00a0MB"},
        {"", 1500000, "1.5\u00a0MB"},
    };
    // Sizes step by powers of 1000 and round to one decimal, and a trailing .0 is dropped. So 1049
    // shows 1 kB, 1050 shows 1.1 kB, and 999950 rounds to 1,000 but stays in kB. The number and
    // unit are joined by a no-break space. The pseudo-locale and the empty tag use English
    // conventions.
    for (auto const& c : cases)
        EXPECT_EQ(format_bytes_in(c.locale, c.bytes), c.expected) << c.locale << " " << c.bytes;
}

TEST(FormatTime, LocaleStyleWithFallback)
{
    std::tm const t = fields(2026, 12, 9, 14, 5);
    EXPECT_EQ(format_local_tm_in("de-DE", t), "9.12.2026, 14:05");
    EXPECT_EQ(format_local_tm_in("en-US", t), "12/9/2026, 2:05\u202fPM");
    // The pseudo-locale formats dates exactly as en-US does.
    EXPECT_EQ(format_local_tm_in("qps-Ploc", t), format_local_tm_in("en-US", t));
    // Outside the range ICU formats faithfully, the fixed pattern is used.
    EXPECT_EQ(format_local_tm_in("en-US", fields(1200, 3, 4, 5, 6)), "1200-03-04 05:06");
}

TEST(FormatTime, ProcessFunctionsUseTheLocalZone)
{
    set_tz("UTC0");
    EXPECT_EQ(current_locale(), "en-US");
    EXPECT_EQ(format_epoch_ms(0), "1/1/1970, 12:00\u202fAM");
    EXPECT_EQ(format_epoch_ms(1'765'289'100'000), "12/9/2025, 2:05\u202fPM");
    // In POSIX TZ syntax XST-2 is two hours ahead of UTC, so the epoch shows as 2:00 AM.
    set_tz("XST-2");
    EXPECT_EQ(format_epoch_ms(0), "1/1/1970, 2:00\u202fAM");
    EXPECT_EQ(format_local_time(std::chrono::system_clock::time_point{}), "1/1/1970, 2:00\u202fAM");
    // The 999999999 nanoseconds do not carry into the displayed minute, so 3600 s still shows
    // 3:00.
    EXPECT_EQ(format_local_time(timespec{3600, 999999999}), "1/1/1970, 3:00\u202fAM");
    // Restores UTC so that later tests start from a known zone.
    set_tz("UTC0");
}

TEST(FormatTime, EpochRange)
{
    set_tz("UTC0");
    // Negative times, and anything past the last accepted millisecond, give "unknown time" instead
    // of a date.
    EXPECT_EQ(format_epoch_ms(-1), "unknown time");
    EXPECT_EQ(format_epoch_ms(185480451503999999 + 1), "unknown time");
    EXPECT_EQ(format_epoch_ms(INT64_MAX), "unknown time");
    // The largest accepted value still formats, through the fixed pattern.
    std::string const last = format_epoch_ms(185480451503999999);
    EXPECT_NE(last, "unknown time");
    EXPECT_EQ(last, "5879611-07-11 23:59") << "beyond ICU's calendar the fixed pattern is used";
}

TEST(Messages, EachThreadBuildsItsOwnBundles)
{
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] {
            // Each thread writes only its own slot, and the repeated calls run the per-thread
            // bundles at the same time. The results are read only after every join.
            for (int k = 0; k < 50; ++k)
                results[i] = tr_args("files-moved-to-trash", {{"count", int64_t(i)}}) + " / " + format_bytes(1050);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(results[0], "Moved 0 items to Trash / 1.1\u00a0kB");
    EXPECT_EQ(results[1], "Moved 1 item to Trash / 1.1\u00a0kB");
    EXPECT_EQ(tr("files-app-title"), "Files");
    // An unknown id formats as the id itself.
    EXPECT_EQ(tr("files-no-such-message"), "files-no-such-message");
}
