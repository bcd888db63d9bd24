#include "model/folder_names.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace file_explorer::model {

namespace {

// Large enough that a folder of a million items costs a few hundred calls, not tens of thousands.
constexpr std::size_t buffer_size = 256 * 1024;

struct LinuxDirent64 {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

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
    std::size_t const end = i + 1 < starts.size() ? starts[i + 1] - 1 : bytes.size() - 1;
    return std::string_view(bytes).substr(starts[i], end - starts[i]);
}

void FolderNames::add(std::string_view name, NameType type)
{
    starts.push_back(static_cast<std::uint32_t>(bytes.size()));
    bytes.append(name).push_back('\0');
    types.push_back(type);
}

platform::Result<FolderReader> FolderReader::open(std::filesystem::path const& folder)
{
    int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return platform::error(std::system_category().message(errno));
    return FolderReader(fd);
}

FolderReader::FolderReader(int fd)
    : m_fd(fd)
{
}

FolderReader::FolderReader(FolderReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_done(other.m_done)
    , m_buffer(std::move(other.m_buffer))
{
}

FolderReader& FolderReader::operator=(FolderReader&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_done = other.m_done;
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
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(buffer_size);
    while (!m_done && names.size() < limit) {
        long const got = ::syscall(SYS_getdents64, m_fd, m_buffer.get(), buffer_size);
        if (got <= 0) {
            m_done = true;
            break;
        }
        for (long offset = 0; offset < got;) {
            auto const* item = reinterpret_cast<LinuxDirent64 const*>(m_buffer.get() + offset);
            offset += item->reclen;
            char const* raw = item->name;
            if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
                continue;
            names.add(std::string_view(raw, std::strlen(raw)), type_of(item->type));
        }
    }
    return m_done;
}

}
