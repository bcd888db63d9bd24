/*
 * Classifies archive names by suffix and walks an archive's entry headers with the archive reader,
 * applying the per-archive count and size limits and the path checks to each entry before handing
 * it to a visitor. scan_archive and scan_archive_memory differ only in how bytes are fetched. Both
 * first collect the ZIP stored names through a positioned byte reader, then open the reader under
 * a thread-local UTF-8 locale and call walk_entries. walk_entries pairs the n-th reader entry with
 * the n-th stored name, so both must visit entries in the same order. The visitor may read the
 * current entry's data before the next header is fetched.
 */
#include "fileops/archive/archive_scan.hpp"

#include "fileops/archive/zip_names.hpp"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace file_explorer::fileops {

namespace {

// Only ASCII A to Z are folded; bytes of multibyte UTF-8 sequences are left as they are, so
// matching stays byte-exact for non-ASCII names.
std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Returns the text after the last slash, or the whole path when there is none; a trailing slash
// gives an empty name.
std::string_view final_name(std::string_view path)
{
    auto const slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The part after the last "." that is not the first byte (so ".zip" has none), and the rest.
bool split_extension(std::string_view name, std::string_view& stem, std::string_view& extension)
{
    // Example: for "a.tar.gz" the last dot gives stem "a.tar" and extension "gz", while "a." gives
    // an empty extension.
    auto const dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    stem = name.substr(0, dot);
    extension = name.substr(dot + 1);
    return true;
}

// The reader converts UTF-8 names to the current locale's charset and drops those it cannot
// convert; a UTF-8 locale for this thread alone, while reading, keeps them whatever the process uses.
class ScopedUtf8Locale {
public:
    // If the UTF-8 locale cannot be created, the thread keeps its current locale and the object
    // does nothing.
    ScopedUtf8Locale()
        : m_locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr)))
    {
        if (m_locale)
            m_previous = uselocale(m_locale);
    }
    ~ScopedUtf8Locale()
    {
        if (m_locale) {
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    ScopedUtf8Locale(ScopedUtf8Locale const&) = delete;
    ScopedUtf8Locale& operator=(ScopedUtf8Locale const&) = delete;

private:
    locale_t m_locale;
    locale_t m_previous = nullptr;
};

using ReaderPtr = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

// Nothing else is registered, so the kind chosen from the name alone decides which format and
// filter the reader accepts.
ReaderPtr new_reader(ArchiveKind kind)
{
    ReaderPtr reader(archive_read_new(), &archive_read_free);
    if (!reader)
        return reader;
    if (kind == ArchiveKind::Zip) {
        archive_read_support_format_zip(reader.get());
    } else {
        if (kind == ArchiveKind::GzipTar)
            archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
    }
    return reader;
}

// Trailing newlines and spaces are trimmed. An empty or missing message becomes a generic text,
// because callers read an empty string as success.
std::string reader_error(struct archive* reader)
{
    char const* text = archive_error_string(reader);
    std::string out = text ? text : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out.empty() ? "archive could not be read" : out;
}

// A hard link is recognized by its target name even when its file type says regular file.
bool is_link(struct archive_entry* entry)
{
    return archive_entry_filetype(entry) == AE_IFLNK || archive_entry_hardlink(entry) != nullptr;
}

// The stored name of each ZIP entry in the order the reader visits them, or none for a TAR.
std::vector<ZipStoredName> stored_names(ArchiveKind kind, ZipByteReader const& read, std::uint64_t size)
{
    // For a TAR the list is empty, and walk_entries then uses the reader's names unchanged.
    if (kind != ArchiveKind::Zip)
        return {};
    return read_zip_names(read, size, max_archive_entries + 1);
}

std::string walk_entries(struct archive* reader, ArchiveKind kind, std::vector<ZipStoredName> const& stored,
    EntryVisitor const& visit)
{
    ArchiveLimits limits;
    std::vector<std::string> components;
    // index advances for every header, skipped links included, so it stays aligned with the stored
    // names, which cover all entries in the reader's order.
    for (std::size_t index = 0;; ++index) {
        struct archive_entry* entry = nullptr;
        int const status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            return {};
        // ARCHIVE_WARN is let through: the header is still used, and a missing name is handled
        // below.
        if (status < ARCHIVE_WARN)
            return reader_error(reader);
        // A TAR hard link names another entry and a symbolic link any path: neither is ever made.
        if (kind == ArchiveKind::Zip ? archive_entry_filetype(entry) == AE_IFLNK : is_link(entry))
            continue;
        // An entry of unknown size counts as empty; extraction then refuses any byte of it.
        std::uint64_t const size = archive_entry_size_is_set(entry)
            ? static_cast<std::uint64_t>(archive_entry_size(entry))
            : 0;
        // Skipped links are not counted. Every other entry counts toward the limits, even if its
        // path fails afterwards.
        if (std::string error = limits.admit(size); !error.empty())
            return error;
        // The locale-converted name comes first; the UTF-8 form is the fallback when that
        // conversion failed.
        char const* name = archive_entry_pathname(entry);
        if (!name)
            name = archive_entry_pathname_utf8(entry);
        // A missing name after a warning reports the reader's text. Without a warning it becomes
        // the empty path, which check_entry_path rejects as an empty entry.
        if (!name && status == ARCHIVE_WARN)
            return reader_error(reader);
        std::string_view const reported = name ? name : "";
        // For a ZIP, zip_entry_name combines the reported name with the stored name at the same
        // index, when there is one.
        std::string const checked = kind == ArchiveKind::Zip
            ? zip_entry_name(reported, index < stored.size() ? &stored[index] : nullptr)
            : std::string(reported);
        // components is reused across entries; check_entry_path clears it first, so the visitor
        // sees only this entry's components.
        if (std::string error = check_entry_path(checked, components); !error.empty())
            return error;
        ScannedEntry scanned { components, size, ScannedKind::File };
        auto const type = archive_entry_filetype(entry);
        // ZIP entries that are not folders count as files. TAR devices, FIFOs and other special
        // types become Other.
        if (type == AE_IFDIR)
            scanned.kind = ScannedKind::Folder;
        else if (kind != ArchiveKind::Zip && type != AE_IFREG)
            scanned.kind = ScannedKind::Other;
        if (std::string error = visit(scanned, reader); !error.empty())
            return error;
    }
}

}

// Gives visitors the same trimmed, never-empty failure text that the scan itself uses.
std::string archive_reader_error(struct archive* reader) { return reader_error(reader); }

// Example: "Backup.TAR.GZ" is lowered, its extension is "gz" and its inner extension "tar", so it
// is true. "notes.gz" is false, and ".zip" has no extension, so it is false as well.
bool is_archive_name(std::string_view name)
{
    std::string const lower = ascii_lower(final_name(name));
    std::string_view stem, extension;
    if (!split_extension(lower, stem, extension))
        return false;
    if (extension == "zip" || extension == "tar" || extension == "tgz")
        return true;
    std::string_view inner_stem, inner_extension;
    return extension == "gz" && split_extension(stem, inner_stem, inner_extension) && inner_extension == "tar";
}

// Unlike is_archive_name, this never refuses a name: "notes.gz" is read as a gzip TAR, and a name
// without an extension as a plain TAR.
ArchiveKind archive_kind_of(std::string_view name)
{
    std::string const lower = ascii_lower(final_name(name));
    std::string_view stem, extension;
    if (!split_extension(lower, stem, extension))
        return ArchiveKind::Tar;
    if (extension == "zip")
        return ArchiveKind::Zip;
    if (extension == "gz" || extension == "tgz")
        return ArchiveKind::GzipTar;
    return ArchiveKind::Tar;
}

// Example: "./a//b/" yields components a and b. "a/../b" fails even though it would stay inside,
// and "." alone fails as empty. The loop runs until start passes the size, so the last part is
// always examined, even when it is empty.
std::string check_entry_path(std::string_view stored, std::vector<std::string>& components)
{
    components.clear();
    if (stored.size() > max_entry_path_bytes)
        return "File name too long";
    if (stored.starts_with('/'))
        return "archive entry escapes its destination";
    std::size_t start = 0;
    while (start <= stored.size()) {
        auto end = stored.find('/', start);
        if (end == std::string_view::npos)
            end = stored.size();
        std::string_view const part = stored.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return "archive entry escapes its destination";
        if (part.size() > max_entry_component_bytes)
            return "File name too long";
        components.emplace_back(part);
    }
    if (components.empty())
        return "empty archive entry";
    return {};
}

// Example: with m_sum at 15 GiB, a 2 GiB entry makes 17 GiB, which is over the 16 GiB limit, and
// m_sum is left unchanged because it is stored only on success. The count rises even for a refused
// entry, but any failure ends the scan.
std::string ArchiveLimits::admit(std::uint64_t declared_size)
{
    if (++m_count > max_archive_entries)
        return "archive has too many entries";
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(m_sum, declared_size, &sum))
        return "archive size overflow";
    if (sum > max_archive_expanded_bytes)
        return "archive expands beyond the safety limit";
    m_sum = sum;
    return {};
}

std::string scan_archive(int fd, ArchiveKind kind, EntryVisitor const& visit)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::strerror(errno);
    // Positioned reads leave the offset at the start, where the reader begins.
    auto const read = [fd](std::uint64_t offset, void* out, std::size_t size) -> long long {
        std::size_t done = 0;
        while (done < size) {
            ssize_t const got = ::pread(fd, static_cast<char*>(out) + done, size - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return got < 0 ? -1 : static_cast<long long>(done);
            done += static_cast<std::size_t>(got);
        }
        return static_cast<long long>(done);
    };
    // The length used for the ZIP name scan is the file size at the time of the fstat above.
    auto const stored = stored_names(kind, read, static_cast<std::uint64_t>(st.st_size));
    // Declared before the reader, so the reader is freed while the UTF-8 locale is still in
    // effect, and names are converted under it as headers are read.
    ScopedUtf8Locale const locale;
    ReaderPtr reader = new_reader(kind);
    if (!reader)
        return "out of memory";
    // The reader reads sequentially in 64 KiB blocks from the descriptor's offset, which the
    // pread-based name scan left untouched at the start.
    if (archive_read_open_fd(reader.get(), fd, 64 * 1024) != ARCHIVE_OK)
        return reader_error(reader.get());
    return walk_entries(reader.get(), kind, stored, visit);
}

std::string scan_archive_memory(void const* data, std::size_t size, ArchiveKind kind, EntryVisitor const& visit)
{
    // An offset past the end is an error. At or before the end, the copy is clipped to what
    // remains, so reading exactly at the end returns 0.
    auto const read = [data, size](std::uint64_t offset, void* out, std::size_t wanted) -> long long {
        if (offset > size)
            return -1;
        auto const count = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, size - offset));
        if (count > 0)
            std::memcpy(out, static_cast<char const*>(data) + offset, count);
        return static_cast<long long>(count);
    };
    auto const stored = stored_names(kind, read, size);
    ScopedUtf8Locale const locale;
    ReaderPtr reader = new_reader(kind);
    if (!reader)
        return "out of memory";
    if (archive_read_open_memory(reader.get(), data, size) != ARCHIVE_OK)
        return reader_error(reader.get());
    return walk_entries(reader.get(), kind, stored, visit);
}

}
