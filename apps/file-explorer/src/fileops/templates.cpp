/*
 * Finds the user's Templates folder, lists the template files in it, and gives each one a stable
 * id from a hash of its path. find_template maps an id back to a file by listing the folder again
 * and hashing each candidate, so an id stays usable only while that exact path is still listed. A
 * new file is made by a plain copy through transfer_item, and new_file_from_template adds
 * localized status text to the result.
 */
#include "fileops/templates.hpp"

#include "fileops/fs_util.hpp"
#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "i18n/i18n.hpp"
#include "model/utf8.hpp"
#include "platform/ui/user_dirs.hpp"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>

namespace file_explorer::fileops {

using model::RawPath;

namespace {


}

std::optional<RawPath> templates_folder(std::optional<RawPath> const& home)
{
    // The environment variable wins whenever it is usable. The path is not checked for existence
    // or for being absolute.
    if (char const* value = std::getenv("XDG_TEMPLATES_DIR")) {
        std::string_view const text = value;
        // Invalid UTF-8 or an all-blank value falls through to the home folder.
        if (model::is_valid_utf8(text)) {
            std::string_view const trimmed = model::trim_white_space(text);
            if (!trimmed.empty())
                return RawPath(std::string(trimmed));
        }
    }
    if (!home || home->empty())
        return std::nullopt;
    // A home of "/home/u" gives "/home/u/Templates".
    return RawPath(join_path(home->native(), "Templates"));
}

std::optional<RawPath> templates_folder() { return templates_folder(RawPath(platform::ui::home_folder())); }

std::vector<RawPath> list_templates(RawPath const& folder)
{
    std::vector<RawPath> out;
    // A folder that cannot be opened gives an empty list, not an error.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return out;
    int const dir_fd = ::dirfd(dir);
    while (dirent const* entry = ::readdir(dir)) {
        std::string_view const name = entry->d_name;
        // The leading-dot test hides dot files and also skips the "." and ".." entries.
        if (name.empty() || name.front() == '.')
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW makes a link stat as a link, never as its target, so it fails
        // S_ISREG. Entries that cannot be stat'ed are skipped as well.
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        out.emplace_back(join_path(folder.native(), name));
    }
    ::closedir(dir);
    // readdir order is unspecified; sorting by path bytes gives the menu a stable order.
    std::ranges::sort(out, [](RawPath const& a, RawPath const& b) { return a.native() < b.native(); });
    return out;
}

std::vector<RawPath> list_templates()
{
    auto const folder = templates_folder();
    return folder ? list_templates(*folder) : std::vector<RawPath> {};
}

std::string template_resource_id(RawPath const& template_path)
{
    // Idempotent and thread-safe; SHA-256 works without it, but the library asks for it.
    [[maybe_unused]] static int const initialised = sodium_init();
    // The bytes are converted to UTF-8 with replacement first, so the hash input is always text.
    std::string const text = model::lossy_utf8(template_path.native());
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<unsigned char const*>(text.data()), text.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string id = "files.template:";
    // 16 digest bytes give 32 hex digits, high nibble first, so the byte 0xa3 becomes "a3".
    for (int i = 0; i < 16; ++i) {
        id += hex[digest[i] >> 4];
        id += hex[digest[i] & 0xF];
    }
    return id;
}

std::string template_label(RawPath const& template_path)
{
    auto const parts = name_parts(template_path.filename());
    return i18n::tr_args("files-new-from-template", { { "name", display_text(parts.stem) } });
}

platform::Result<RawPath> find_template(std::optional<RawPath> const& folder, std::string_view resource_id)
{
    if (!folder)
        return platform::error("the Templates directory is unavailable");
    // The first listed template whose id matches is returned. The folder is read once per call.
    for (auto const& candidate : list_templates(*folder)) {
        if (template_resource_id(candidate) == resource_id)
            return candidate;
    }
    return platform::error("the template is no longer available");
}

platform::Result<RawPath> create_from_template(RawPath const& template_path, RawPath const& folder)
{
    // Copy mode leaves the template in place. Name choice and the never-replace rule come from
    // transfer_item.
    return transfer_item(template_path, folder, TransferMode::Copy);
}

NewFileOutcome new_file_from_template(RawPath const& template_path, RawPath const& folder)
{
    auto created = create_from_template(template_path, folder);
    // On failure there is no path to select, and reload stays false.
    if (!created)
        return { std::nullopt, i18n::tr_args("files-new-file-failed", { { "error", created.error() } }), false };
    // Only a successful creation asks for a reload, along with the new path.
    return { std::move(*created), i18n::tr("files-created-file"), true };
}

}
