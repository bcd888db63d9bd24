/*
 * Finds the home folder and the XDG user directories. Home comes from a process-wide override
 * slot, then HOME, then the password database. UserDirs gives every kind its English fallback
 * under home, then lets each valid line of a user-dirs.dirs text replace it; from_system only
 * finds and reads that file, then hands its text to parse. Lookups compare lexically normalised
 * paths, so trailing slashes and dot segments still match.
 */
#include "platform/ui/user_dirs.hpp"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace platform::ui {

namespace {

std::optional<std::filesystem::path>& override_slot()
{
    static std::optional<std::filesystem::path> slot;
    return slot;
}

struct KindName {
    UserDirKind kind;
    char const* key;
    char const* fallback;
};

// Each kind's key in user-dirs.dirs and its folder name under home when the file does not set it;
// parse builds m_dirs in this order.
constexpr KindName kinds[] = {
    { UserDirKind::Desktop, "XDG_DESKTOP_DIR", "Desktop" },
    { UserDirKind::Documents, "XDG_DOCUMENTS_DIR", "Documents" },
    { UserDirKind::Downloads, "XDG_DOWNLOAD_DIR", "Downloads" },
    { UserDirKind::Music, "XDG_MUSIC_DIR", "Music" },
    { UserDirKind::Pictures, "XDG_PICTURES_DIR", "Pictures" },
    { UserDirKind::Publicshare, "XDG_PUBLICSHARE_DIR", "Public" },
    { UserDirKind::Templates, "XDG_TEMPLATES_DIR", "Templates" },
    { UserDirKind::Videos, "XDG_VIDEOS_DIR", "Videos" },
};

// A value is "$HOME/relative" or "/absolute", in double quotes, with \" and \\ escapes.
std::optional<std::filesystem::path> parse_value(std::string_view value, std::filesystem::path const& home)
{
    // Both quotes are required; an unquoted value or a lone quote yields nullopt and the line is
    // skipped.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::nullopt;
    value = value.substr(1, value.size() - 2);
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash keeps the next character literally; a trailing backslash with nothing after
        // it is kept as itself.
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        unescaped.push_back(value[i]);
    }
    // With home /h, "$HOME/Music" gives /h/Music and "$HOME" alone gives /h; "$HOMEX" is rejected
    // because what follows is not a slash.
    if (unescaped.starts_with("$HOME")) {
        auto rest = std::string_view(unescaped).substr(5);
        if (rest.empty())
            return home;
        if (rest.front() != '/')
            return std::nullopt;
        return home / std::filesystem::path(rest.substr(1));
    }
    if (unescaped.starts_with("/"))
        return std::filesystem::path(unescaped);
    return std::nullopt;
}

// "/a/b/" and "/a/./b" name "/a/b".
std::filesystem::path normal(std::filesystem::path const& p)
{
    auto n = p.lexically_normal();
    // lexically_normal leaves a trailing slash as an empty filename, which is dropped here; the
    // root keeps its slash, so "/" stays "/".
    if (!n.has_filename() && n.has_parent_path() && n != n.root_path())
        n = n.parent_path();
    return n;
}

}

void set_home_override(std::optional<std::filesystem::path> home) { override_slot() = std::move(home); }

std::optional<std::filesystem::path> home_override() { return override_slot(); }

std::filesystem::path home_folder()
{
    if (auto o = override_slot())
        return *o;
    if (char const* home = std::getenv("HOME"); home && *home)
        return home;
    if (auto const* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

UserDirs UserDirs::parse(std::string const& text, std::filesystem::path const& home)
{
    UserDirs dirs;
    dirs.m_home = home;
    // Every kind starts with a fallback, so path() answers for all eight kinds even when the text
    // is empty.
    for (auto const& k : kinds)
        dirs.m_dirs.push_back({ k.kind, home / k.fallback });
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#')
            continue;
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        auto key = std::string_view(line).substr(0, eq);
        auto value = parse_value(std::string_view(line).substr(eq + 1), home);
        if (!value)
            continue;
        // Each matching line overwrites the path, so a later line for the same key wins.
        for (auto& dir : dirs.m_dirs) {
            for (auto const& k : kinds) {
                if (k.kind == dir.kind && key == k.key)
                    dir.path = *value;
            }
        }
    }
    return dirs;
}

UserDirs UserDirs::from_system(std::filesystem::path const& home)
{
    std::filesystem::path config;
    // Only an absolute XDG_CONFIG_HOME is used; an empty or relative one falls back to
    // home/.config.
    if (char const* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        config = xdg;
    else
        config = home / ".config";
    std::ifstream in(config / "user-dirs.dirs");
    std::stringstream buffer;
    // A missing file leaves the buffer empty, so parse returns only the fallbacks.
    if (in)
        buffer << in.rdbuf();
    return parse(buffer.str(), home);
}

std::optional<std::filesystem::path> UserDirs::path(UserDirKind kind) const
{
    for (auto const& dir : m_dirs) {
        if (dir.kind == kind)
            return dir.path;
    }
    return std::nullopt;
}

std::optional<UserDirKind> UserDirs::classify(std::filesystem::path const& path) const
{
    auto wanted = normal(path);
    // Home is never classified, even when a user directory is set to home itself.
    if (wanted == normal(m_home))
        return std::nullopt;
    for (auto const& dir : m_dirs) {
        if (normal(dir.path) == wanted)
            return dir.kind;
    }
    return std::nullopt;
}

std::vector<UserDir> UserDirs::content_places() const
{
    std::vector<UserDir> places;
    for (auto kind : { UserDirKind::Documents, UserDirKind::Downloads, UserDirKind::Pictures, UserDirKind::Music,
             UserDirKind::Videos }) {
        auto p = path(kind);
        std::error_code ec;
        // The error_code overload makes a missing or unreadable folder drop out instead of
        // throwing; a folder set to home itself is left out too.
        if (p && normal(*p) != normal(m_home) && std::filesystem::is_directory(*p, ec))
            places.push_back({ kind, *p });
    }
    return places;
}

}
