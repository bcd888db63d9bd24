// A temporary data home (and so home trash) for trash tests, plus small file helpers.
#pragma once

#include "platform/services/trash/trash_service.hpp"
#include "tests/support/temp_dir.hpp"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace trash_test {

using platform::services::TrashItem;
using platform::services::TrashService;

// Reads the whole file with POSIX calls. A file that cannot be opened reads as "<missing>", so
// comparisons fail visibly instead of matching an empty string.
inline std::string read_file(std::string const& path)
{
    std::string out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

// A failing ASSERT here ends only this helper, not the calling test.
inline void write_file(std::string const& path, std::string const& content)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
}

// Uses lstat, so a dangling symbolic link still counts as existing.
inline bool exists(std::string const& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class TrashFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The caller's XDG_DATA_HOME is kept for TearDown to put back. The home trash becomes
        // <tmp>/data/Trash.
        if (char const* old = std::getenv("XDG_DATA_HOME"))
            m_old_data_home = old;
        ::setenv("XDG_DATA_HOME", (m_tmp.path() / "data").c_str(), 1);
        // Creates the mountinfo file at the path m_trash was given, empty.
        write_file(m_mountinfo, "");
    }
    void TearDown() override
    {
        if (m_old_data_home)
            ::setenv("XDG_DATA_HOME", m_old_data_home->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    std::string path(std::string const& name) const { return (m_tmp.path() / name).string(); }
    std::string home_trash() const { return path("data/Trash"); }
    std::string mkdir(std::string const& name) const { return m_tmp.mkdir(name).string(); }

    // Items of one trash folder, so trashes elsewhere on the machine never leak in.
    std::vector<TrashItem> items_in(std::string const& trash_folder)
    {
        auto all = m_trash.list();
        EXPECT_TRUE(all) << all.error();
        std::vector<TrashItem> out;
        // A failed list is reported and then treated as having no items.
        for (auto& item : all.value_or(std::vector<TrashItem> {}))
            if (item.trash_folder == trash_folder)
                out.push_back(std::move(item));
        // Sorted by trash name, so tests can index the items in a fixed order.
        std::sort(out.begin(), out.end(), [](auto const& a, auto const& b) { return a.name < b.name; });
        return out;
    }

    // A hand-made entry in a trash, as another program (or an attacker) might leave it.
    void plant(std::string const& trash_folder, std::string const& name, std::string const& info,
        std::optional<std::string> data = "planted")
    {
        // Both folders are made first. With data set to nullopt, only the info file exists.
        std::filesystem::create_directories(trash_folder + "/info");
        std::filesystem::create_directories(trash_folder + "/files");
        write_file(trash_folder + "/info/" + name + ".trashinfo", info);
        if (data)
            write_file(trash_folder + "/files/" + name, *data);
    }

    // Declaration order matters: m_mountinfo is built from m_tmp, and m_trash from m_mountinfo,
    // and members are initialised in the order declared.
    files_test::TempDir m_tmp;
    std::string m_mountinfo = (m_tmp.path() / "mountinfo").string();
    TrashService m_trash { m_mountinfo };
    std::optional<std::string> m_old_data_home;
};

}
