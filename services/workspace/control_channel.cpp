/*
 * Serves the daemon's control socket at store/control.sock, and is the client that talks to it.
 * start binds and listens, then a thread polls every 100 ms, accepts one connection at a time,
 * reads a single line, hands it to Workspace::control and writes back one "ok …" or "error: …"
 * line before closing. send_control connects, writes one request line, reads one answer line and
 * turns it back into a result.
 */
#include "control_channel.hpp"

#include <spdlog/spdlog.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace workspace {

namespace fs = std::filesystem;

fs::path control_socket_path(fs::path const& store) { return store / "control.sock"; }

namespace {

// sun_path must also hold the terminating NUL, hence >=; the copy takes size + 1 bytes to include
// it.
Result<sockaddr_un> address(fs::path const& path)
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof addr.sun_path)
        return error("the store path is too long for its control socket: " + path.string());
    std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
    return addr;
}

// Reads a byte at a time so nothing past the newline is taken; stops at newline, end of file,
// error or 8192 bytes, and leaves the newline out.
std::string read_line(int fd)
{
    std::string line;
    char c;
    while (line.size() < 8192 && ::read(fd, &c, 1) == 1 && c != '\n')
        line.push_back(c);
    return line;
}

// Gives up without a word on an error or a zero write; callers get no result.
void write_all(int fd, std::string const& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

}

Result<std::unique_ptr<ControlServer>> ControlServer::start(Workspace& ws)
{
    auto path = control_socket_path(ws.store());
    auto addr = address(path);
    if (!addr)
        return std::unexpected(addr.error());
    // The store lock is held, so a socket left here is a dead daemon's.
    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return error(system_error("control socket", errno));
    // Up to 8 pending connections wait while one is being answered.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) != 0 || ::listen(fd, 8) != 0) {
        int const err = errno;
        ::close(fd);
        return error(system_error("control socket " + path.string(), err));
    }
    std::unique_ptr<ControlServer> server(new ControlServer(ws, fd));
    // The thread holds a raw pointer; the destructor joins it before the object goes.
    server->m_thread = std::thread([s = server.get()] { s->serve(); });
    return server;
}

ControlServer::~ControlServer()
{
    // serve checks this flag after each poll of at most 100 ms, so the join waits at most about
    // that plus any request in hand.
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_fd);
    ::unlink(control_socket_path(m_ws.store()).c_str());
}

void ControlServer::serve()
{
    while (!m_stopping) {
        pollfd p { m_fd, POLLIN, 0 };
        // A timeout or an interrupted poll both loop back to check the flag.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Requests are handled one after another on this thread, one per connection.
        std::string request = read_line(client);
        spdlog::info("control: {}", request);
        auto answer = m_ws.control(request);
        write_all(client, answer ? "ok " + *answer + "\n" : "error: " + answer.error() + "\n");
        ::close(client);
    }
}

Result<std::string> send_control(fs::path const& store, std::string const& request)
{
    auto path = control_socket_path(store);
    auto addr = address(path);
    if (!addr)
        return std::unexpected(addr.error());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return error(system_error("socket", errno));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) != 0) {
        int const err = errno;
        ::close(fd);
        return error(system_error("no daemon answers at " + path.string(), err));
    }
    write_all(fd, request + "\n");
    std::string answer = read_line(fd);
    ::close(fd);
    // "error: " is seven characters; "ok" alone gives an empty answer, and "ok x" gives "x".
    if (answer.starts_with("error: "))
        return error(answer.substr(7));
    if (answer.starts_with("ok"))
        return answer.size() > 3 ? answer.substr(3) : std::string();
    return error("the daemon gave no answer");
}

}
