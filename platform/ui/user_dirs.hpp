// The user's folders: home (with the toolkit's override) and the XDG user directories.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// A home folder set by the toolkit (screenshots, tests) in place of the user's own.
void set_home_override(std::optional<std::filesystem::path> home);
std::optional<std::filesystem::path> home_override();
// The override when set, else $HOME, else the password database's entry, else "/".
std::filesystem::path home_folder();

enum class UserDirKind { Desktop, Documents, Downloads, Music, Pictures, Publicshare, Templates, Videos };

struct UserDir {
    UserDirKind kind;
    std::filesystem::path path;
};

class UserDirs {
public:
    // Reads $XDG_CONFIG_HOME/user-dirs.dirs (or ~/.config/user-dirs.dirs) relative to `home`;
    // folders it does not name take their usual English names under home.
    static UserDirs from_system(std::filesystem::path const& home);
    // Parses the text of a user-dirs.dirs file.
    static UserDirs parse(std::string const& text, std::filesystem::path const& home);

    std::optional<std::filesystem::path> path(UserDirKind kind) const;
    // Which user folder `path` is, if any (exact match; home itself is none).
    std::optional<UserDirKind> classify(std::filesystem::path const& path) const;
    // The content folders shown as places, in order: Documents, Downloads, Pictures, Music,
    // Videos — only those that exist and are not the home folder itself.
    std::vector<UserDir> content_places() const;
    std::filesystem::path const& home() const { return m_home; }

private:
    std::filesystem::path m_home;
    std::vector<UserDir> m_dirs;
};

}
