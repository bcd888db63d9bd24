// Shared helpers of the file-operation tests: a hookable seam, unprivileged children, tree reads.
#pragma once

#include "fileops/fs_seam.hpp"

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

struct Call {
    FsStep step;
    std::string_view op;
    std::string_view name; // the name the call is about (new name for renames and links)
};

// Real calls with a hook before each: the hook returns an errno value to fail the call, 0 to go on.
// `after` runs after every successful call (to inspect the disk at each step).
class HookSeam : public FsSeam {
public:
    std::function<int(Call const&)> before;
    std::function<void(Call const&)> after;

    int openat(FsStep s, int d, char const* n, int f, mode_t m) override
    {
        return wrap(s, (f & O_CREAT) ? "create" : "open", n, [&] { return FsSeam::openat(s, d, n, f, m); });
    }
    int mkdirat(FsStep s, int d, char const* n, mode_t m) override
    {
        return wrap(s, "mkdir", n, [&] { return FsSeam::mkdirat(s, d, n, m); });
    }
    int renameat2(FsStep s, int od, char const* on, int nd, char const* nn, unsigned f) override
    {
        return wrap(s, "rename", nn, [&] { return FsSeam::renameat2(s, od, on, nd, nn, f); });
    }
    int linkat(FsStep s, int od, char const* on, int nd, char const* nn, int f) override
    {
        return wrap(s, "link", nn, [&] { return FsSeam::linkat(s, od, on, nd, nn, f); });
    }
    int unlinkat(FsStep s, int d, char const* n, int f) override
    {
        return wrap(s, "unlink", n, [&] { return FsSeam::unlinkat(s, d, n, f); });
    }
    int fstatat(FsStep s, int d, char const* n, struct stat* st, int f) override
    {
        return wrap(s, "stat", n, [&] { return FsSeam::fstatat(s, d, n, st, f); });
    }
    int symlinkat(FsStep s, char const* t, int d, char const* n) override
    {
        return wrap(s, "symlink", n, [&] { return FsSeam::symlinkat(s, t, d, n); });
    }
    ssize_t write(FsStep s, int fd, void const* b, size_t n) override
    {
        return wrap(s, "write", {}, [&] { return FsSeam::write(s, fd, b, n); });
    }
    ssize_t copy_file_range(FsStep s, int i, int o, size_t n) override
    {
        return wrap(s, "copy_file_range", {}, [&] { return FsSeam::copy_file_range(s, i, o, n); });
    }
    int fchmod(FsStep s, int fd, mode_t m) override
    {
        return wrap(s, "fchmod", {}, [&] { return FsSeam::fchmod(s, fd, m); });
    }
    int syncfs(FsStep s, int fd) override
    {
        return wrap(s, "syncfs", {}, [&] { return FsSeam::syncfs(s, fd); });
    }

private:
    template <class F>
    auto wrap(FsStep step, std::string_view op, char const* name, F&& real) -> decltype(real())
    {
        Call const call { step, op, name ? std::string_view(name) : std::string_view() };
        if (before) {
            if (int const error = before(call)) {
                errno = error;
                return -1;
            }
        }
        auto const result = real();
        if (result >= 0 && after)
            after(call);
        return result;
    }
};

// The error text of a result, or "<ok>" when it succeeded.
template <class R>
std::string error_of(R const& result)
{
    return result ? std::string("<ok>") : result.error();
}

inline std::string read_file(std::filesystem::path const& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Names in a folder, hidden ones included.
inline std::set<std::string> names_in(std::filesystem::path const& folder)
{
    std::set<std::string> out;
    for (auto const& e : std::filesystem::directory_iterator(folder))
        out.insert(e.path().filename().string());
    return out;
}

inline bool has_private_items(std::filesystem::path const& folder)
{
    for (auto const& n : names_in(folder))
        if (n.starts_with(".zarn-transfer-"))
            return true;
    return false;
}

inline ino_t inode_of(std::filesystem::path const& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs body in a child process as user and group 65534 (without any capability) and returns the
// text it produced. Fails the test when the privileges cannot be dropped rather than passing.
inline std::string run_unprivileged(std::function<std::string()> const& body)
{
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    pid_t const pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string text;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            text = "CANNOT_DROP_PRIVILEGES";
        else if (geteuid() == 0)
            text = "STILL_ROOT";
        else
            text = body();
        (void)!::write(fds[1], text.data(), text.size());
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "unprivileged child crashed";
    EXPECT_NE(out, "CANNOT_DROP_PRIVILEGES") << "could not drop privileges for a permission test";
    EXPECT_NE(out, "STILL_ROOT") << "could not drop privileges for a permission test";
    return out;
}

// Hands a folder tree to the unprivileged user of run_unprivileged.
inline void give_to_nobody(std::filesystem::path const& root)
{
    ::lchown(root.c_str(), 65534, 65534);
    for (auto const& e : std::filesystem::recursive_directory_iterator(root))
        ::lchown(e.path().c_str(), 65534, 65534);
}

}
