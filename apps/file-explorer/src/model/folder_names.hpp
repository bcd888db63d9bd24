// The names in a folder and what their directory entries say of their type, read with getdents64
// in one pass, a buffer at a time, so a caller can stop early and let another thread go on.
#pragma once

#include "platform/ui/result.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::model {

// From d_type: many file systems fill it; some (FUSE mounts, old ones) leave it unknown.
enum class NameType : std::uint8_t { Other, Folder, Unknown };

struct FolderNames {
    std::string bytes;                 // every name followed by a NUL
    std::vector<std::uint32_t> starts; // where each name begins in `bytes`
    std::vector<NameType> types;

    std::size_t size() const { return starts.size(); }
    std::string_view name(std::size_t i) const;
    char const* c_name(std::size_t i) const { return bytes.data() + starts[i]; }
    void add(std::string_view name, NameType type);
};

class FolderReader {
public:
    // The error is the system's text for a failed open (e.g. "Permission denied").
    [[nodiscard]] static platform::Result<FolderReader> open(std::filesystem::path const& folder);
    FolderReader(FolderReader&&) noexcept;
    FolderReader& operator=(FolderReader&&) noexcept;
    ~FolderReader();

    // Appends names ("." and ".." left out) until the folder has no more or `names` holds at least
    // `limit`; true when the folder has no more. A failed read ends the folder, as readdir does.
    bool read(FolderNames& names, std::size_t limit = SIZE_MAX);
    bool done() const { return m_done; }
    // The folder's descriptor, for reading its items' statuses; it lives as long as the reader.
    int fd() const { return m_fd; }

private:
    explicit FolderReader(int fd);
    int m_fd = -1;
    bool m_done = false;
    std::unique_ptr<char[]> m_buffer;
};

}
