/*
 * Lists one folder inside an archive without extracting it. locate_archive walks up from a path to
 * the nearest regular file with an archive name and splits off the inner part. list_archive_folder
 * then scans every entry of that archive and keeps the direct children of the inner folder as
 * rows. A folder the archive only implies through deeper entries is still listed as a folder. Each
 * row's path lies below the archive's own path, so it can go back through locate_archive.
 */
#include "fileops/archive/archive_browse.hpp"

#include "fileops/archive/archive_input.hpp"
#include "fileops/archive/archive_scan.hpp"
#include "fileops/fs_util.hpp"
#include "model/mime_guess.hpp"
#include "model/utf8.hpp"

#include <algorithm>
#include <sys/stat.h>
#include <unordered_map>

namespace file_explorer::fileops {

namespace {

// Not following a link, as the archive is opened: a link named like an archive is not browsed.
bool is_regular_file(std::string const& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct Child {
    std::uint64_t size = 0;
    bool is_dir = false;
};

}

std::optional<ArchiveLocation> locate_archive(model::RawPath const& path)
{
    std::string current = std::string(path.native());
    std::vector<std::string> rest;
    // Example: "/d/a.zip/x/y" pushes "y", then "x", then finds "a.zip" and joins rest in reverse
    // as "x/y". The loop ends with no result at a path without a name, without a parent, or whose
    // parent is itself.
    for (;;) {
        SplitPath const split = split_path(current);
        if (split.name.empty())
            return std::nullopt;
        if (is_archive_name(split.name) && is_regular_file(current)) {
            std::string inner;
            for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
                if (!inner.empty())
                    inner += '/';
                inner += *it;
            }
            return ArchiveLocation { model::RawPath(current), std::move(inner) };
        }
        if (split.name != ".")
            rest.push_back(split.name);
        if (!split.has_parent || split.parent == current)
            return std::nullopt;
        current = split.parent;
    }
}

platform::Result<std::vector<model::FileEntry>> list_archive_folder(model::RawPath const& archive,
    std::string const& inner)
{
    std::vector<std::string> prefix;
    if (!inner.empty()) {
        // The inner path is split and checked into prefix components; any error text becomes the
        // result.
        if (std::string error = check_entry_path(inner, prefix); !error.empty())
            return std::unexpected(error);
    }
    std::vector<std::string> order;
    std::unordered_map<std::string, Child> children;
    auto visit = [&](ScannedEntry const& entry, struct archive*) -> std::string {
        auto const& parts = entry.components;
        // Skips entries outside the listed folder and the entry for the folder itself, whose parts
        // equal the prefix.
        if (parts.size() <= prefix.size() || !std::equal(prefix.begin(), prefix.end(), parts.begin()))
            return {};
        std::string const& name = parts[prefix.size()];
        bool const is_self = parts.size() == prefix.size() + 1;
        // Example: with prefix ["docs"], the entry "docs/a/b.txt" makes child "a" a folder, while
        // "docs/c.txt" is a file whose size is taken.
        bool const is_dir = !is_self || entry.kind == ScannedKind::Folder;
        auto [it, inserted] = children.try_emplace(name);
        // order keeps first appearance in the archive, which the map alone would lose.
        if (inserted)
            order.push_back(name);
        Child& child = it->second;
        // Once a name is a folder it stays one with size 0, even if a file entry of that name
        // comes later. For a repeated file entry, the last size wins.
        if (child.is_dir || is_dir) {
            child = { 0, true };
        } else if (is_self) {
            child.size = entry.size;
        }
        return {};
    };
    auto const file = open_archive_file(archive);
    if (!file)
        return std::unexpected(file.error());
    if (std::string error = scan_archive(file->get(), archive_kind_of(archive.native()), visit); !error.empty())
        return std::unexpected(error);

    std::string folder = std::string(archive.native());
    if (!inner.empty())
        folder = join_path(folder, inner);
    std::vector<model::FileEntry> rows;
    rows.reserve(order.size());
    for (auto const& name : order) {
        Child const& child = children[name];
        model::FileEntry row;
        row.name = model::lossy_utf8(name);
        row.path = model::RawPath(join_path(folder, name));
        // A file's MIME type is guessed from its name alone, since the data is never read here.
        row.mime = model::InternedText::of_static(child.is_dir ? "inode/directory" : model::mime_for_name(name));
        row.size = child.size;
        row.is_dir = child.is_dir;
        rows.push_back(std::move(row));
    }
    return rows;
}

}
