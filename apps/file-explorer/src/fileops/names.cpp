/*
 * Applies the naming rules for new items: it checks a typed name, splits it into stem and
 * extension, builds numbered variants and probes which one is free. It then creates a folder or
 * renames an item under that name. create_folder chains validate_name, unique_destination
 * (inspect_slot over numbered_variant) and mkdirat. rename_item validates the name, checks any
 * existing target and renames without replacing. Every file-system call goes through the given
 * seam, and failures come back as localized texts.
 */
#include "fileops/names.hpp"

#include "fileops/fs_util.hpp"
#include "i18n/i18n.hpp"
#include "model/utf8.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace file_explorer::fileops {

using model::RawPath;

std::string display_text(std::string_view bytes) { return model::lossy_utf8(bytes); }

NameParts name_parts(std::string_view name)
{
    NameParts parts { std::string(name), std::string(name), std::nullopt };
    // "photo.tar.gz" gives stem "photo.tar" and extension "gz"; "notes" and ".profile" keep the
    // whole name as stem; "a." gets an empty extension, so its variants end in a dot.
    auto const dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension (".profile" has none).
    if (dot != std::string_view::npos && dot > 0) {
        parts.stem = std::string(name.substr(0, dot));
        parts.extension = std::string(name.substr(dot + 1));
    }
    return parts;
}

std::string numbered_variant(NameParts const& parts, int k)
{
    if (k <= 1)
        return parts.full;
    // Stem "report", extension "pdf" and k 3 give the suffix " 3.pdf" and the name "report 3.pdf".
    std::string const suffix = ' ' + std::to_string(k) + (parts.extension ? '.' + *parts.extension : std::string());
    // With no room left for even one character of the stem, the name stays too long and the
    // file system says so.
    std::size_t const limit = platform::fs::max_name_bytes;
    // room is the number of stem bytes that fit beside the suffix; utf8_prefix cuts there without
    // splitting a character.
    std::size_t const room = suffix.size() < limit ? limit - suffix.size() : 0;
    std::string_view const stem = platform::fs::utf8_prefix(parts.stem, room);
    // An empty prefix keeps the whole stem rather than giving a name with no stem.
    if (parts.stem.size() <= room || stem.empty())
        return parts.stem + suffix;
    return std::string(stem) + suffix;
}

platform::Result<std::string> validate_name(std::string_view typed)
{
    // Trimmed first, so " a " is checked and returned as "a", and a name made only of white space
    // counts as empty.
    std::string_view const name = model::trim_white_space(typed);
    if (name.empty())
        return platform::error(i18n::tr("files-name-empty"));
    if (name.find('/') != std::string_view::npos || name == "." || name == "..")
        return platform::error(i18n::tr("files-name-slash"));
    // A NUL would silently cut the name short at the system call.
    if (name.find('\0') != std::string_view::npos)
        return platform::error(i18n::tr("files-name-invalid"));
    return std::string(name);
}

platform::Result<SlotState> inspect_slot(RawPath const& candidate, FsSeam& seam)
{
    struct stat st {};
    // Without following links, a dangling link still occupies the name, so it counts as Taken.
    if (seam.fstatat(FsStep::Inspect, AT_FDCWD, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return SlotState::Taken;
    // errno is saved at once, before building the message can overwrite it.
    int const error = errno;
    if (error == ENOENT)
        return SlotState::Free;
    return platform::error(i18n::tr_args("files-destination-inspect-failed",
        { { "path", display_text(candidate.native()) }, { "error", errno_text(error) } }));
}

platform::Result<RawPath> unique_destination(RawPath const& folder, std::string_view wanted, FsSeam& seam)
{
    auto const parts = name_parts(wanted);
    // Variants are tried in order and the first free one wins; an inspect error ends the search
    // instead of skipping that variant.
    for (int k = 1; k <= max_name_variant; ++k) {
        RawPath candidate(join_path(folder.native(), numbered_variant(parts, k)));
        auto const slot = inspect_slot(candidate, seam);
        if (!slot)
            return std::unexpected(slot.error());
        if (*slot == SlotState::Free)
            return candidate;
    }
    return platform::error(i18n::tr_args("files-destination-names-exhausted",
        { { "name", display_text(wanted) }, { "path", display_text(folder.native()) } }));
}

platform::Result<RawPath> create_folder(RawPath const& parent, std::string_view typed, FsSeam& seam)
{
    auto name = validate_name(typed);
    if (!name) {
        // An empty name gets the folder-specific text; other validation errors pass through
        // unchanged.
        if (model::trim_white_space(typed).empty())
            return platform::error(i18n::tr("files-folder-name-empty"));
        return std::unexpected(name.error());
    }
    auto target = unique_destination(parent, *name, seam);
    if (!target)
        return target;
    // If something took the name after the probe, mkdirat fails with EEXIST, so nothing is
    // replaced.
    if (seam.mkdirat(FsStep::CreateFolder, AT_FDCWD, target->c_str(), 0777) != 0)
        return platform::error(errno_text(errno));
    return target;
}

namespace {

bool canonical_equal(RawPath const& a, RawPath const& b)
{
    std::error_code ec_a, ec_b;
    // canonical resolves links and needs both paths to exist; any error makes the two unequal.
    auto const ca = std::filesystem::canonical(std::filesystem::path(a.native()), ec_a);
    auto const cb = std::filesystem::canonical(std::filesystem::path(b.native()), ec_b);
    return !ec_a && !ec_b && ca == cb;
}

}

platform::Result<void> rename_item(RawPath const& item, std::string_view typed, FsSeam& seam)
{
    auto name = validate_name(typed);
    if (!name)
        return std::unexpected(name.error());
    auto const split = split_path(item.native());
    if (!split.has_parent)
        return platform::error(i18n::tr("files-no-parent"));
    RawPath const target(join_path(split.parent, *name));
    // The same path or the same name means there is nothing to do, and the rename succeeds.
    if (target == item || split.name == *name)
        return {};
    auto const exists = [&] { return platform::error(i18n::tr_args("files-name-exists", { { "name", *name } })); };

    struct stat target_st {};
    // An existing target is allowed only when both paths resolve to the same canonical path, that
    // is, the target is the item itself.
    if (seam.fstatat(FsStep::Rename, AT_FDCWD, target.c_str(), &target_st, AT_SYMLINK_NOFOLLOW) == 0) {
        struct stat item_st {};
        bool const item_readable
            = seam.fstatat(FsStep::Rename, AT_FDCWD, item.c_str(), &item_st, AT_SYMLINK_NOFOLLOW) == 0;
        // A link on either side, or an item that cannot be read, counts as a clash without
        // resolving anything.
        if (S_ISLNK(target_st.st_mode) || !item_readable || S_ISLNK(item_st.st_mode))
            return exists();
        if (!canonical_equal(item, target))
            return exists();
    }
    // No-replace even though the target looked free: another program may take it in between.
    int const result = rename_no_replace(seam, FsStep::Rename, AT_FDCWD, item.c_str(), AT_FDCWD, target.c_str());
    // EEXIST from the rename itself is the same clash as one found above.
    if (result == EEXIST)
        return exists();
    if (result != 0)
        return platform::error(errno_text(result));
    return {};
}

}
