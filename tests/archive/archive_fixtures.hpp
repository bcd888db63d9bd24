// Builders for test archives: a byte-level ZIP writer for headers no well-behaved writer produces,
// and TAR / TAR.GZ files through libarchive's writer.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <chrono>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace archive_fixtures {

// Deflate with zlib: window_bits -15 gives a raw stream (ZIP), 16 + 15 a gzip member.
inline std::string deflate_with(std::string const& data, int level, int window_bits)
{
    z_stream z {};
    if (deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string deflate_raw(std::string const& data) { return deflate_with(data, 9, -15); }

struct ZipItem {
    std::string name;                         // stored in the central directory
    std::optional<std::string> local_name;    // a different name in the local header
    std::string data;                         // uncompressed content
    bool deflate = false;
    std::optional<std::uint64_t> declared;    // uncompressed size to declare instead of data.size()
    std::optional<std::size_t> same_data_as;  // point at an earlier item's local header (overlap)
    std::uint32_t unix_mode = 0100644;
    std::uint8_t host = 3;                    // "version made by" system: 3 Unix, 0 MS-DOS, 11 NTFS
};

class ZipBytes {
public:
    std::string build(std::vector<ZipItem> const& items)
    {
        std::string out, central;
        std::vector<std::uint32_t> offsets;
        for (auto const& item : items) {
            std::string const stored = item.deflate ? deflate_raw(item.data) : item.data;
            std::uint32_t const crc = static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<Bytef const*>(item.data.data()), static_cast<uInt>(item.data.size())));
            std::uint64_t const size = item.declared.value_or(item.data.size());
            bool const big = size >= 0xFFFFFFFFu;
            std::string extra;
            if (big) {
                put16(extra, 1);
                put16(extra, 16);
                put64(extra, size);
                put64(extra, stored.size());
            }
            std::uint32_t offset = static_cast<std::uint32_t>(out.size());
            if (item.same_data_as) {
                offset = offsets[*item.same_data_as];
            } else {
                std::string const& local = item.local_name.value_or(item.name);
                put32(out, 0x04034b50);
                put16(out, big ? 45 : 20);
                put16(out, 0);
                put16(out, item.deflate ? 8 : 0);
                put16(out, 0);
                put16(out, 0x21);
                put32(out, crc);
                put32(out, big ? 0xFFFFFFFFu : static_cast<std::uint32_t>(stored.size()));
                put32(out, big ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size));
                put16(out, static_cast<std::uint16_t>(local.size()));
                put16(out, static_cast<std::uint16_t>(extra.size()));
                out += local;
                out += extra;
                out += stored;
            }
            offsets.push_back(offset);
            put32(central, 0x02014b50);
            put16(central, static_cast<std::uint16_t>(item.host << 8 | 0x1E));
            put16(central, big ? 45 : 20);
            put16(central, 0);
            put16(central, item.deflate ? 8 : 0);
            put16(central, 0);
            put16(central, 0x21);
            put32(central, crc);
            put32(central, big ? 0xFFFFFFFFu : static_cast<std::uint32_t>(stored.size()));
            put32(central, big ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size));
            put16(central, static_cast<std::uint16_t>(item.name.size()));
            put16(central, static_cast<std::uint16_t>(extra.size()));
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put32(central, item.unix_mode << 16);
            put32(central, offset);
            central += item.name;
            central += extra;
        }
        std::uint32_t const central_offset = static_cast<std::uint32_t>(out.size());
        out += central;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, static_cast<std::uint16_t>(items.size()));
        put16(out, static_cast<std::uint16_t>(items.size()));
        put32(out, static_cast<std::uint32_t>(central.size()));
        put32(out, central_offset);
        put16(out, 0);
        return out;
    }

private:
    static void put16(std::string& out, std::uint16_t v)
    {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    }
    static void put32(std::string& out, std::uint32_t v)
    {
        put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
        put16(out, static_cast<std::uint16_t>(v >> 16));
    }
    static void put64(std::string& out, std::uint64_t v)
    {
        put32(out, static_cast<std::uint32_t>(v));
        put32(out, static_cast<std::uint32_t>(v >> 32));
    }
};

inline std::filesystem::path write_bytes(std::filesystem::path const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

inline std::filesystem::path write_zip(std::filesystem::path const& path, std::vector<ZipItem> const& items)
{
    return write_bytes(path, ZipBytes().build(items));
}

struct TarItem {
    std::string name;
    unsigned type = AE_IFREG;
    std::string data;
    std::string link;       // symbolic-link target, or hard-link target when hardlink is set
    bool hardlink = false;
};

// A TAR (gzip-compressed when gzip is set) written by libarchive, or a ZIP when zip is set.
inline std::filesystem::path write_with_libarchive(std::filesystem::path const& path, std::vector<TarItem> const& items,
    bool gzip, bool zip = false)
{
    struct archive* writer = archive_write_new();
    if (zip)
        archive_write_set_format_zip(writer);
    else
        archive_write_set_format_pax_restricted(writer);
    if (gzip)
        archive_write_add_filter_gzip(writer);
    if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(writer));
    for (auto const& item : items) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        if (item.hardlink) {
            archive_entry_set_hardlink(entry, item.link.c_str());
        } else {
            archive_entry_set_filetype(entry, item.type);
            if (item.type == AE_IFLNK)
                archive_entry_set_symlink(entry, item.link.c_str());
        }
        archive_entry_set_perm(entry, item.type == AE_IFDIR ? 0755 : 0644);
        archive_entry_set_size(entry, item.type == AE_IFREG && !item.hardlink ? static_cast<la_int64_t>(item.data.size()) : 0);
        if (archive_write_header(writer, entry) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(writer));
        if (!item.data.empty())
            archive_write_data(writer, item.data.data(), item.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return path;
}

inline std::string read_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Every path below root, relative, links not followed: compared before and after to show that
// nothing was written or left behind.
inline std::set<std::string> tree_of(std::filesystem::path const& root)
{
    std::set<std::string> out;
    for (auto const& item : std::filesystem::recursive_directory_iterator(root))
        out.insert(item.path().lexically_relative(root).string());
    return out;
}

// A chain of depth nested folders named "d" in a new folder top, the innermost holding a file "f":
// made relative to each folder, as the whole path outgrows PATH_MAX.
inline void make_chain(std::filesystem::path const& top, int depth)
{
    std::filesystem::create_directory(top);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        ::mkdirat(fd, "d", 0755);
        int const next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        throw std::runtime_error("make_chain");
    int const file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0 || ::write(file, "bottom", 6) != 6)
        throw std::runtime_error("make_chain: f");
    ::close(file);
    ::close(fd);
}

// Removes a tree of any depth without deep recursion or long paths: each folder's subfolders are
// moved up beside it before it is emptied and removed.
inline void remove_deep(std::filesystem::path const& top)
{
    int const parent = ::open(top.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::string> pending { top.filename().string() };
    for (int moved = 0; !pending.empty();) {
        std::string const name = pending.back();
        pending.pop_back();
        int const fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            ::unlinkat(parent, name.c_str(), 0);
            continue;
        }
        DIR* dir = ::fdopendir(fd);
        std::vector<std::string> children;
        while (dirent const* entry = ::readdir(dir)) {
            if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
                children.emplace_back(entry->d_name);
        }
        for (auto const& child : children) {
            if (::unlinkat(fd, child.c_str(), 0) == 0)
                continue;
            std::string const up = top.filename().string() + ".removing-" + std::to_string(moved++);
            if (::renameat(fd, child.c_str(), parent, up.c_str()) == 0)
                pending.push_back(up);
        }
        ::closedir(dir);
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }
    ::close(parent);
}

// Runs call on another thread. One still blocked after a few seconds (on the FIFO at fifo) is
// freed by opening the FIFO's other end, and counts as a hang.
template <class Call>
bool answers_promptly(std::filesystem::path const& fifo, Call call)
{
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return true;
    // A writer that comes and goes wakes a reader waiting in open, which then reads the end.
    int const writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0)
        ::close(writer);
    done.wait();
    return false;
}

// A temporary folder for trees thousands of levels deep, removed level by level at the end. It is
// made in /dev/shm when that has room: every level is a folder, and removing a folder can take
// milliseconds on a disk mounted with online discard.
class DeepScratch {
public:
    DeepScratch()
    {
        struct statvfs fs {};
        bool const shm = ::statvfs("/dev/shm", &fs) == 0 && fs.f_bavail * fs.f_frsize >= (std::uint64_t { 1 } << 30)
            && ::access("/dev/shm", W_OK) == 0;
        std::string pattern = ((shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path())
            / "files-deep-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~DeepScratch() { remove_deep(m_path); }
    DeepScratch(DeepScratch const&) = delete;
    DeepScratch& operator=(DeepScratch const&) = delete;

    std::filesystem::path const& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

}
