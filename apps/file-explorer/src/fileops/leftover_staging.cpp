#include "fileops/leftover_staging.hpp"

#include "fileops/fs_util.hpp"
#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "i18n/i18n.hpp"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

namespace file_explorer::fileops {

using model::RawPath;

namespace {

// A version-4 UUID in lower-case hyphenated form, as the transfer engine writes it.
bool is_uuid_text(std::string_view text)
{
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

HeldItem held_type(mode_t mode)
{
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
    if (!name.starts_with(staging_prefix))
        return false;
    if (name.starts_with(quarantine_prefix) && is_uuid_text(name.substr(std::strlen(quarantine_prefix))))
        return true;
    return is_uuid_text(name.substr(std::strlen(staging_prefix)));
}

std::optional<LeftoverTransfer> inspect_leftover(RawPath const& folder, std::string_view name)
{
    if (!is_leftover_transfer_name(name))
        return std::nullopt;
    bool const quarantine = name.starts_with(quarantine_prefix) && is_uuid_text(name.substr(std::strlen(quarantine_prefix)));
    LeftoverTransfer found { RawPath(join_path(folder.native(), name)),
        quarantine ? LeftoverKind::SourceQuarantine : LeftoverKind::Staging, HeldItem::Nothing, {} };
    struct stat st {};
    if (::lstat(found.path.c_str(), &st) != 0)
        return std::nullopt;
    if (quarantine) {
        found.holds = held_type(st.st_mode);
        found.item = found.path;
        return found;
    }
    if (!S_ISDIR(st.st_mode))
        return std::nullopt;
    RawPath payload(join_path(found.path.native(), "payload"));
    if (::lstat(payload.c_str(), &st) == 0) {
        found.holds = held_type(st.st_mode);
        found.item = std::move(payload);
    }
    return found;
}

std::vector<LeftoverTransfer> find_leftover_transfers(RawPath const& folder)
{
    std::vector<LeftoverTransfer> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return out;
    std::size_t const prefix_length = std::strlen(staging_prefix);
    while (dirent const* entry = ::readdir(dir)) {
        // Everything else is passed over on its first bytes: no status read, no allocation.
        if (std::strncmp(entry->d_name, staging_prefix, prefix_length) != 0)
            continue;
        if (auto found = inspect_leftover(folder, entry->d_name))
            out.push_back(std::move(*found));
    }
    ::closedir(dir);
    std::ranges::sort(out, [](auto const& a, auto const& b) { return a.path.native() < b.path.native(); });
    return out;
}

void log_leftover_transfers(std::vector<LeftoverTransfer> const& leftovers)
{
    for (auto const& leftover : leftovers) {
        if (leftover.holds == HeldItem::Nothing)
            continue;
        if (leftover.kind == LeftoverKind::Staging)
            spdlog::warn("Files transfer staging left behind holds {} that may be the only copy of a moved item: {}",
                held_text(leftover.holds), display_text(leftover.item.native()));
        else
            spdlog::warn("Files source quarantine left behind holds {} of an interrupted move: {}",
                held_text(leftover.holds), display_text(leftover.item.native()));
    }
}

std::optional<std::string> leftover_status_text(std::vector<LeftoverTransfer> const& leftovers)
{
    auto const holding = std::ranges::count_if(leftovers, [](auto const& l) { return l.holds != HeldItem::Nothing; });
    auto const first = std::ranges::find_if(leftovers, [](auto const& l) { return l.holds != HeldItem::Nothing; });
    if (first == leftovers.end())
        return std::nullopt;
    return i18n::tr_args("files-transfer-leftover",
        { { "path", display_text(first->item.native()) }, { "count", static_cast<std::int64_t>(holding) } });
}

}
