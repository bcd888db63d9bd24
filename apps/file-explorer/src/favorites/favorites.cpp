/*
 * Keeps the sidebar's favourite folders as a list of PlaceRecords. It builds the defaults from the
 * home folder and the toolkit's user folders, loads and saves the list as one path per line, and
 * adds, removes and reorders entries. Paths are compared through components_of, which drops empty
 * and "." components, so different spellings of one folder match. place_for_path turns a path into
 * a record and makes the home folder the fixed Home place; remove_favourite leaves fixed records
 * in place. Loading falls back to the defaults, and saving writes a temporary file that is renamed
 * over the old one.
 */
#include "favorites/favorites.hpp"

#include "i18n/i18n.hpp"
#include "model/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace file_explorer::favorites {

namespace stdfs = std::filesystem;
using platform::ui::UserDirKind;

namespace {

// The parts are views into the string they were split from, so a Components must not outlive it.
// The absolute flag takes part in equality, so "/a/b" and "a/b" differ.
struct Components {
    bool absolute = false;
    std::vector<std::string_view> parts;
    bool operator==(Components const&) const = default;
};

// Runs of "/", a trailing "/" and "." components say nothing about which folder is meant.
Components components_of(std::string const& bytes)
{
    Components out;
    out.absolute = !bytes.empty() && bytes.front() == '/';
    std::string_view rest = bytes;
    // Example: "/a//b/./c/" gives absolute true and parts {"a","b","c"}. The empty pieces between
    // and after slashes are dropped, and so is ".". A ".." is kept, so "/a/b/.." does not equal
    // "/a".
    while (!rest.empty()) {
        auto const slash = rest.find('/');
        std::string_view const part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view {} : rest.substr(slash + 1);
        if (!part.empty() && part != ".")
            out.parts.push_back(part);
    }
    return out;
}

// Never yields Home. Desktop, Publicshare and Templates share the plain Folder glyph. A kind
// outside the switch gives nullopt, and the callers then fall back to Folder.
std::optional<PlaceGlyph> glyph_for_kind(UserDirKind kind)
{
    switch (kind) {
    case UserDirKind::Documents: return PlaceGlyph::Documents;
    case UserDirKind::Downloads: return PlaceGlyph::Downloads;
    case UserDirKind::Music: return PlaceGlyph::Music;
    case UserDirKind::Pictures: return PlaceGlyph::Pictures;
    case UserDirKind::Videos: return PlaceGlyph::Videos;
    case UserDirKind::Desktop:
    case UserDirKind::Publicshare:
    case UserDirKind::Templates: return PlaceGlyph::Folder;
    }
    return std::nullopt;
}

// Only the five content kinds have a localized label; for the others nullptr makes
// default_favourites label the folder by its last component.
char const* label_id_for_kind(UserDirKind kind)
{
    switch (kind) {
    case UserDirKind::Documents: return "files-place-documents";
    case UserDirKind::Downloads: return "files-place-downloads";
    case UserDirKind::Music: return "files-place-music";
    case UserDirKind::Pictures: return "files-place-pictures";
    case UserDirKind::Videos: return "files-place-videos";
    default: return nullptr;
    }
}

// Fixed, so remove_favourite never takes it out. The path is kept exactly as given, not in its
// plain form.
PlaceRecord home_record(stdfs::path const& path)
{
    return { i18n::tr("files-place-home"), path, true, PlaceGlyph::Home };
}

// The last component as text; the whole path when there is none (the root, or a path ending in "..").
std::string label_of(stdfs::path const& path)
{
    auto const parts = components_of(path.native());
    if (parts.parts.empty() || parts.parts.back() == "..")
        return model::lossy_utf8(path.native());
    return model::lossy_utf8(parts.parts.back());
}

}

// The exact byte comparison is a cheap first check; links and ".." are never resolved.
bool same_folder(stdfs::path const& a, stdfs::path const& b)
{
    return a.native() == b.native() || components_of(a.native()) == components_of(b.native());
}

PlaceRecord place_for_path(stdfs::path const& path, std::optional<stdfs::path> const& home,
    platform::ui::UserDirs const& user_dirs)
{
    // With no home folder, "/" counts as home, so the root gets the fixed Home record.
    if (same_folder(path, home.value_or(stdfs::path("/"))))
        return home_record(path);
    PlaceGlyph glyph = PlaceGlyph::Folder;
    // The toolkit matches exactly, so it is asked about the plain form ("/home/u/Music/" is Music).
    auto const parts = components_of(path.native());
    // Example: "/home/u//Music/." is rebuilt as "/home/u/Music" before it is classified.
    stdfs::path plain = parts.absolute ? stdfs::path("/") : stdfs::path();
    for (auto const part : parts.parts)
        plain /= std::string(part);
    if (auto const kind = user_dirs.classify(plain)) {
        glyph = glyph_for_kind(*kind).value_or(PlaceGlyph::Folder);
        if (glyph == PlaceGlyph::Home)
            return home_record(path);
    }
    // The record keeps the path as given, while the label comes from its last real component.
    return { label_of(path), path, false, glyph };
}

FavouriteList default_favourites(stdfs::path const& home, platform::ui::UserDirs const& user_dirs)
{
    // Home is always first and fixed; the content places follow with localized labels where a
    // label id exists.
    FavouriteList list { home_record(home) };
    for (auto const& dir : user_dirs.content_places()) {
        char const* id = label_id_for_kind(dir.kind);
        list.push_back({ id ? i18n::tr(id) : label_of(dir.path), dir.path, false,
            glyph_for_kind(dir.kind).value_or(PlaceGlyph::Folder) });
    }
    return list;
}

FavouriteList load_favourites(stdfs::path const& config_folder, stdfs::path const& home,
    platform::ui::UserDirs const& user_dirs)
{
    std::ifstream in(config_folder / favourites_file_name, std::ios::binary);
    if (!in)
        return default_favourites(home, user_dirs);
    // The whole file is read before it is checked, so one invalid UTF-8 sequence anywhere rejects
    // every line, not just the bad one.
    std::string const text { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    if (in.bad() || !model::is_valid_utf8(text))
        return default_favourites(home, user_dirs);
    FavouriteList list;
    std::string_view rest = text;
    // Lines are split on '\n', and each line that is not blank becomes a record through
    // place_for_path. Duplicates are not filtered, and a line naming home becomes a fixed Home
    // record.
    while (!rest.empty()) {
        auto const newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view {} : rest.substr(newline + 1);
        // Trimming drops the carriage return of a CR LF line along with the blanks.
        line = model::trim_white_space(line);
        if (!line.empty())
            list.push_back(place_for_path(stdfs::path(std::string(line)), home, user_dirs));
    }
    if (list.empty())
        return default_favourites(home, user_dirs);
    return list;
}

void save_favourites(stdfs::path const& config_folder, FavouriteList const& list)
{
    // Errors here are not checked; a folder that could not be made shows up as a failed mkostemp
    // below.
    std::error_code ignored;
    stdfs::create_directories(config_folder, ignored);
    std::string text;
    // Paths are joined by '\n' with no trailing newline, which load_favourites reads back line by
    // line.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += '\n';
        model::append_lossy_utf8(text, list[i].path.native());
    }
    // A file the user replaced by a link (a dotfiles checkout) keeps the link: its target is rewritten.
    stdfs::path target = config_folder / favourites_file_name;
    // canonical follows the whole chain of links. If it fails, target stays the link itself, and
    // the rename then replaces the link.
    if (stdfs::is_symlink(target, ignored)) {
        auto resolved = stdfs::canonical(target, ignored);
        if (!ignored)
            target = std::move(resolved);
    }
    // The temporary file sits in the target's folder so the rename stays within one filesystem.
    // mkostemp rewrites the XXXXXX in place, which is why it gets a mutable string.
    std::string temporary = (target.parent_path() / ".favorites-XXXXXX").native();
    int const fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return;
    bool ok = true;
    std::string_view pending = text;
    // Retries on EINTR and advances past partial writes. A failed write or a zero-byte write ends
    // the loop with failure.
    while (ok && !pending.empty()) {
        ssize_t const n = ::write(fd, pending.data(), pending.size());
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            pending.remove_prefix(static_cast<std::size_t>(n));
    }
    // mkstemp makes the file private; keep the mode the list had, or the usual one for a new list.
    struct stat old {};
    // Keeps only the permission bits of the existing list, or uses 0644 when there is none.
    mode_t const mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    // fsync runs before the rename so the new text is on disk before it takes the name. close
    // always runs, even after an earlier failure, so the descriptor is never leaked.
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // On any failure the temporary file is unlinked and the old list is left untouched.
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0)
        ::unlink(temporary.c_str());
}

// Example: with "/home/u" listed, adding "/home/u/" returns false because same_folder matches
// them.
bool add_favourite(FavouriteList& list, stdfs::path const& path, std::optional<stdfs::path> const& home,
    platform::ui::UserDirs const& user_dirs)
{
    if (is_favourite(list, path))
        return false;
    list.push_back(place_for_path(path, home, user_dirs));
    return true;
}

bool remove_favourite(FavouriteList& list, stdfs::path const& path)
{
    // erase_if removes every match, so duplicates that came from the file all go at once.
    auto const removed = std::erase_if(list, [&](PlaceRecord const& place) {
        return !place.fixed && same_folder(place.path, path);
    });
    return removed > 0;
}

// Example: moving from 0 to 2 in [A,B,C] gives [B,C,A]. Fixed records can be moved like the
// others.
void move_favourite(FavouriteList& list, std::size_t from, std::size_t to)
{
    if (from >= list.size() || to >= list.size() || from == to)
        return;
    PlaceRecord moved = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
}

bool is_favourite(FavouriteList const& list, stdfs::path const& path)
{
    return std::ranges::any_of(list, [&](PlaceRecord const& place) { return same_folder(place.path, path); });
}

bool is_removable_favourite(FavouriteList const& list, stdfs::path const& path)
{
    return std::ranges::any_of(list,
        [&](PlaceRecord const& place) { return !place.fixed && same_folder(place.path, path); });
}

}
