// The thumbnailers the desktop has installed: ".thumbnailer" files in the "thumbnailers" folder of each
// data folder (a command with %i %o %s %u field codes and the MIME types it serves), and the MIME
// types of file names from the shared MIME database's globs.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::services {

struct DesktopThumbnailer {
    std::string mime_type;
    // The Exec line split into words, field codes still in place, the program as found on PATH.
    std::vector<std::string> command;
};

// One ".thumbnailer" file as written.
struct ThumbnailerEntry {
    std::string try_exec;
    std::vector<std::string> exec;
    std::vector<std::string> mime_types;
};

// The [Thumbnailer Entry] group; nothing without an Exec line that splits.
std::optional<ThumbnailerEntry> parse_thumbnailer_entry(std::string_view text);
// Splits an Exec value into words: spaces separate, double quotes group with \" \` \$ \\ inside.
std::optional<std::vector<std::string>> split_exec(std::string_view exec);

class DesktopThumbnailers {
public:
    // XDG_DATA_DIRS, or /usr/local/share:/usr/share when it is unset or empty; relative entries are skipped.
    static std::vector<std::filesystem::path> data_folders();
    // Earlier folders win: a ".thumbnailer" name or a MIME type is taken from the first that has it.
    // Thumbnailers whose programs are missing, or live outside the system folders that renders see,
    // are left out.
    static DesktopThumbnailers load(std::vector<std::filesystem::path> const& folders);
    // Loaded once for each value of XDG_DATA_DIRS and then shared.
    static std::shared_ptr<DesktopThumbnailers const> installed();

    // The thumbnailer for the file's type by its name, if any.
    DesktopThumbnailer const* for_path(std::filesystem::path const& path) const;
    bool empty() const { return m_by_mime.empty(); }

private:
    struct Glob {
        std::string mime_type;
        int weight = 0;
    };
    void read_globs(std::filesystem::path const& globs2);

    std::unordered_map<std::string, DesktopThumbnailer> m_by_mime;
    // Lower-case name suffixes after a dot ("mp4", "tar.gz") of the MIME types above.
    std::unordered_map<std::string, Glob> m_by_suffix;
};

}
