/*
 * Reads a folder's names with the getdents64 system call into FolderNames, one packed buffer of
 * NUL-ended names with parallel vectors of start offsets and types. FolderReader owns the folder
 * descriptor and a 256 KiB buffer made on first use. read() can stop at a limit and be called
 * again; meanwhile it tracks the last offset and whether offsets have risen so far. read_rest()
 * finishes the folder. On ext4 with rising offsets it splits the remaining hash range at its
 * middle and reads the upper half on a second thread through a second descriptor. When either half
 * sees offsets go backwards, it falls back to a fresh single pass.
 */
#include "model/folder_names.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

namespace file_explorer::model {

namespace {

// Large enough that a folder of a million items costs a few hundred calls, not tens of thousands.
constexpr std::size_t buffer_size = 256 * 1024;

// Layout of one record returned by getdents64: name is a NUL-ended string that runs past its
// declared single byte, within reclen.
struct LinuxDirent64 {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// Only directories are singled out; every other known type, symbolic links included, becomes
// Other, while DT_UNKNOWN stays Unknown because the entry says nothing of the type.
NameType type_of(unsigned char d_type)
{
    switch (d_type) {
    case DT_DIR: return NameType::Folder;
    case DT_UNKNOWN: return NameType::Unknown;
    default: return NameType::Other;
    }
}

}

std::string_view FolderNames::name(std::size_t i) const
{
    // Each name ends one byte before the next start, or before the last byte. With bytes "ab\0c\0"
    // and starts {0, 3}, name(0) runs from 0 for 2 bytes ("ab") and name(1) from 3 for 1 byte
    // ("c").
    std::size_t const end = i + 1 < starts.size() ? starts[i + 1] - 1 : bytes.size() - 1;
    return std::string_view(bytes).substr(starts[i], end - starts[i]);
}

void FolderNames::add(std::string_view name, NameType type)
{
    // Starts are kept as 32-bit offsets, so this packing holds for up to 4 GiB of name bytes.
    starts.push_back(static_cast<std::uint32_t>(bytes.size()));
    bytes.append(name).push_back('\0');
    types.push_back(type);
}

void FolderNames::append(FolderNames const& other)
{
    // Each of other's starts is shifted by the current length: appending "c\0" (start 0) after
    // "ab\0" gives it start 3.
    auto const base = static_cast<std::uint32_t>(bytes.size());
    bytes.append(other.bytes);
    starts.reserve(starts.size() + other.starts.size());
    for (std::uint32_t start : other.starts)
        starts.push_back(base + start);
    types.insert(types.end(), other.types.begin(), other.types.end());
}

platform::Result<FolderReader> FolderReader::open(std::filesystem::path const& folder)
{
    // O_DIRECTORY makes opening anything but a folder fail, reported through errno like any other
    // open error.
    int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return platform::error(std::system_category().message(errno));
    return FolderReader(fd);
}

FolderReader::FolderReader(int fd)
    : m_fd(fd)
{
}

// The moved-from reader is left with -1, so its destructor does not close the descriptor now owned
// here.
FolderReader::FolderReader(FolderReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_done(other.m_done)
    , m_offset(other.m_offset)
    , m_in_order(other.m_in_order)
    , m_buffer(std::move(other.m_buffer))
{
}

FolderReader& FolderReader::operator=(FolderReader&& other) noexcept
{
    if (this != &other) {
        // The descriptor held so far is closed before the other's is taken over, so it is not
        // leaked.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_done = other.m_done;
        m_offset = other.m_offset;
        m_in_order = other.m_in_order;
        m_buffer = std::move(other.m_buffer);
    }
    return *this;
}

FolderReader::~FolderReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FolderReader::read(FolderNames& names, std::size_t limit)
{
    // Allocated on the first read and reused by later ones; read_range makes its own so the two
    // halves never share a buffer.
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(buffer_size);
    // The limit is checked between buffers, so one call can go past it by up to a buffer's worth
    // of names.
    while (!m_done && names.size() < limit) {
        // 0 marks the end of the folder and a negative value an error; both end the folder for
        // good.
        long const got = ::syscall(SYS_getdents64, m_fd, m_buffer.get(), buffer_size);
        if (got <= 0) {
            m_done = true;
            break;
        }
        for (long offset = 0; offset < got;) {
            auto const* item = reinterpret_cast<LinuxDirent64 const*>(m_buffer.get() + offset);
            // Advancing by reclen before the skip below keeps the loop moving when "." or ".." is
            // passed over.
            offset += item->reclen;
            auto const next = static_cast<std::uint64_t>(item->off);
            // d_off is the position of the item after this one; once any position fails to rise,
            // m_in_order stays false for the life of the reader.
            m_in_order = m_in_order && next > m_offset;
            m_offset = next;
            char const* raw = item->name;
            if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
                continue;
            names.add(std::string_view(raw, std::strlen(raw)), type_of(item->type));
        }
    }
    return m_done;
}

bool FolderReader::read_range(int fd, FolderNames& names, std::uint64_t end, std::atomic<bool> const* cancel)
{
    auto buffer = std::make_unique<char[]>(buffer_size);
    // Starts from wherever the descriptor stands: the lower half continues the main descriptor,
    // the upper one was sought to the middle.
    auto position = static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_CUR));
    // Cancellation is checked once per buffer and ends the range as if it were in order.
    while (!(cancel && cancel->load(std::memory_order_relaxed))) {
        long const got = ::syscall(SYS_getdents64, fd, buffer.get(), buffer_size);
        if (got <= 0)
            return true;
        for (long offset = 0; offset < got;) {
            auto const* item = reinterpret_cast<LinuxDirent64 const*>(buffer.get() + offset);
            offset += item->reclen;
            // position is where this item starts (the previous item's d_off), so the first item at
            // or past end belongs to the other half and ends this range.
            if (position >= end)
                return true;
            auto const next = static_cast<std::uint64_t>(item->off);
            // A d_off not above the previous position means the offsets are not a rising hash
            // order, so the split cannot be relied on.
            if (next <= position)
                return false;
            position = next;
            char const* raw = item->name;
            if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
                continue;
            names.add(std::string_view(raw, std::strlen(raw)), type_of(item->type));
        }
    }
    return true;
}

bool FolderReader::read_split(FolderNames& names, std::atomic<bool> const* cancel)
{
    // ext4 gives an indexed folder's positions as hashes below 2^63 - 1, spread evenly.
    constexpr std::uint64_t end_of_hashes = 0x7fffffffffffffffull;
    struct statfs fs {};
    // Splitting needs ext4, offsets that have risen so far, and room left below the end of the
    // hash range. Any failure here returns false with m_done still false, so read_rest carries on
    // in one pass.
    if (::fstatfs(m_fd, &fs) != 0 || fs.f_type != EXT4_SUPER_MAGIC || !m_in_order || m_offset >= end_of_hashes)
        return false;
    // Midpoint of what is left of the hash range: from offset 0 it is 2^62 - 1, and the lower half
    // reads positions below it.
    std::uint64_t const middle = m_offset + (end_of_hashes - m_offset) / 2;
    // Opening "." relative to the folder gives a second descriptor of the same folder with its own
    // offset, so seeking it does not move m_fd.
    int const upper_fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (upper_fd < 0)
        return false;
    if (::lseek(upper_fd, static_cast<off_t>(middle), SEEK_SET) != static_cast<off_t>(middle)) {
        ::close(upper_fd);
        return false;
    }
    FolderNames upper;
    bool upper_in_order = true;
    // Each thread has its own descriptor and its own FolderNames; upper and upper_in_order are
    // read only after join().
    std::thread reader([&] { upper_in_order = read_range(upper_fd, upper, SIZE_MAX, cancel); });
    bool const lower_in_order = read_range(m_fd, names, middle, cancel);
    reader.join();
    ::close(upper_fd);
    // The folder counts as read whatever the halves found; read_rest tells a failed split from one
    // never tried by this flag.
    m_done = true;
    if (!lower_in_order || !upper_in_order)
        return false;
    // Upper half after the lower, so names follow position order across the split.
    names.append(upper);
    return true;
}

void FolderReader::read_rest(FolderNames& names, std::atomic<bool> const* cancel)
{
    if (m_done)
        return;
    if (read_split(names, cancel))
        return;
    // The split ran but saw offsets out of order. Everything collected is dropped, including names
    // read before read_rest, and the scan restarts at offset 0.
    if (m_done) {
        // The halves were not in hash order after all: read the folder again from its start.
        names = FolderNames {};
        m_done = false;
        m_offset = 0;
        m_in_order = true;
        ::lseek(m_fd, 0, SEEK_SET);
    }
    while (!m_done && !(cancel && cancel->load(std::memory_order_relaxed)))
        read(names, names.size() + 65536);
}

}
