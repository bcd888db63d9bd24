#include "model/folder_listing.hpp"

#include "model/mime_guess.hpp"
#include "model/projection_readers.hpp"
#include "model/utf8.hpp"
#include "model/workspace.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

namespace file_explorer::model {

namespace {

constexpr std::string_view key_names[] = { "Name", "Size", "Modified", "Type" };
constexpr std::string_view direction_names[] = { "Ascending", "Descending" };

std::optional<std::chrono::system_clock::time_point> modification_time(struct stat const& st)
{
    // Nanoseconds since the epoch fit 64 bits only until 2262; a time beyond counts as unreadable.
    constexpr std::int64_t max_seconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
    std::int64_t const seconds = st.st_mtim.tv_sec;
    if (seconds > max_seconds || seconds < -max_seconds)
        return std::nullopt;
    auto const since_epoch = std::chrono::nanoseconds(seconds * 1'000'000'000 + st.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

// Closes the directory stream on every way out.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}

std::string_view to_text(SortKey key) { return key_names[static_cast<int>(key)]; }
std::string_view to_text(SortDirection direction) { return direction_names[static_cast<int>(direction)]; }

std::optional<SortKey> sort_key_from_text(std::string_view text)
{
    for (int i = 0; i < 4; ++i)
        if (key_names[i] == text)
            return static_cast<SortKey>(i);
    return std::nullopt;
}

std::optional<SortDirection> sort_direction_from_text(std::string_view text)
{
    for (int i = 0; i < 2; ++i)
        if (direction_names[i] == text)
            return static_cast<SortDirection>(i);
    return std::nullopt;
}

platform::Result<std::vector<FileEntry>> read_folder(
    std::filesystem::path const& folder, std::vector<std::filesystem::path> const& workspace_roots)
{
    bool const workspace = is_in_workspace(folder, workspace_roots);
    int const fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return platform::error(std::system_category().message(errno));
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        int const saved = errno;
        close(fd);
        return platform::error(std::system_category().message(saved));
    }
    int const dir_fd = dirfd(dir.get());

    std::string prefix = folder.native();
    if (prefix.empty() || prefix.back() != '/')
        prefix.push_back('/');

    // Names first, so the rows are allocated once instead of being moved at every growth.
    std::string names;
    std::vector<std::size_t> starts;
    while (dirent* item = readdir(dir.get())) {
        char const* raw_name = item->d_name;
        if (raw_name[0] == '.' && (raw_name[1] == '\0' || (raw_name[1] == '.' && raw_name[2] == '\0')))
            continue;
        starts.push_back(names.size());
        names.append(raw_name).push_back('\0');
    }

    std::vector<FileEntry> entries(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        char const* raw_name = names.data() + starts[i];
        std::string_view const raw(raw_name);
        FileEntry& entry = entries[i];

        struct stat st;
        bool const have_status = fstatat(dir_fd, raw_name, &st, AT_SYMLINK_NOFOLLOW) == 0;

        std::string full;
        full.reserve(prefix.size() + raw.size());
        full.append(prefix).append(raw);
        entry.path = RawPath(std::move(full));
        entry.mime = mime_for_name(raw);
        entry.is_dir = have_status && S_ISDIR(st.st_mode);
        append_lossy_utf8(entry.name, raw);
        if (have_status) {
            entry.size = static_cast<std::uint64_t>(st.st_size);
            entry.modified = modification_time(st);
        }
        if (workspace)
            read_entry_projections(entry);
    }
    return entries;
}

void filter_hidden(std::vector<FileEntry>& entries)
{
    std::erase_if(entries, [](FileEntry const& e) { return e.name.starts_with('.'); });
}

}
