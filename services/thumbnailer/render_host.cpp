/*
 * Serves the control socket in one poll loop. run_host blocks SIGCHLD and reads it through a
 * signalfd, sends the ready message, and then waits on the socket and the signalfd with a timeout
 * set by the nearest render deadline. Each datagram is received with its passed descriptors and
 * forked into run_child, and the host then closes its own copies. The Running list is shared by
 * start_job, reap, poll_timeout and kill_overdue: an entry is added at fork, marked once it is
 * killed, and erased only when waitpid reaps it.
 */
#include "services/thumbnailer/render_host.hpp"

#include "platform/services/thumbnails/render_protocol.hpp"
#include "services/thumbnailer/render_child.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace thumbnailer {

namespace {

using Clock = std::chrono::steady_clock;
namespace protocol = platform::services::render_protocol;

// One forked render; killed records that SIGKILL was sent, so it is not sent again and the entry
// no longer shortens the poll timeout.
struct Running {
    pid_t pid;
    Clock::time_point deadline;
    bool killed = false;
};

// A job datagram with its input and result descriptors; anything else that arrived is closed.
struct Received {
    // The datagram's bytes, left empty when nothing arrived or the message was truncated.
    std::vector<std::uint8_t> bytes;
    // Every descriptor that arrived, in order; the caller closes all of them.
    std::vector<int> fds;
    // Set on end of file or on an error other than EINTR or EAGAIN, which ends the serving loop.
    bool closed = false;
};

Received receive(int control_fd)
{
    Received out;
    // The buffer holds max_job_bytes + 1 bytes; a datagram longer than the buffer comes back with
    // MSG_TRUNC and is discarded below.
    out.bytes.resize(protocol::max_job_bytes + 1);
    // Room for four descriptors; if more are sent, the kernel sets MSG_CTRUNC.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    iovec iov { out.bytes.data(), out.bytes.size() };
    msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // MSG_CMSG_CLOEXEC marks received descriptors close-on-exec, so they reach a desktop command
    // only where the child clears the flag on the input.
    ssize_t const n = ::recvmsg(control_fd, &msg, MSG_CMSG_CLOEXEC);
    if (n <= 0) {
        // n == 0 is end of file; EINTR and EAGAIN leave the loop running with an empty message.
        out.closed = n == 0 || (errno != EINTR && errno != EAGAIN);
        out.bytes.clear();
        return out;
    }
    out.bytes.resize(std::size_t(n));
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        // The descriptor count is the payload length after the header divided by sizeof(int).
        std::size_t const count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd;
            // memcpy is used because CMSG_DATA need not be aligned for an int.
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            out.fds.push_back(fd);
        }
    }
    // A truncated message loses its bytes but keeps its descriptors in fds, so the caller still
    // closes them.
    if (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))
        out.bytes.clear();
    return out;
}

// The host's own trouble: the service must not take it for the file's.
void refuse(int result_fd, std::string_view text)
{
    protocol::ResultHeader const header { protocol::result_magic, protocol::status_not_started, std::uint32_t(text.size()), 0 };
    // The text is sent only after the whole header went through; a failure here is dropped because
    // there is nowhere else to report it.
    if (::write(result_fd, &header, sizeof header) == sizeof header)
        (void)!::write(result_fd, text.data(), text.size());
}

// Expects exactly two descriptors, input first and result second; any other count is dropped
// without an answer.
void start_job(Received const& received, int control_fd, int signal_fd, std::vector<Running>& running)
{
    if (received.fds.size() != 2)
        return;
    auto job = protocol::decode_job(received.bytes);
    if (!job)
        return refuse(received.fds[1], "malformed job");
    pid_t const pid = ::fork();
    // The child also receives the control and signal descriptors, so that run_child can close them
    // before anything else.
    if (pid == 0)
        run_child(*job, { received.fds[0], received.fds[1], control_fd, signal_fd });
    if (pid < 0)
        return refuse(received.fds[1], "cannot start a render process");
    // Also set by the child itself; whichever runs first, the deadline kill reaches its whole group.
    ::setpgid(pid, pid);
    // The deadline is counted from the fork in steady-clock time, so wall-clock changes do not
    // move it.
    running.push_back({ pid, Clock::now() + std::chrono::milliseconds(job->limits.deadline_ms) });
}

// Drains the nonblocking signalfd first, since several SIGCHLD can merge into one readiness. It
// then reaps exited children with WNOHANG until none is left and forgets each reaped pid.
void reap(int signal_fd, std::vector<Running>& running)
{
    signalfd_siginfo info;
    while (::read(signal_fd, &info, sizeof info) == sizeof info) {
    }
    for (;;) {
        pid_t const pid = ::waitpid(-1, nullptr, WNOHANG);
        if (pid <= 0)
            return;
        std::erase_if(running, [pid](Running const& r) { return r.pid == pid; });
    }
}

// Returns -1, which makes poll wait without limit, when no unkilled render remains. Otherwise it
// gives the milliseconds to the nearest deadline, rounded up so poll does not wake early and
// capped at 60 seconds. A deadline 1.2 ms away gives 2; one already passed gives 0.
int poll_timeout(std::vector<Running> const& running)
{
    auto const now = Clock::now();
    int timeout = -1;
    for (auto const& r : running) {
        if (r.killed)
            continue;
        auto const left = std::chrono::ceil<std::chrono::milliseconds>(r.deadline - now).count();
        int const ms = int(std::clamp<long long>(left, 0, 60'000));
        timeout = timeout < 0 ? ms : std::min(timeout, ms);
    }
    return timeout;
}

// Signals the whole process group and the pid itself, which reaches a thumbnailer command the
// render started as well as the render.
void kill_overdue(std::vector<Running>& running)
{
    auto const now = Clock::now();
    for (auto& r : running) {
        if (!r.killed && r.deadline <= now) {
            ::kill(-r.pid, SIGKILL);
            ::kill(r.pid, SIGKILL);
            r.killed = true;
        }
    }
}

}

int run_host(int control_fd, std::uint32_t ready_flags)
{
    sigset_t child_signal;
    sigemptyset(&child_signal);
    sigaddset(&child_signal, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &child_signal, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    // SIGCHLD was blocked just before, so it stays pending and is delivered only through this
    // descriptor.
    int const signal_fd = ::signalfd(-1, &child_signal, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signal_fd < 0)
        return 1;
    protocol::ReadyMessage const ready { protocol::ready_magic, ready_flags };
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; if the ready message cannot be sent,
    // the host exits with 1.
    if (::send(control_fd, &ready, sizeof ready, MSG_NOSIGNAL) != sizeof ready)
        return 1;

    std::vector<Running> running;
    for (;;) {
        pollfd fds[2] = { { control_fd, POLLIN, 0 }, { signal_fd, POLLIN, 0 } };
        int const n = ::poll(fds, 2, poll_timeout(running));
        if (n < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
            reap(signal_fd, running);
        // POLLHUP and POLLERR also lead to receive, where the end of file or the error is seen and
        // ends the loop.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            Received received = receive(control_fd);
            if (received.closed)
                break;
            start_job(received, control_fd, signal_fd, running);
            // The host closes its copies of every passed descriptor after the fork; the child
            // keeps its own.
            for (int fd : received.fds)
                ::close(fd);
        }
        // Runs after every wakeup, including a timeout where n is 0.
        kill_overdue(running);
    }
    // The service is gone: nothing more is wanted from the renders still running.
    for (auto const& r : running) {
        ::kill(-r.pid, SIGKILL);
        ::kill(r.pid, SIGKILL);
    }
    return 0;
}

}
