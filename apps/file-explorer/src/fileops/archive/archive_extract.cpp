/*
 * Extracts an archive all-or-nothing. extract_archive refuses a destination that exists and opens
 * the archive, checking a gzip tar in full, before it creates anything. It then reserves a hidden
 * staging folder beside the destination and writes each scanned entry into it through descriptors
 * opened without following links. Last, it renames the staging folder into place without replacing
 * anything. Any error removes the staging folder, so the destination appears complete or not at
 * all. extraction_destination picks a free folder name beside the archive, with the archive
 * suffixes stripped.
 */
#include "fileops/archive/archive_extract.hpp"

#include "fileops/archive/archive_input.hpp"
#include "fileops/archive/archive_scan.hpp"
#include "fileops/archive/gzip_check.hpp"
#include "fileops/fs_util.hpp"
#include "fileops/tree_copy.hpp"
#include "model/utf8.hpp"

#include <archive.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace file_explorer::fileops {

namespace {

// Staging names are tried with numbers 0 to 999, 1000 candidates in all.
constexpr int max_staging_attempt = 999;

bool exists_no_follow(std::string const& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Opens (creating when missing) each folder of components[0, count) below root, never following
// a link: the staging folder holds only what this extraction made, and a link there is foreign.
platform::Result<Fd> open_folders(int root, std::vector<std::string> const& components, std::size_t count)
{
    Fd current;
    int at = root;
    for (std::size_t i = 0; i < count; ++i) {
        char const* name = components[i].c_str();
        // EEXIST is accepted, so a folder made by an earlier entry, or only implied by one, is
        // reused. O_NOFOLLOW makes a link in that place fail instead of being entered.
        if (fs().mkdirat(FsStep::Copy, at, name, 0777) != 0 && errno != EEXIST)
            return std::unexpected(errno_text(errno));
        Fd next(fs().openat(FsStep::Copy, at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return std::unexpected(errno_text(errno));
        current = std::move(next);
        at = current.get();
    }
    // When count is 0 the loop opens nothing, so root itself is reopened through "." and the
    // caller always receives an owned descriptor.
    if (!current.valid()) {
        Fd same(fs().openat(FsStep::Copy, root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!same.valid())
            return std::unexpected(errno_text(errno));
        return same;
    }
    return current;
}

// Copies the entry's data, never writing past its declared size; exactly that size must arrive.
std::string write_entry_data(struct archive* reader, int fd, std::uint64_t declared, char const* short_text)
{
    std::uint64_t written = 0;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        la_ssize_t const got = archive_read_data(reader, buffer.data(), buffer.size());
        if (got < 0)
            return archive_reader_error(reader);
        if (got == 0)
            break;
        auto const chunk = static_cast<std::uint64_t>(got);
        // written never exceeds declared, so the subtraction cannot wrap. Example: declared 100,
        // written 80, and a 30-byte chunk gives 30 > 20, which is rejected before anything is
        // written.
        if (chunk > declared - written)
            return short_text; // more data than declared: a lying header is not trusted
        for (std::size_t done = 0; done < chunk;) {
            ssize_t const put = fs().write(FsStep::Copy, fd, buffer.data() + done, chunk - done);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno_text(errno);
            }
            done += static_cast<std::size_t>(put);
        }
        written += chunk;
    }
    // Data that ends early also fails with the same short text.
    return written == declared ? std::string() : short_text;
}

std::string extract_entry(ScannedEntry const& entry, struct archive* reader, int root, char const* short_text,
    std::vector<std::string>& files)
{
    auto const& parts = entry.components;
    if (entry.kind == ScannedKind::Folder) {
        auto folder = open_folders(root, parts, parts.size());
        return folder ? std::string() : folder.error();
    }
    // Entries of other kinds are skipped without error. A file entry needs at least one component,
    // its own name.
    if (entry.kind == ScannedKind::Other)
        return {};
    auto parent = open_folders(root, parts, parts.size() - 1);
    if (!parent)
        return parent.error();
    // O_EXCL makes a second entry with the same path fail instead of overwriting the first. A
    // half-written file is left for the staging removal.
    Fd file(fs().openat(FsStep::Copy, parent->get(), parts.back().c_str(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.valid())
        return errno_text(errno);
    if (std::string error = write_entry_data(reader, file.get(), entry.size, short_text); !error.empty())
        return error;
    std::string relative;
    for (auto const& part : parts) {
        if (!relative.empty())
            relative += '/';
        relative += part;
    }
    // The path is recorded only after all of its data arrived, as "/"-joined components relative
    // to the destination.
    files.push_back(std::move(relative));
    return {};
}

platform::Result<std::string> reserve_staging(int parent, std::string const& name)
{
    // Example: destination "photos" with process 412 tries ".photos.extracting-412-0", then "-1",
    // and so on.
    std::string const base = "." + name + ".extracting-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt <= max_staging_attempt; ++attempt) {
        std::string const candidate = base + std::to_string(attempt);
        struct stat st {};
        if (fs().fstatat(FsStep::StagingCreate, parent, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        // Any mkdirat failure ends the search, including EEXIST when another process took the name
        // after the fstatat check.
        if (fs().mkdirat(FsStep::StagingCreate, parent, candidate.c_str(), 0777) == 0)
            return candidate;
        return std::unexpected(errno_text(errno));
    }
    return std::unexpected(std::string("could not reserve a temporary extraction folder"));
}

std::string strip_suffixes(std::string name)
{
    // Suffixes are stripped in this order, each one repeatedly. Example: "a.tar.gz" loses ".gz"
    // and then ".tar", giving "a"; "a.gz.zip" only loses ".zip", giving "a.gz".
    for (std::string_view suffix : { ".gz", ".tar", ".zip" }) {
        while (name.ends_with(suffix))
            name.resize(name.size() - suffix.size());
    }
    return name;
}

}

platform::Result<std::vector<std::string>> extract_archive(model::RawPath const& archive,
    model::RawPath const& destination)
{
    // An early refusal only; the no-replace rename at the end still catches a destination that
    // appears during extraction.
    if (exists_no_follow(std::string(destination.native())))
        return std::unexpected(std::string("the destination already exists"));
    // Opened before anything is created, so a FIFO or device in its place leaves nothing behind.
    auto const file = open_archive_file(archive);
    if (!file)
        return std::unexpected(file.error());
    ArchiveKind const kind = archive_kind_of(archive.native());
    // Checked whole before anything is created: the reader never looks at the gzip trailers.
    if (kind == ArchiveKind::GzipTar) {
        if (std::string error = verify_gzip(file->get()); !error.empty())
            return std::unexpected(std::move(error));
    }
    SplitPath const split = split_path(destination.native());
    if (!split.has_parent)
        return std::unexpected(std::string("destination has no parent"));
    if (split.name.empty() || split.name == "." || split.name == "..")
        return std::unexpected(std::string("destination has no name"));
    std::error_code ec;
    std::filesystem::create_directories(split.parent, ec);
    if (ec)
        return std::unexpected(ec.message());
    Fd parent(open_folder(FsStep::StagingCreate, split.parent));
    if (!parent.valid())
        return std::unexpected(errno_text(errno));
    // From here on, every failure goes through fail, which removes the staging tree.
    auto staging = reserve_staging(parent.get(), split.name);
    if (!staging)
        return std::unexpected(staging.error());

    auto fail = [&](std::string error) -> platform::Result<std::vector<std::string>> {
        remove_tree(FsStep::StagingRemove, parent.get(), *staging);
        return std::unexpected(std::move(error));
    };
    std::vector<std::string> files;
    {
        // root is scoped to this block so it is closed before the rename or the removal.
        Fd root(fs().openat(FsStep::Copy, parent.get(), staging->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!root.valid())
            return fail(errno_text(errno));
        // A gzip tar gets the TAR wording as well.
        char const* short_text = kind == ArchiveKind::Zip ? "truncated ZIP entry" : "truncated TAR entry";
        auto visit = [&](ScannedEntry const& entry, struct archive* reader) {
            return extract_entry(entry, reader, root.get(), short_text, files);
        };
        // A non-empty error from the scan or from any single entry fails the whole extraction.
        if (std::string error = scan_archive(file->get(), kind, visit); !error.empty())
            return fail(std::move(error));
    }
    // rename_no_replace returns an errno value. EEXIST or ENOTEMPTY means the name was taken after
    // the first check.
    int const placed = rename_no_replace(FsStep::Placement, parent.get(), staging->c_str(), parent.get(), split.name.c_str());
    if (placed == EEXIST || placed == ENOTEMPTY)
        return fail("the destination already exists");
    if (placed != 0)
        return fail(rename_error_text(placed));
    return files;
}

model::RawPath extraction_destination(model::RawPath const& archive, model::RawPath const& current_folder)
{
    SplitPath const split = split_path(archive.native());
    // An empty or non-UTF-8 archive name becomes "Archive". So does a name that strips to nothing,
    // such as ".zip".
    std::string base = split.name.empty() || !model::is_valid_utf8(split.name) ? "Archive" : split.name;
    base = strip_suffixes(std::move(base));
    if (base.empty())
        base = "Archive";
    // The archive's own folder is used unless the archive path has no parent or its parent is ".";
    // then current_folder is used.
    std::string const folder = split.has_parent && split.parent != "." ? split.parent : std::string(current_folder.native());
    std::string candidate = join_path(folder, base);
    // Example: "/d/photos.zip" with "/d/photos" taken gives "/d/photos 2", then "photos 3". A
    // dangling link also counts as taken.
    for (std::uint64_t n = 2; exists_no_follow(candidate); ++n)
        candidate = join_path(folder, base + " " + std::to_string(n));
    return model::RawPath(std::move(candidate));
}

}
