/*
 * Starts Files on a share link and lets it reach the received-file service through this process.
 * open_link takes the link from the options or standard input and finds the daemon's received
 * socket. It then forks Files with one end of a socket pair as descriptor 3 and the link on a pipe
 * as its standard input. Each frame Files sends is relayed to a fresh connection to the daemon and
 * the answer is written back, one at a time, until Files closes its end. Files' exit status is
 * then returned.
 */
#include "open_link.hpp"

#include "attribute_names.hpp"
#include "framed_server.hpp"
#include "share_sockets.hpp"

#include "wire/received_messages.hpp"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace workspace {

namespace fs = std::filesystem;
namespace wire = file_explorer::wire;

namespace {

// With no store given, the mount comes from the option, then the first ':'-separated entry of
// ZARN_WORKSPACE_ROOTS, then "/var/workspace". Its attribute names the share control socket, and
// the received socket is taken to sit beside it.
Result<fs::path> received_socket(OpenLinkOptions const& options)
{
    if (options.store)
        return received_socket_path(*options.store);
    fs::path mount = "/var/workspace";
    if (options.mount)
        mount = *options.mount;
    else if (char const* roots = std::getenv("ZARN_WORKSPACE_ROOTS"); roots && *roots)
        mount = std::string_view(roots).substr(0, std::string_view(roots).find(':'));
    char value[4097];
    // One byte is held back from the buffer, so at most 4096 bytes of the attribute are read.
    ssize_t n = ::getxattr(mount.c_str(), std::string(attr::share_control).c_str(), value, sizeof value - 1);
    if (n <= 0)
        return error(system_error("no share service is named by " + mount.string(), n < 0 ? errno : ENODATA));
    return fs::path(std::string(value, std::size_t(n))).parent_path() / received_socket_path("/").filename();
}

fs::path files_binary()
{
    if (char const* given = std::getenv("FILES_BIN"); given && *given)
        return given;
    std::error_code ec;
    // A "files" program beside this executable is preferred over a PATH lookup.
    fs::path const beside = fs::read_symlink("/proc/self/exe", ec).parent_path() / "files";
    if (!ec && fs::exists(beside, ec))
        return beside;
    return "files"; // looked up in PATH
}

int connect_to(fs::path const& path)
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The path and its NUL must fit sun_path; a longer path is refused rather than cut short.
    if (path.native().size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // When socket() itself fails, its -1 is returned unchanged.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One request of Files passed to the daemon and its answer passed back; the daemon's silence or
// absence becomes a refusal, so Files always hears something.
wire::Bytes relay(fs::path const& service, wire::Bytes const& request)
{
    // The refusal is encoded in advance so every failure below can answer it.
    auto const internal = wire::encode_received_response(wire::ReceivedRefused { wire::ReceivedRefusal::Internal });
    int fd = connect_to(service);
    if (fd < 0) {
        spdlog::error("open-link: no received-file service answers at {}: {}", service.string(), std::strerror(errno));
        return internal;
    }
    // A 60-second receive timeout turns a daemon that never answers into a read failure and so
    // into the refusal.
    timeval timeout { 60, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ReadFrame answer;
    if (write_frame(fd, request))
        answer = read_frame(fd);
    ::close(fd);
    if (answer.state != FrameRead::Body || answer.body.empty()) {
        spdlog::error("open-link: the received-file service gave no answer");
        return internal;
    }
    return answer.body;
}

// LISTEN_PID must name the child itself, so it is written after fork, without allocating.
void write_pid(char* digits, std::size_t room)
{
    // Digits come out least significant first and are copied back reversed; pid 4321 is collected
    // as "1234" and written as "4321", cut to fit room - 1 characters.
    char reversed[24];
    std::size_t n = 0;
    for (long pid = long(::getpid()); pid > 0 && n < sizeof reversed; pid /= 10)
        reversed[n++] = char('0' + pid % 10);
    std::size_t i = 0;
    for (; i < n && i + 1 < room; ++i)
        digits[i] = reversed[n - 1 - i];
    digits[i] = '\0';
}

struct Child {
    pid_t pid = -1;
    int service = -1; // our end of the socket pair
};

Result<Child> start_files(std::string const& link)
{
    int pair[2], input[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return error(system_error("socketpair", errno));
    if (::pipe2(input, O_CLOEXEC) != 0) {
        int const err = errno;
        ::close(pair[0]);
        ::close(pair[1]);
        return error(system_error("pipe", err));
    }
    // Inherited LISTEN_ variables are dropped so Files sees only the ones set here.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("LISTEN_"))
            env.emplace_back(*e);
    env.emplace_back("LISTEN_FDS=1");
    env.emplace_back("LISTEN_FDNAMES=zarn-fs");
    // Twenty-four NULs reserve room for the child to write its pid in place; this entry must stay
    // last, since pid_digits is taken from env.back().
    env.emplace_back("LISTEN_PID=" + std::string(24, '\0'));
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string const binary = files_binary().string();
    std::string argv0 = "files", flag = "--open-share-stdin";
    char* argv[] = { argv0.data(), flag.data(), nullptr };
    // Everything the child uses is built before fork, so the child only writes digits, duplicates
    // descriptors and execs.
    char* const pid_digits = env.back().data() + std::strlen("LISTEN_PID=");

    pid_t pid = ::fork();
    if (pid == 0) {
        write_pid(pid_digits, 24);
        // Descriptor 3 is the first socket-activation descriptor; clearing FD_CLOEXEC keeps 0 and
        // 3 across exec, while the originals still close. Exit 127 is what open_link reports as
        // Files not starting.
        if (::dup2(input[0], 0) < 0 || ::dup2(pair[1], 3) < 0 || ::fcntl(3, F_SETFD, 0) != 0 || ::fcntl(0, F_SETFD, 0) != 0)
            ::_exit(127);
        // A name with '/' is run as given; a bare name is looked up in PATH.
        if (binary.find('/') != std::string::npos)
            ::execve(binary.c_str(), argv, envp.data());
        else
            ::execvpe(binary.c_str(), argv, envp.data());
        ::_exit(127);
    }
    // errno is kept before the closes below can change it.
    int const err = errno;
    ::close(pair[1]);
    ::close(input[0]);
    if (pid < 0) {
        ::close(pair[0]);
        ::close(input[1]);
        return error(system_error("cannot start " + binary, err));
    }
    // Files may end (or never start) before it read the link: that is its exit status to report,
    // not a SIGPIPE for us. Ignored only here, after the fork, so Files keeps the default.
    ::signal(SIGPIPE, SIG_IGN);
    std::string const text = link + "\n";
    // The whole link plus its newline is written in one call; a short write is only logged, and
    // closing the pipe gives Files end of input.
    if (::write(input[1], text.data(), text.size()) != ssize_t(text.size()))
        spdlog::warn("open-link: Files did not take the whole link");
    ::close(input[1]);
    return Child { pid, pair[0] };
}

}

// Reads until end of input, retrying on EINTR, and fails as soon as the text passes max_link_text.
// Trailing CR and LF are all removed, so "abc\r\n" gives "abc".
Result<std::string> read_link_text(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return error(system_error("cannot read the link", errno));
        if (n == 0)
            break;
        text.append(buffer, std::size_t(n));
        if (text.size() > max_link_text)
            return error("the link is longer than " + std::to_string(max_link_text) + " bytes");
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

Result<int> open_link(OpenLinkOptions const& options)
{
    std::string link;
    if (options.link) {
        link = *options.link;
        if (link.size() > max_link_text)
            return error("the link is longer than " + std::to_string(max_link_text) + " bytes");
    } else {
        auto read = read_link_text(0);
        if (!read)
            return std::unexpected(read.error());
        link = std::move(*read);
    }
    auto service = received_socket(options);
    if (!service)
        return std::unexpected(service.error());
    auto child = start_files(link);
    if (!child)
        return std::unexpected(child.error());
    // Files keeps its end open while it runs, so the relay ends when Files does.
    for (;;) {
        auto request = read_frame(child->service);
        // Broken means Files closed its end or sent an unreadable frame, which ends the relay.
        if (request.state == FrameRead::Broken)
            break;
        // An oversized frame gets a refusal, then the relay stops, since the stream can no longer
        // be trusted to be framed.
        if (request.state == FrameRead::TooLarge) {
            (void)write_frame(child->service,
                wire::encode_received_response(wire::ReceivedRefused { wire::ReceivedRefusal::FrameTooLarge }));
            break;
        }
        // A failed write back to Files ends the relay.
        if (!write_frame(child->service, relay(*service, request.body)))
            break;
    }
    ::close(child->service);
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return error("cannot start Files (" + files_binary().string() + "); set FILES_BIN to its path");
    // A death by signal is answered as 128 plus the signal number, so SIGKILL gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}
