// The workspace service started on a store in the sandbox for a test: stopped by pid, its mount
// always removed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace files_e2e {

class WorkspaceService {
public:
    // `options` go after "serve" and the folders ("--record-index", "v2").
    explicit WorkspaceService(std::filesystem::path const& base, std::vector<std::string> options = {})
        : m_store(base / "ws-store")
        , m_mount(base / "ws-mount")
        , m_replica(base / "ws-replica")
    {
        using namespace std::chrono_literals;
        // The mount folder is created before the service starts, so it can mount onto it; the
        // service's store and replica folders are not created here.
        std::filesystem::create_directories(m_mount);
        // The argument list and the log path are both built before the fork, so the child only has
        // to call open, dup2 and execv.
        std::vector<std::string> args { "files-workspace", "serve", "--store", m_store.string(), "--mount",
            m_mount.string(), "--replica", m_replica.string() };
        args.insert(args.end(), options.begin(), options.end());
        auto const log = (base / "ws.log").string();
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The service's stderr goes to ws.log beside the store, truncated on each start;
            // stdout stays shared with the test.
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 2);
            ::execv(FILES_WORKSPACE_BINARY, argv.data());
            ::_exit(127);
        }
        // Polls ready() for up to 2000 × 10 ms, about 20 s, and returns whether or not the service
        // came up; serve() then checks ready() again.
        for (int i = 0; i < 2000 && !ready(); ++i)
            std::this_thread::sleep_for(10ms);
    }
    // The service is stopped in three steps: SIGTERM, then up to 1000 × 10 ms of polling for its
    // exit, then SIGKILL and a blocking waitpid that reaps it. A lazy fusermount3 unmount follows,
    // with its result and errors ignored.
    ~WorkspaceService()
    {
        using namespace std::chrono_literals;
        ::kill(m_pid, SIGTERM);
        // waitpid with WNOHANG returns 0 while the child is still running, so the loop ends as
        // soon as it has exited.
        for (int i = 0; i < 1000 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(10ms);
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        std::string command = "fusermount3 -u -z '" + m_mount.string() + "' 2>/dev/null";
        (void)std::system(command.c_str());
    }
    // Copies are deleted because each destructor kills m_pid and unmounts the folder, so a copy
    // would stop the same service twice.
    WorkspaceService(WorkspaceService const&) = delete;
    WorkspaceService& operator=(WorkspaceService const&) = delete;

    bool ready() const
    {
        struct statfs st {};
        // The service counts as ready only when the mount reports this particular file system type
        // and the control socket exists in the store.
        return ::statfs(m_mount.c_str(), &st) == 0 && st.f_type == 0x65735546
            && std::filesystem::exists(m_store / "control.sock");
    }
    std::filesystem::path const& mount() const { return m_mount; }
    // A request of the control command ("wait-idle", "fail-next-fetch"…); true when it answered.
    bool ctl(std::string const& request) const
    {
        // The request is appended unquoted, so it may carry several arguments; the store path is
        // quoted, and the command's stdout is discarded.
        std::string command = std::string("'") + FILES_WORKSPACE_BINARY + "' ctl --store '" + m_store.string() + "' "
            + request + " >/dev/null";
        return std::system(command.c_str()) == 0;
    }

private:
    // Every path is fixed under the base folder; the store also holds control.sock, which both
    // ready() and ctl() depend on.
    std::filesystem::path m_store, m_mount, m_replica;
    pid_t m_pid = -1;
};

}
