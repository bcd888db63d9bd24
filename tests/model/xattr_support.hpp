// Sets extended attributes on test files; the model only ever reads them.
#pragma once

#include <sys/xattr.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace model_test {

inline void set_attribute(std::filesystem::path const& path, std::string const& name, std::string_view value)
{
    if (lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
        throw std::runtime_error("lsetxattr " + name + " on " + path.string() + " failed");
}

// Pads a JSON text with trailing white space to exactly `size` bytes.
inline std::string padded(std::string text, std::size_t size)
{
    if (text.size() < size)
        text.append(size - text.size(), ' ');
    return text;
}

}

#include <cstdlib>
#include <optional>

namespace model_test {

// ext4 without the ea_inode feature keeps attribute values within one block (4 KiB), too small for the
// 16 KiB and 60 KiB bounds; tmpfs in /dev/shm stores values up to the kernel's 64 KiB limit.
class LargeAttributeDir {
public:
    static std::optional<std::filesystem::path> probe_base()
    {
        for (char const* base : { "/dev/shm" }) {
            std::string pattern = std::string(base) + "/files-xattr-probe-XXXXXX";
            if (!mkdtemp(pattern.data()))
                continue;
            std::string const value(61441, 'x');
            bool ok = lsetxattr(pattern.c_str(), "user.probe", value.data(), value.size(), 0) == 0;
            std::filesystem::remove(pattern);
            if (ok)
                return std::filesystem::path(base);
        }
        return std::nullopt;
    }

    explicit LargeAttributeDir(std::filesystem::path const& base)
    {
        std::string pattern = (base / "files-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~LargeAttributeDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    LargeAttributeDir(LargeAttributeDir const&) = delete;
    LargeAttributeDir& operator=(LargeAttributeDir const&) = delete;

    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}
