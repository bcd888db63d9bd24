// Runs a check in a child process as the unprivileged user "nobody", because root ignores permission bits.
#pragma once

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace model_test {

// `check` returns true when the child saw what the test expects; the test fails loudly if the child
// cannot drop its privileges, rather than passing without having checked anything.
inline void expect_unprivileged(std::function<bool()> const& check)
{
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        if (geteuid() == 0)
            _exit(3);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "could not drop privileges for a permission test";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}
