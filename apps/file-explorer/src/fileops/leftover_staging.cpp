/*
 * Finds the private transfer and extraction folders left in a folder and reports them.
 * find_leftover_transfers lists the folder once and filters on the name alone. inspect_leftover
 * then reads each match without following links to decide its kind and what it holds, and the
 * result is sorted by path. log_leftover_transfers and leftover_status_text turn that list into
 * warnings and one status text, and both skip leftovers that hold nothing. An extraction folder
 * whose process is still alive is skipped, since it is still at work.
 */
#include "fileops/leftover_staging.hpp"

#include "fileops/fs_util.hpp"
#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "i18n/i18n.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_explorer::fileops {

using model::RawPath;

namespace {

// A version-4 UUID in lower-case hyphenated form, as the transfer engine writes it.
bool is_uuid_text(std::string_view text)
{
    // Exactly 36 characters, with hyphens at 8, 13, 18 and 23 and lower-case hex digits elsewhere;
    // upper-case hex is refused.
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

constexpr std::string_view extracting_marker = ".extracting-";

// A decimal number without a leading zero (except "0" itself), of at most max_digits digits.
std::optional<long long> decimal(std::string_view text, std::size_t max_digits)
{
    // A leading zero is refused so each value has one spelling, and ten digits still fit in long
    // long; for example "007" gives nothing and "0" gives 0.
    if (text.empty() || text.size() > max_digits || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    long long value = 0;
    for (char const c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool process_running(int pid)
{
    // A folder carrying this process's own id is treated as not running, so it is inspected as
    // left over.
    if (pid == ::getpid())
        return false;
    // Signal 0 only checks that the process exists. EPERM means it exists under another user, so
    // it still counts as running; any other failure counts as gone.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool folder_is_empty(char const* path)
{
    // A folder that cannot be opened counts as not empty, so its extraction folder is reported as
    // holding a folder.
    DIR* dir = ::opendir(path);
    if (!dir)
        return false;
    bool empty = true;
    // Stops at the first name other than "." and "..", so a large folder is never read whole.
    while (dirent const* entry = ::readdir(dir)) {
        std::string_view const name = entry->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

std::optional<LeftoverTransfer> inspect_extraction(RawPath const& folder, std::string_view name, int pid)
{
    if (process_running(pid))
        return std::nullopt;
    LeftoverTransfer found { RawPath(join_path(folder.native(), name)), LeftoverKind::Extraction, HeldItem::Nothing, {} };
    struct stat st {};
    // lstat means a link or a file under this name is not taken for an extraction folder, so
    // nothing is reported.
    if (::lstat(found.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    // An empty extraction folder keeps holds at Nothing, so it is neither logged nor counted.
    if (!folder_is_empty(found.path.c_str())) {
        found.holds = HeldItem::Folder;
        found.item = found.path;
    }
    return found;
}

HeldItem held_type(mode_t mode)
{
    // The mode comes from lstat, so a symbolic link is reported as Link and never as what it
    // points to.
    if (S_ISREG(mode))
        return HeldItem::File;
    if (S_ISDIR(mode))
        return HeldItem::Folder;
    if (S_ISLNK(mode))
        return HeldItem::Link;
    return HeldItem::Other;
}


char const* held_text(HeldItem held)
{
    // There is no default, so every enumerator is listed; Nothing breaks out to the text after the
    // switch.
    switch (held) {
    case HeldItem::File: return "a file";
    case HeldItem::Folder: return "a folder";
    case HeldItem::Link: return "a symbolic link";
    case HeldItem::Other: return "a special item";
    case HeldItem::Nothing: break;
    }
    return "nothing";
}

}

bool is_leftover_transfer_name(std::string_view name)
{
    // A name without staging_prefix is refused before the quarantine test, so a quarantine name is
    // accepted only when it also starts with staging_prefix.
    if (!name.starts_with(staging_prefix))
        return false;
    if (name.starts_with(quarantine_prefix) && is_uuid_text(name.substr(std::strlen(quarantine_prefix))))
        return true;
    return is_uuid_text(name.substr(std::strlen(staging_prefix)));
}

int extraction_folder_process(std::string_view name)
{
    // rfind takes the last marker, so a destination name that itself contains ".extracting-" still
    // parses. Example: ".photos.extracting-4211-0" has its marker at 7, rest "4211-0", pid 4211
    // and attempt 0.
    auto const marker = name.rfind(extracting_marker);
    // A dot, at least one byte of destination name, then the marker.
    if (!name.starts_with('.') || marker == std::string_view::npos || marker < 2)
        return 0;
    std::string_view const rest = name.substr(marker + extracting_marker.size());
    // The first dash splits pid from attempt, so "12-3-4" fails because the attempt "3-4" is not
    // decimal.
    auto const dash = rest.find('-');
    if (dash == std::string_view::npos)
        return 0;
    auto const pid = decimal(rest.substr(0, dash), 10);
    auto const attempt = decimal(rest.substr(dash + 1), 3);
    // Zero is the result that means "not one", so it cannot also be a pid, and a value above
    // INT_MAX would not fit the int result.
    if (!pid || !attempt || *pid == 0 || *pid > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(*pid);
}

bool is_leftover_name(std::string_view name)
{
    return is_leftover_transfer_name(name) || extraction_folder_process(name) != 0;
}

std::optional<LeftoverTransfer> inspect_leftover(RawPath const& folder, std::string_view name)
{
    // Extraction names are tried first; a name that matches neither kind gives nothing.
    if (int const pid = extraction_folder_process(name))
        return inspect_extraction(folder, name, pid);
    if (!is_leftover_transfer_name(name))
        return std::nullopt;
    // The same test as in is_leftover_transfer_name, repeated here to pick the kind.
    bool const quarantine = name.starts_with(quarantine_prefix) && is_uuid_text(name.substr(std::strlen(quarantine_prefix)));
    LeftoverTransfer found { RawPath(join_path(folder.native(), name)),
        quarantine ? LeftoverKind::SourceQuarantine : LeftoverKind::Staging, HeldItem::Nothing, {} };
    struct stat st {};
    // A name that has vanished since the listing gives nothing.
    if (::lstat(found.path.c_str(), &st) != 0)
        return std::nullopt;
    // A quarantine is the moved item itself, of any type, so it skips the folder check below.
    if (quarantine) {
        found.holds = held_type(st.st_mode);
        found.item = found.path;
        return found;
    }
    // A staging name on something other than a folder is not a staging area and is skipped.
    if (!S_ISDIR(st.st_mode))
        return std::nullopt;
    RawPath payload(join_path(found.path.native(), "payload"));
    // Without a payload the staging folder is still returned with holds Nothing, so it is listed
    // but never logged or counted.
    if (::lstat(payload.c_str(), &st) == 0) {
        found.holds = held_type(st.st_mode);
        found.item = std::move(payload);
    }
    return found;
}

std::vector<LeftoverTransfer> find_leftover_transfers(RawPath const& folder)
{
    std::vector<LeftoverTransfer> out;
    // A folder that cannot be opened gives an empty list, not an error.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return out;
    std::size_t const prefix_length = std::strlen(staging_prefix);
    while (dirent const* entry = ::readdir(dir)) {
        // Everything else is passed over on its name: no status read, no allocation.
        if (std::strncmp(entry->d_name, staging_prefix, prefix_length) != 0 && extraction_folder_process(entry->d_name) == 0)
            continue;
        // inspect_leftover repeats the name checks and then reads the item's status.
        if (auto found = inspect_leftover(folder, entry->d_name))
            out.push_back(std::move(*found));
    }
    ::closedir(dir);
    // readdir order is arbitrary, so sorting by path bytes keeps the list stable, and with it the
    // leftover named in the status text.
    std::ranges::sort(out, [](auto const& a, auto const& b) { return a.path.native() < b.path.native(); });
    return out;
}

void log_leftover_transfers(std::vector<LeftoverTransfer> const& leftovers)
{
    for (auto const& leftover : leftovers) {
        if (leftover.holds == HeldItem::Nothing)
            continue;
        // Any kind other than Staging and Extraction gets the quarantine message.
        if (leftover.kind == LeftoverKind::Staging)
            spdlog::warn("Files transfer staging left behind holds {} that may be the only copy of a moved item: {}",
                held_text(leftover.holds), display_text(leftover.item.native()));
        else if (leftover.kind == LeftoverKind::Extraction)
            spdlog::warn("Files extraction folder left behind by an interrupted extraction holds what it had written: {}",
                display_text(leftover.item.native()));
        else
            spdlog::warn("Files source quarantine left behind holds {} of an interrupted move: {}",
                held_text(leftover.holds), display_text(leftover.item.native()));
    }
}

std::optional<std::string> leftover_status_text(std::vector<LeftoverTransfer> const& leftovers)
{
    // holding gives the message its count and first gives its path. For example, three leftovers
    // with an empty middle one give count 2 and the first one's item.
    auto const holding = std::ranges::count_if(leftovers, [](auto const& l) { return l.holds != HeldItem::Nothing; });
    auto const first = std::ranges::find_if(leftovers, [](auto const& l) { return l.holds != HeldItem::Nothing; });
    // When no leftover holds anything there is no text, even if empty staging folders exist.
    if (first == leftovers.end())
        return std::nullopt;
    return i18n::tr_args("files-transfer-leftover",
        { { "path", display_text(first->item.native()) }, { "count", static_cast<std::int64_t>(holding) } });
}

}
