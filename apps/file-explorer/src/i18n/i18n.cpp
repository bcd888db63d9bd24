/*
 * Exposes message translation and display formatting on top of the per-thread Localizer and the
 * process-wide negotiated locale. The time functions first convert to local calendar time. They
 * fall back to the text of "files-time-unknown" when the input is out of range or the conversion
 * fails.
 */
#include "i18n/i18n.hpp"

#include "i18n/display_format.hpp"
#include "i18n/locale_negotiation.hpp"
#include "i18n/localizer.hpp"

#include <memory>

namespace file_explorer::i18n {
namespace {

// Bundles are per thread: built on a thread's first message and rebuilt only if the
// negotiated locale differs from the one they were built for.
Localizer const& thread_localizer()
{
    thread_local std::unique_ptr<Localizer> localizer;
    std::string const& locale = negotiated_locale();
    if (!localizer || localizer->locale() != locale)
        localizer = std::make_unique<Localizer>(locale);
    return *localizer;
}

constexpr int64_t max_epoch_ms = 185480451503999999;

} // namespace

std::string tr(std::string_view id)
{
    // A single empty argument list is built once and shared, so tr does not build one on each
    // call.
    static Args const no_args;
    return thread_localizer().format(id, no_args);
}

std::string tr_args(std::string_view id, Args const& args)
{
    return thread_localizer().format(id, args);
}

std::string format_bytes(uint64_t bytes)
{
    return format_bytes_in(negotiated_locale(), bytes);
}

std::string format_local_time(std::chrono::system_clock::time_point when)
{
    // floor rounds toward negative infinity, so 1.5 s before the epoch becomes -2 s rather than -1
    // s.
    auto const seconds = std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count();
    auto const local = to_local_tm(seconds);
    if (!local)
        return tr("files-time-unknown");
    return format_local_tm_in(negotiated_locale(), *local);
}

std::string format_local_time(struct timespec const& when)
{
    auto const local = to_local_tm(int64_t(when.tv_sec));
    if (!local)
        return tr("files-time-unknown");
    return format_local_tm_in(negotiated_locale(), *local);
}

std::string format_epoch_ms(int64_t ms)
{
    // Checking the range first keeps ms / 1000 non-negative, where truncating division equals
    // flooring.
    if (ms < 0 || ms > max_epoch_ms)
        return tr("files-time-unknown");
    auto const local = to_local_tm(ms / 1000);
    if (!local)
        return tr("files-time-unknown");
    return format_local_tm_in(negotiated_locale(), *local);
}

} // namespace file_explorer::i18n
