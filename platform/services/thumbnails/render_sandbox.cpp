/*
 * Runs renders in a separate renderer host process that RenderSandbox starts on first use and
 * keeps while it works. A job goes over a SOCK_SEQPACKET control socket as one datagram. The
 * datagram carries the sealed input descriptor and the write end of a fresh result pipe, and the
 * caller reads the answer from the other end. m_mutex guards the host state; render holds it only
 * to send, and reads the answer unlocked, so several renders can wait at once. m_generation counts
 * hosts started. A thread that sees its host fail stops it only if it is still that same host, so
 * a host another thread has just started survives. Automatic mode tries bubblewrap, falls back to
 * plain, and remembers a bubblewrap failure.
 */
#include "platform/services/thumbnails/render_sandbox.hpp"

#include "platform/services/thumbnails/render_answer.hpp"
#include "platform/services/thumbnails/renderer_location.hpp"
#include "platform/services/thumbnails/sandbox_command.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform::services {

namespace {

namespace protocol = render_protocol;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Loading the libraries and warming them up; far longer than it takes.
constexpr auto start_timeout = 15s;
// The host kills a render at its deadline; the answer (an end of pipe) follows at once.
constexpr auto answer_grace = 2s;

std::string errno_text(char const* what) { return std::string(what) + ": " + std::strerror(errno); }

// posix_spawn rather than fork: the service's threads share a large address space with Files.
Result<pid_t> spawn(std::vector<std::string> const& argv, std::vector<std::string> const& env, int control)
{
    // The arrays point into `argv` and `env`, which have to outlive posix_spawn; each array ends
    // with the null pointer exec expects.
    std::vector<char*> args, envp;
    for (auto const& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto const& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The child gets /dev/null as stdin, stdout and stderr, and the control socket as descriptor
    // 3; every descriptor from 4 up is closed.
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    // dup2 gives descriptor 3 without close-on-exec, so it survives the exec although the socket
    // pair was made with SOCK_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, control, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The child starts with no signal blocked and every handler at its default, in a session of
    // its own.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    // posix_spawn, unlike posix_spawnp, does not search PATH, so args[0] has to be a path; it
    // returns an error number instead of setting errno.
    int const rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return error(std::string("cannot start the renderer: ") + std::strerror(rc));
    return pid;
}

void end_process(pid_t pid)
{
    // Given its control socket's end, a host leaves by itself; one that does not is killed.
    for (int i = 0; i < 50; ++i) {
        pid_t const done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD))
            return;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

Result<protocol::ReadyMessage> wait_ready(int control)
{
    pollfd pfd { control, POLLIN, 0 };
    int const ready = ::poll(&pfd, 1, int(std::chrono::milliseconds(start_timeout).count()));
    if (ready <= 0)
        return error("the renderer did not start");
    protocol::ReadyMessage message;
    // A SEQPACKET receive returns one whole message, which has to be exactly one ReadyMessage with
    // the right magic.
    if (::recv(control, &message, sizeof message, 0) != sizeof message || message.magic != protocol::ready_magic)
        return error("the renderer did not start");
    return message;
}

Result<void> send_job(int control, std::vector<std::uint8_t> const& bytes, int input_fd, int result_fd)
{
    iovec iov { const_cast<std::uint8_t*>(bytes.data()), bytes.size() };
    // Control space for two descriptors, aligned as cmsghdr requires; the renderer receives them
    // as (input, result).
    alignas(cmsghdr) char buffer[CMSG_SPACE(2 * sizeof(int))] {};
    msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = buffer;
    msg.msg_controllen = sizeof buffer;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(2 * sizeof(int));
    int const fds[2] = { input_fd, result_fd };
    std::memcpy(CMSG_DATA(c), fds, sizeof fds);
    // MSG_DONTWAIT turns a full socket into an error instead of blocking while the mutex is held;
    // MSG_NOSIGNAL gives EPIPE instead of SIGPIPE when the host has gone.
    if (::sendmsg(control, &msg, MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(bytes.size()))
        return error(errno_text("cannot hand the job to the renderer"));
    return {};
}

// A host that died closes its control socket; a render process killed with it ends its pipe just before.
bool control_closed_soon(int control)
{
    pollfd pfd { control, POLLIN, 0 };
    // Only a hang-up or an error counts as closed; plain readable data or 100 ms of silence do
    // not.
    return ::poll(&pfd, 1, 100) > 0 && (pfd.revents & (POLLHUP | POLLERR));
}

}

RenderSandbox::RenderSandbox(SandboxOptions options)
    : m_options(std::move(options))
{
}

RenderSandbox::~RenderSandbox()
{
    std::lock_guard lock(m_mutex);
    stop_host();
}

std::optional<SandboxKind> RenderSandbox::running_kind() const
{
    std::lock_guard lock(m_mutex);
    return m_host ? std::optional(m_host->kind) : std::nullopt;
}

bool RenderSandbox::network_isolated() const
{
    std::lock_guard lock(m_mutex);
    return m_host && m_host->network_isolated;
}

std::uint64_t RenderSandbox::hosts_started() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

Result<RenderSandbox::Host> RenderSandbox::start_host(SandboxKind kind) const
{
    // An explicit renderer path in the options wins over the default search.
    auto const renderer = m_options.renderer.empty() ? default_renderer_program() : std::optional(m_options.renderer);
    if (!renderer)
        return error("the thumbnail renderer program is not installed");
    std::vector<std::string> argv;
    if (kind == SandboxKind::Bubblewrap) {
        auto const bwrap = find_executable("bwrap");
        if (!bwrap)
            return error("bubblewrap is not installed");
        // The renderer path is made absolute because bubblewrap binds it at that same path inside
        // the sandbox.
        argv = bubblewrap_command(*bwrap, std::filesystem::absolute(*renderer));
    } else {
        argv = plain_command(*renderer);
    }
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
        return error(errno_text("cannot make the renderer's socket"));
    auto pid = spawn(argv, renderer_environment(kind == SandboxKind::Bubblewrap), sockets[1]);
    ::close(sockets[1]);
    if (!pid) {
        ::close(sockets[0]);
        return error(pid.error());
    }
    auto ready = wait_ready(sockets[0]);
    if (!ready) {
        ::close(sockets[0]);
        ::kill(*pid, SIGKILL);
        end_process(*pid);
        return error(ready.error());
    }
    // A bubblewrap host is counted as network isolated without asking; a plain host only when its
    // ready message sets the flag.
    bool const isolated = kind == SandboxKind::Bubblewrap || (ready->flags & protocol::ready_network_isolated);
    return Host { *pid, sockets[0], kind, isolated };
}

void RenderSandbox::shut_down()
{
    std::lock_guard lock(m_mutex);
    m_shut_down = true;
    stop_host();
}

// Called with m_mutex held, by send.
Result<void> RenderSandbox::ensure_host()
{
    if (m_host)
        return {};
    if (m_shut_down)
        return error("the thumbnail service is shutting down");
    bool const try_bubblewrap = m_options.kind == SandboxKind::Bubblewrap
        || (m_options.kind == SandboxKind::Automatic && !m_bubblewrap_failed);
    // The error is only a placeholder: if the options ask for Plain, no bubblewrap attempt
    // replaces it before the plain one.
    Result<Host> host = error("no renderer");
    if (try_bubblewrap) {
        host = start_host(SandboxKind::Bubblewrap);
        // Once refused (not installed, no user namespaces), bubblewrap is not tried at every restart.
        m_bubblewrap_failed = !host;
    }
    // With Bubblewrap asked for explicitly there is no fallback, and the bubblewrap error is
    // returned.
    if (!host && m_options.kind != SandboxKind::Bubblewrap)
        host = start_host(SandboxKind::Plain);
    if (!host)
        return error(host.error());
    m_host = *host;
    ++m_generation;
    return {};
}

void RenderSandbox::stop_host()
{
    if (!m_host)
        return;
    ::close(m_host->control);
    // The control socket is closed first, which lets the host exit by itself before end_process
    // waits for it.
    end_process(m_host->pid);
    m_host.reset();
}

bool RenderSandbox::host_alive(std::uint64_t generation)
{
    int control = -1;
    {
        std::lock_guard lock(m_mutex);
        if (!m_host || m_generation != generation)
            return false;
        // A copy, so that the wait below holds no lock and survives a restart by another thread.
        control = ::fcntl(m_host->control, F_DUPFD_CLOEXEC, 0);
    }
    // A failed dup is treated like a closed socket.
    bool const closed = control < 0 || control_closed_soon(control);
    if (control >= 0)
        ::close(control);
    if (!closed)
        return true;
    std::lock_guard lock(m_mutex);
    // The lock was released during the wait, so the host is stopped only if it is still the
    // generation that was checked.
    if (m_host && m_generation == generation)
        stop_host();
    return false;
}

Result<RenderSandbox::Sent> RenderSandbox::send(RenderJob const& job, int input_fd)
{
    // Encoding happens before the lock is taken, so other threads are not kept waiting.
    auto const bytes = protocol::encode_job(job);
    std::lock_guard lock(m_mutex);
    // Attempt 0 that fails to send stops the host, and the loop starts a new one; a failure on
    // attempt 1 is returned.
    for (int attempt = 0;; ++attempt) {
        if (auto started = ensure_host(); !started)
            return error(started.error());
        int result[2];
        if (::pipe2(result, O_CLOEXEC) != 0)
            return error(errno_text("cannot make a pipe"));
        auto sent = send_job(m_host->control, bytes, input_fd, result[1]);
        ::close(result[1]);
        if (sent)
            return Sent { result[0], m_generation };
        ::close(result[0]);
        // A host that went away is started again, once.
        stop_host();
        if (attempt == 1)
            return error(sent.error());
    }
}

RenderOutcome RenderSandbox::render(RenderJob job, int input_fd)
{
    // Whatever limits the caller set are replaced by the sandbox's own.
    job.limits = m_options.limits;
    auto sent = send(job, input_fd);
    if (!sent)
        return { RenderStatus::Unavailable, nullptr, sent.error() };
    // For example, the default 12000 ms plus the 2 s grace gives about 14 s from now.
    auto const deadline = Clock::now() + std::chrono::milliseconds(job.limits.deadline_ms) + answer_grace;
    Answer answer = read_answer(sent->result, job.size, deadline);
    ::close(sent->result);
    switch (answer.kind) {
    case AnswerKind::Rendered:
        return { RenderStatus::Rendered, std::move(answer.surface), {} };
    case AnswerKind::Failed:
        return { RenderStatus::Failed, nullptr, std::move(answer.error) };
    case AnswerKind::NotStarted:
        return { RenderStatus::Unavailable, nullptr, std::move(answer.error) };
    case AnswerKind::NoAnswer:
        // A live host means only the render process died, for example killed at its limits, which
        // says something about the file; a dead host says nothing about it.
        if (host_alive(sent->generation))
            return { RenderStatus::Failed, nullptr, std::move(answer.error) };
        return { RenderStatus::Unavailable, nullptr, "the renderer stopped" };
    case AnswerKind::Timeout:
        break;
    }
    // The host did not enforce the deadline: it is replaced.
    std::lock_guard lock(m_mutex);
    // The host that let the deadline pass is stopped, unless another thread has already replaced
    // it.
    if (m_host && m_generation == sent->generation)
        stop_host();
    return { RenderStatus::Unavailable, nullptr, std::move(answer.error) };
}

}
