#include "fileops/archive/zip_names.hpp"

#include <algorithm>
#include <optional>

namespace file_explorer::fileops {

namespace {

constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t end64_signature = 0x06064b50;
constexpr std::uint32_t locator_signature = 0x07064b50;
constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::size_t end_size = 22;
constexpr std::size_t central_size = 46;
// The directory is read whole; one larger than this is left to the reader's names.
constexpr std::uint64_t max_directory_bytes = std::uint64_t { 256 } << 20;

std::uint16_t le16(unsigned char const* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(unsigned char const* p) { return le16(p) | static_cast<std::uint32_t>(le16(p + 2)) << 16; }
std::uint64_t le64(unsigned char const* p) { return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32; }

bool read_exact(ZipByteReader const& read, std::uint64_t offset, void* out, std::size_t size)
{
    return read(offset, out, size) == static_cast<long long>(size);
}

struct Directory {
    std::uint64_t start = 0; // where the first record really is (data may precede the archive)
    std::uint64_t size = 0;
};

// The ZIP64 end record named by the locator just before the end record at end_at, if valid.
std::optional<Directory> zip64_directory(ZipByteReader const& read, std::uint64_t end_at, std::uint64_t file_size)
{
    unsigned char locator[20];
    if (end_at < sizeof locator || !read_exact(read, end_at - sizeof locator, locator, sizeof locator)
        || le32(locator) != locator_signature)
        return std::nullopt;
    std::uint64_t const record_at = le64(locator + 8);
    unsigned char record[56];
    if (record_at > file_size || file_size - record_at < sizeof record || !read_exact(read, record_at, record, sizeof record)
        || le32(record) != end64_signature)
        return std::nullopt;
    return Directory { le64(record + 48), le64(record + 40) };
}

// The last end-of-directory record within the final 64 KiB (its comment may be that long).
std::optional<Directory> find_directory(ZipByteReader const& read, std::uint64_t file_size)
{
    if (file_size < end_size)
        return std::nullopt;
    std::size_t const tail = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, end_size + 0xFFFF));
    std::vector<unsigned char> bytes(tail);
    std::uint64_t const base = file_size - tail;
    if (!read_exact(read, base, bytes.data(), tail))
        return std::nullopt;
    for (std::size_t i = tail - end_size + 1; i-- > 0;) {
        unsigned char const* p = bytes.data() + i;
        if (le32(p) != end_signature)
            continue;
        std::uint64_t const end_at = base + i;
        if (auto zip64 = zip64_directory(read, end_at, file_size))
            return zip64;
        std::uint64_t const size = le32(p + 12);
        if (size > end_at)
            return std::nullopt;
        return Directory { end_at - size, size };
    }
    return std::nullopt;
}

// The local header offset of a directory record, from its ZIP64 field when it has one.
std::uint64_t record_offset(unsigned char const* record, unsigned char const* extra, std::size_t extra_size)
{
    std::uint64_t offset = le32(record + 42);
    if (offset != 0xFFFFFFFFu)
        return offset;
    for (std::size_t at = 0; at + 4 <= extra_size;) {
        std::uint16_t const id = le16(extra + at);
        std::size_t const size = le16(extra + at + 2);
        if (at + 4 + size > extra_size)
            break;
        if (id == 1) {
            // Only the fields whose 32-bit form is saturated are present, in this order.
            std::size_t field = at + 4;
            for (std::size_t size_at : { std::size_t { 24 }, std::size_t { 20 } }) {
                if (le32(record + size_at) == 0xFFFFFFFFu)
                    field += 8;
            }
            if (field + 8 <= at + 4 + size)
                offset = le64(extra + field);
            break;
        }
        at += 4 + size;
    }
    return offset;
}

std::vector<ZipStoredName> read_directory(ZipByteReader const& read, Directory const& directory, std::size_t max_entries)
{
    std::vector<ZipStoredName> out;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(directory.size));
    if (!read_exact(read, directory.start, bytes.data(), bytes.size()))
        return out;
    for (std::size_t at = 0; at + central_size <= bytes.size() && out.size() < max_entries;) {
        unsigned char const* record = bytes.data() + at;
        if (le32(record) != central_signature)
            break;
        std::size_t const name_size = le16(record + 28);
        std::size_t const extra_size = le16(record + 30);
        std::size_t const total = central_size + name_size + extra_size + le16(record + 32);
        if (at + total > bytes.size())
            break;
        // Data prepended to the archive shifts every offset alike, which keeps their order.
        std::uint64_t const offset = record_offset(record, record + central_size + name_size, extra_size);
        out.push_back({ offset, record[5], std::string(reinterpret_cast<char const*>(record) + central_size, name_size) });
        at += total;
    }
    return out;
}

}

std::vector<ZipStoredName> read_zip_names(ZipByteReader const& read, std::uint64_t file_size, std::size_t max_entries)
{
    auto const directory = find_directory(read, file_size);
    if (!directory || directory->start > file_size || directory->size > file_size - directory->start
        || directory->size > max_directory_bytes)
        return {};
    auto entries = read_directory(read, *directory, max_entries);
    // Plain algorithms, not ranges: the fuzz build's clang cannot compile this library's ranges.
    std::stable_sort(entries.begin(), entries.end(), [](auto const& a, auto const& b) { return a.offset < b.offset; });
    auto const repeated = std::unique(entries.begin(), entries.end(),
        [](auto const& a, auto const& b) { return a.offset == b.offset; });
    entries.erase(repeated, entries.end());
    return entries;
}

bool zip_host_uses_backslash(std::uint8_t host)
{
    // 0 MS-DOS and OS/2 FAT, 6 OS/2 HPFS, 10 and 11 NTFS (both are written), 14 VFAT.
    return host == 0 || host == 6 || host == 10 || host == 11 || host == 14;
}

std::string zip_entry_name(std::string_view reported, ZipStoredName const* stored)
{
    if (!stored || stored->name.empty())
        return std::string(reported);
    std::string converted = stored->name;
    if (converted.find('/') == std::string::npos)
        std::replace(converted.begin(), converted.end(), '\\', '/');
    if (stored->name != reported && converted != reported)
        return std::string(reported);
    std::string name = stored->name;
    if (zip_host_uses_backslash(stored->host))
        std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

}
