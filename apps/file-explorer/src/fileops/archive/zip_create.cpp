/*
 * Writes a ZIP of the chosen files and folders into a freshly created "<stem>.zip.part" beside the
 * target, syncs it, and renames it to the target without replacing anything; the part file is
 * removed on any failure. write_zip configures the archive writer on the part file's descriptor
 * and passes each source to ZipWriter. ZipWriter adds folders by walking them with directory
 * descriptors, and adds files by opening them at their parent without following links. Every entry
 * gets the same DOS-epoch time and fixed permissions. zip_target picks a free name separately, and
 * create_zip still refuses to overwrite a target that was taken in between.
 */
#include "fileops/archive/zip_create.hpp"

#include "fileops/archive/archive_input.hpp"
#include "fileops/fs_util.hpp"
#include "fileops/names.hpp"
#include "model/utf8.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace file_explorer::fileops {

namespace {

using WriterPtr = std::unique_ptr<struct archive, decltype(&archive_write_free)>;
using EntryPtr = std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)>;

// 1980-01-01 00:00 local time: the writer stores local DOS times, and this one is DOS date 0x0021, time 0.
time_t dos_epoch()
{
    // tm_isdst -1 lets mktime decide whether daylight saving applies on that date.
    std::tm tm {};
    tm.tm_year = 80;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// An empty or missing message becomes a generic text, because callers treat an empty string as
// success.
std::string writer_error(struct archive* writer)
{
    char const* text = archive_error_string(writer);
    return text && *text ? text : "the ZIP file could not be written";
}

// One folder being walked: the children still to look at, and how to get back to it. Only the
// innermost few keep their descriptor, so any depth is walked with a handful open; an outer one is
// opened again through ".." and must still be the same folder.
struct Level {
    Fd fd;
    std::vector<std::string> names;
    std::size_t next = 0;
    // Example: while walking "Photos/2020", the level for 2020 has name_length 11, so returning to
    // it cuts the current name "Photos/2020/Trip" back to "Photos/2020".
    std::size_t name_length = 0; // of its entry name, a prefix of the current one
    dev_t dev = 0;
    ino_t ino = 0;
};

// Levels deeper than this count from the innermost lose their descriptor, which bounds how many
// folder descriptors the walk holds at once.
constexpr std::size_t held_levels = 32;

class ZipWriter {
public:
    explicit ZipWriter(struct archive* writer)
        : m_writer(writer)
        , m_time(dos_epoch())
    {
    }

    std::string add_folder(std::string const& name)
    {
        EntryPtr entry = new_entry(name, AE_IFDIR, 0755);
        if (archive_write_header(m_writer, entry.get()) != ARCHIVE_OK)
            return writer_error(m_writer);
        return {};
    }

    // Anything but a regular file (a FIFO, device or link swapped in since its type was read) is
    // left out, without waiting on it.
    std::string add_file(int dir, char const* raw_name, std::string const& name)
    {
        // A link in the file's place fails with ELOOP and is silently left out, like any other
        // non-regular file.
        auto input = open_input_at(FsStep::Copy, dir, raw_name);
        if (!input)
            return input.error() == ELOOP ? std::string() : errno_text(input.error());
        if (!S_ISREG(input->st.st_mode))
            return {};
        EntryPtr entry = new_entry(name, AE_IFREG, 0644);
        // The size comes from the opened descriptor rather than from the caller's earlier check,
        // so it describes the file actually read.
        archive_entry_set_size(entry.get(), input->st.st_size);
        if (archive_write_header(m_writer, entry.get()) != ARCHIVE_OK)
            return writer_error(m_writer);
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            ssize_t const got = fs().read(FsStep::Copy, input->fd.get(), buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return errno_text(errno);
            }
            if (got == 0)
                break;
            if (archive_write_data(m_writer, buffer.data(), static_cast<std::size_t>(got)) < 0)
                return writer_error(m_writer);
        }
        if (archive_write_finish_entry(m_writer) != ARCHIVE_OK)
            return writer_error(m_writer);
        return {};
    }

    // The folder's contents, depth first, each folder's children in the order it yields them;
    // only files and folders, never links.
    std::string add_contents(Fd top, std::string name)
    {
        // levels works as a stack. name is the current entry name, and each level records how much
        // of it belongs to that folder.
        std::vector<Level> levels;
        if (std::string error = enter(levels, std::move(top), name.size()); !error.empty())
            return error;
        while (!levels.empty()) {
            // A finished folder is closed. Its parent, whose descriptor may have been dropped, is
            // reopened through the finished folder's ".." before its remaining children are read.
            if (levels.back().next == levels.back().names.size()) {
                // done stays open until reopen has used it as the starting point for "..".
                Fd const done = std::move(levels.back().fd);
                levels.pop_back();
                if (levels.empty())
                    break;
                if (std::string error = reopen(levels.back(), done.get()); !error.empty())
                    return error;
                name.resize(levels.back().name_length);
                continue;
            }
            Level& level = levels.back();
            // The name is copied because enter may grow levels and invalidate the level reference.
            std::string const raw = level.names[level.next++];
            // Names that are not valid UTF-8 are converted lossily for the entry, while raw is
            // still used to reach the file itself.
            std::string child = name + "/" + model::lossy_utf8(raw);
            struct stat st {};
            // AT_SYMLINK_NOFOLLOW reports a link as a link, so it matches neither branch and is
            // left out; sockets, devices and FIFOs are skipped the same way.
            if (fs().fstatat(FsStep::Copy, level.fd.get(), raw.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return errno_text(errno);
            if (S_ISREG(st.st_mode)) {
                if (std::string error = add_file(level.fd.get(), raw.c_str(), child); !error.empty())
                    return error;
            } else if (S_ISDIR(st.st_mode)) {
                // O_NOFOLLOW refuses a link swapped in after the fstatat. A failure here ends the
                // whole ZIP with an error.
                Fd folder(fs().openat(FsStep::Copy, level.fd.get(), raw.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!folder.valid())
                    return errno_text(errno);
                // The folder entry is written before its children, so it precedes its contents in
                // the archive.
                if (std::string error = add_folder(child); !error.empty())
                    return error;
                name = std::move(child);
                if (std::string error = enter(levels, std::move(folder), name.size()); !error.empty())
                    return error;
            }
        }
        return {};
    }

    // A folder is detected with stat, which follows a link in the source's own place. Anything
    // else is checked with lstat, and a link found there is skipped.
    std::string add_source(model::RawPath const& source)
    {
        SplitPath const split = split_path(source.native());
        // A path ending in "." or ".." has no name to give the entry, so it is refused.
        if (split.name.empty() || split.name == "." || split.name == "..")
            return "path has no file name";
        std::string const name = model::lossy_utf8(split.name);
        struct stat st {};
        if (::stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            Fd folder(open_folder(FsStep::Copy, std::string(source.native())));
            if (!folder.valid())
                return errno_text(errno);
            if (std::string error = add_folder(name); !error.empty())
                return error;
            return add_contents(std::move(folder), name);
        }
        if (::lstat(source.c_str(), &st) != 0)
            return errno_text(errno);
        if (!S_ISREG(st.st_mode))
            return {};
        // The file is opened relative to its parent folder, so add_file's no-follow open applies
        // only to the final name.
        Fd parent(open_folder(FsStep::Copy, split.parent));
        if (!parent.valid())
            return errno_text(errno);
        return add_file(parent.get(), split.name.c_str(), name);
    }

private:
    // Reads all child names at once. After the push, the level held_levels + 1 from the top gives
    // up its descriptor and gets it back only through reopen.
    static std::string enter(std::vector<Level>& levels, Fd folder, std::size_t name_length)
    {
        Level level;
        struct stat st {};
        if (fs().fstat(FsStep::Copy, folder.get(), &st) != 0 || fs().read_names(FsStep::Copy, folder.get(), level.names) != 0)
            return errno_text(errno);
        level.fd = std::move(folder);
        level.name_length = name_length;
        level.dev = st.st_dev;
        level.ino = st.st_ino;
        levels.push_back(std::move(level));
        if (levels.size() > held_levels)
            levels[levels.size() - held_levels - 1].fd.reset();
        return {};
    }

    // A level that still holds its descriptor needs nothing. Otherwise the device and inode
    // recorded on entry must match what ".." now leads to, so a folder moved during the walk fails
    // the ZIP instead of continuing somewhere else.
    static std::string reopen(Level& level, int child)
    {
        if (level.fd.valid())
            return {};
        Fd parent(fs().openat(FsStep::Copy, child, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (!parent.valid() || fs().fstat(FsStep::Copy, parent.get(), &st) != 0)
            return errno_text(errno);
        if (st.st_dev != level.dev || st.st_ino != level.ino)
            return "a folder was moved while it was being compressed";
        level.fd = std::move(parent);
        return {};
    }

    // Every entry gets the fixed time set in the constructor, so no source timestamp is copied
    // into the ZIP.
    EntryPtr new_entry(std::string const& name, unsigned type, unsigned permissions) const
    {
        EntryPtr entry(archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), type);
        // Without permission bits other tools would extract the files unreadable.
        archive_entry_set_perm(entry.get(), permissions);
        archive_entry_set_mtime(entry.get(), m_time, 0);
        return entry;
    }

    struct archive* m_writer;
    time_t m_time;
};

struct PartFile {
    Fd fd;
    std::string name;
};

// "<stem>.zip.part", else "<stem> 2.zip.part", "<stem> 3.zip.part", …, created exclusively: a file
// of that name may be someone else's download in progress, and is never opened.
platform::Result<PartFile> create_part_file(int parent, std::string const& target_name)
{
    auto const dot = target_name.rfind('.');
    // Example: "Docs.zip" gives stem "Docs" and tries "Docs.zip.part", then "Docs 2.zip.part". A
    // name whose only dot is the first byte keeps the whole name as its stem.
    std::string const stem = dot == std::string::npos || dot == 0 ? target_name : target_name.substr(0, dot);
    for (int k = 1; k <= max_name_variant; ++k) {
        std::string name = (k == 1 ? stem : stem + " " + std::to_string(k)) + ".zip.part";
        // O_EXCL with O_NOFOLLOW makes creation fail on any existing name, links included. Only
        // EEXIST moves on to the next number; any other error stops at once.
        Fd file(fs().openat(FsStep::Copy, parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.valid())
            return PartFile { std::move(file), std::move(name) };
        if (errno != EEXIST)
            return std::unexpected(errno_text(errno));
    }
    return std::unexpected(std::string("could not reserve a temporary ZIP file"));
}

std::string write_zip(std::vector<model::RawPath> const& sources, int fd)
{
    WriterPtr writer(archive_write_new(), &archive_write_free);
    if (!writer)
        return "out of memory";
    // A last-block size of 1 stops the writer from padding the final block, so the file ends right
    // after the ZIP data.
    if (archive_write_set_format_zip(writer.get()) != ARCHIVE_OK
        || archive_write_set_options(writer.get(), "zip:compression=deflate,zip:hdrcharset=UTF-8") != ARCHIVE_OK
        || archive_write_set_bytes_in_last_block(writer.get(), 1) != ARCHIVE_OK
        || archive_write_open_fd(writer.get(), fd) != ARCHIVE_OK)
        return writer_error(writer.get());
    // Sources are added in order, and the first failure stops the whole ZIP; entries already
    // written are discarded along with the part file.
    ZipWriter zip(writer.get());
    for (auto const& source : sources) {
        if (std::string error = zip.add_source(source); !error.empty())
            return error;
    }
    // Closing writes the ZIP's closing records, so a failure here fails the ZIP as well.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return writer_error(writer.get());
    return {};
}

}

platform::Result<void> create_zip(std::vector<model::RawPath> const& sources, model::RawPath const& target)
{
    SplitPath const split = split_path(target.native());
    if (split.name.empty() || split.name == "." || split.name == "..")
        return std::unexpected(std::string("path has no file name"));
    Fd parent(open_folder(FsStep::Copy, split.parent));
    if (!parent.valid())
        return std::unexpected(errno_text(errno));
    auto made = create_part_file(parent.get(), split.name);
    if (!made)
        return std::unexpected(made.error());
    Fd file = std::move(made->fd);
    std::string const& part = made->name;

    // The data is flushed to disk before the rename, and the descriptor is closed before the part
    // file is renamed or removed.
    std::string error = write_zip(sources, file.get());
    if (error.empty() && fs().fsync(FsStep::Copy, file.get()) != 0)
        error = errno_text(errno);
    file.reset();
    if (error.empty()) {
        // rename_no_replace fails rather than overwrite a target that appeared after zip_target
        // chose the name.
        int const placed = rename_no_replace(FsStep::Placement, parent.get(), part.c_str(), parent.get(), split.name.c_str());
        if (placed != 0)
            error = rename_error_text(placed);
    }
    if (!error.empty()) {
        // The part file is removed on any failure, including a failed rename; an error from the
        // unlink itself is ignored.
        fs().unlinkat(FsStep::StagingRemove, parent.get(), part.c_str(), 0);
        return std::unexpected(std::move(error));
    }
    return {};
}

model::RawPath zip_target(std::vector<model::RawPath> const& selection, model::RawPath const& folder)
{
    std::string base = "Archive";
    // Only a single selected item with a valid UTF-8 name provides the stem; otherwise "Archive"
    // is used.
    if (selection.size() == 1) {
        SplitPath const split = split_path(selection.front().native());
        if (!split.name.empty() && split.name != "." && split.name != ".." && model::is_valid_utf8(split.name))
            base = name_parts(split.name).stem;
    }
    std::string candidate = join_path(folder.native(), base + ".zip");
    struct stat st {};
    // Example: with "Notes.zip" taken, "Notes 2.zip" and then "Notes 3.zip" are tried. Because
    // lstat is used, a dangling link counts as taken.
    for (std::uint64_t n = 2; ::lstat(candidate.c_str(), &st) == 0; ++n)
        candidate = join_path(folder.native(), base + " " + std::to_string(n) + ".zip");
    return model::RawPath(std::move(candidate));
}

}
