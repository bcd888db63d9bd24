// Shared helpers of the file-operation tests: unprivileged children and tree reads.
#pragma once

#include "fileops/fs_seam.hpp"
#include "support/hook_seam.hpp"
#include "support/unprivileged.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fileops_test {

using file_explorer::fileops::FsSeam;
using file_explorer::fileops::FsStep;

using files_test::Call;
using files_test::HookSeam;

// The error text of a result, or "<ok>" when it succeeded.
template <class R>
std::string error_of(R const& result)
{
    // Relies on the result being truthy on success and carrying error() otherwise. The "<ok>"
    // marker lets one EXPECT_EQ compare a result against an expected error text.
    return result ? std::string("<ok>") : result.error();
}

inline std::string read_file(std::filesystem::path const& p)
{
    // Reads the whole file in binary. A file that cannot be opened yields an empty string.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Names in a folder, hidden ones included.
inline std::set<std::string> names_in(std::filesystem::path const& folder)
{
    std::set<std::string> out;
    // directory_iterator leaves out "." and "..", and it throws if the folder cannot be opened.
    for (auto const& e : std::filesystem::directory_iterator(folder))
        out.insert(e.path().filename().string());
    return out;
}

inline bool has_private_items(std::filesystem::path const& folder)
{
    // True as soon as one name carries the ".zarn-transfer-" prefix.
    for (auto const& n : names_in(folder))
        if (n.starts_with(".zarn-transfer-"))
            return true;
    return false;
}

inline ino_t inode_of(std::filesystem::path const& p)
{
    struct stat st {};
    // lstat inspects a link itself, not its target. 0 stands for a path that cannot be inspected.
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

using files_test::give_to_nobody;
using files_test::run_unprivileged;

}
