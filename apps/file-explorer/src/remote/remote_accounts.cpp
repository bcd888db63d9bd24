/*
 * Turns stored account records into the summaries the explorer shows. summarize_accounts goes
 * through the store in order, looks up each account's sync status by id, and keeps only the
 * accounts that summarize_account accepts. An account passes when its provider is "webdav" or
 * "nextcloud", when a Nextcloud account has not been turned off by a boolean "use_files" setting,
 * and when its https server URL has a host part that valid_host_with_port accepts. Labels and
 * texts come from two tables indexed by the status value.
 */
#include "remote/remote_accounts.hpp"

#include "remote/propfind.hpp"

#include <algorithm>
#include <cctype>

namespace file_explorer::remote {

using platform::services::accounts::AccountRecord;
using platform::services::accounts::AccountStore;
using platform::services::accounts::SyncStatus;

// Indexed by the enum value in declaration order; a value past 6 is clamped to the last entry.
std::string_view status_label(RemoteStatus status)
{
    static constexpr std::string_view labels[] = { "Disabled", "Not checked yet", "Connecting", "Ready to mount", "Offline",
        "Sign-in required", "Needs attention" };
    return labels[std::min<std::size_t>(std::size_t(status), 6)];
}

std::string_view status_text(RemoteStatus status)
{
    static constexpr std::string_view texts[] = { "This account is disabled in Settings",
        "The account has not been checked yet", "This account is connecting", "The remote file account is ready",
        "This account is waiting for a network connection", "Sign in again in Settings before opening files",
        "This account needs attention in Settings" };
    // Same order and clamping as status_label.
    return texts[std::min<std::size_t>(std::size_t(status), 6)];
}

namespace {

bool valid_port(std::string_view port)
{
    if (port.empty() || port.size() > 5 || !std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // At most five digits, so stoi cannot overflow; "0" and "65536" are refused, and signs never
    // pass the digit check.
    int const value = std::stoi(std::string(port));
    return value >= 1 && value <= 65535;
}

bool valid_hostname(std::string_view host)
{
    if (host.empty() || host.size() > 253)
        return false;
    std::size_t start = 0;
    // One label per pass; a leading, trailing or doubled dot yields an empty label, so "a.com." is
    // refused.
    while (start <= host.size()) {
        auto dot = host.find('.', start);
        auto label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (unsigned char c : label)
            if (!std::isalnum(c) && c != '-')
                return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
    return false;
}

std::string_view trim(std::string_view text)
{
    // The range from '\t' to '\r' also covers newline, vertical tab, form feed and carriage
    // return.
    auto space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The first `limit` code points of UTF-8 `text`.
std::string first_characters(std::string_view text, std::size_t limit)
{
    std::size_t count = 0, i = 0;
    for (; i < text.size(); ++i) {
        // The test trips on the lead byte of character limit+1, so the cut never splits a
        // sequence: with limit 2, "aéb" stops at index 3 and keeps "aé".
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80 && count++ == limit)
            break;
    }
    return std::string(text.substr(0, i));
}

}

bool valid_host_with_port(std::string_view host)
{
    if (host.empty() || host.size() > 253)
        return false;
    if (host.front() == '[') {
        auto close = host.find(']');
        // The closing bracket must come at index 3 or later, which means at least two characters
        // sit inside, as in "[::]".
        if (close == std::string_view::npos || close < 3)
            return false;
        auto inside = host.substr(1, close - 1);
        // Only the characters are checked: hex digits, colons, and dots for embedded IPv4 forms.
        if (!std::ranges::all_of(inside, [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }))
            return false;
        auto rest = host.substr(close + 1);
        return rest.empty() || (rest.front() == ':' && valid_port(rest.substr(1)));
    }
    // Without a colon, substr(0, npos) below is the whole text; "host:443" splits into "host" and
    // "443".
    auto colon = host.find(':');
    if (colon != std::string_view::npos && !valid_port(host.substr(colon + 1)))
        return false;
    return valid_hostname(host.substr(0, colon));
}

std::optional<RemoteAccountSummary> summarize_account(AccountRecord const& account, std::optional<SyncStatus> sync)
{
    bool const nextcloud = account.provider == "nextcloud";
    if (!nextcloud && account.provider != "webdav")
        return std::nullopt;
    if (nextcloud) {
        auto use_files = account.settings.find("use_files");
        // Only an explicit boolean false excludes the account; a missing or non-boolean setting
        // keeps it.
        if (use_files != account.settings.end() && use_files->is_boolean() && !use_files->get<bool>())
            return std::nullopt;
    }
    auto const url = account.text_setting("server_url");
    constexpr std::string_view scheme = "https://";
    if (!url || !url->starts_with(scheme))
        return std::nullopt;
    std::string_view rest = std::string_view(*url).substr(scheme.size());
    // The text up to the first "/", or all of it when there is no path.
    auto const host = rest.substr(0, rest.find('/'));
    if (!valid_host_with_port(host))
        return std::nullopt;
    RemoteAccountSummary summary { .id = account.id, .host = std::string(host), .is_nextcloud = nextcloud };
    std::string const display = account.display_name.value_or("");
    auto const name = trim(display);
    summary.name = first_characters(name.empty() ? summary.provider_name() : name, 120);
    if (!account.enabled)
        summary.status = RemoteStatus::Disabled;
    else if (sync)
        summary.status = RemoteStatus(std::uint8_t(*sync) + 1);
    return summary;
}

std::vector<RemoteAccountSummary> summarize_accounts(AccountStore const& store,
    std::map<std::string, SyncStatus> const& statuses)
{
    std::vector<RemoteAccountSummary> summaries;
    for (auto const& account : store.accounts) {
        auto it = statuses.find(account.id);
        // An account with no entry in `statuses` is summarized without a sync status.
        if (auto summary = summarize_account(account, it == statuses.end() ? std::nullopt : std::optional(it->second)))
            summaries.push_back(std::move(*summary));
    }
    return summaries;
}

}
