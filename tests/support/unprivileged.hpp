// Runs part of a test as an unprivileged user, for permission checks a root test would skip.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace files_test {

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
