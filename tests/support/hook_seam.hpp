// A file-system seam that makes the real calls with a hook before and after each, to fail,
// race or watch any named step of one operation.
#pragma once

#include "platform/fs/fs_seam.hpp"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string_view>

namespace files_test {

using platform::fs::FsSeam;
using platform::fs::FsStep;

struct Call {
    FsStep step;
    std::string_view op;
    std::string_view name; // the name the call is about (new name for renames and links)
    int flags = 0;         // of an open
};

// Real calls with a hook before each: the hook returns an errno value to fail the call, 0 to go on.
// `after` runs after every successful call (to inspect the disk at each step).
class HookSeam : public FsSeam {
public:
    std::function<int(Call const&)> before;
    std::function<void(Call const&)> after;

    int openat(FsStep s, int d, char const* n, int f, mode_t m) override
    {
        return wrap(s, (f & O_CREAT) ? "create" : "open", n, [&] { return FsSeam::openat(s, d, n, f, m); }, f);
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
    int chmod_handle(FsStep s, int fd, mode_t m) override
    {
        return wrap(s, "chmod", {}, [&] { return FsSeam::chmod_handle(s, fd, m); });
    }

private:
    template <class F>
    auto wrap(FsStep step, std::string_view op, char const* name, F&& real, int flags = 0) -> decltype(real())
    {
        Call const call { step, op, name ? std::string_view(name) : std::string_view(), flags };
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

}
