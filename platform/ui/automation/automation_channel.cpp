/*
 * Serves the automation socket on its own thread. `open` binds and listens, then starts `serve`,
 * which loops on `poll` over the listening socket, a self-pipe and every client. Bytes read are
 * split into lines and queued in `m_requests`, which the user-interface thread drains with
 * `take_requests`. Its answers go through `reply` into per-client outboxes, which `serve` moves
 * into each `Client` and writes out. Only `m_requests` and `m_outboxes` are shared, always under
 * `m_mutex`; `Client` records live on the serve thread alone, and `poke` wakes its `poll` for new
 * answers or a stop.
 */
#include "platform/ui/automation/automation_channel.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <utility>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::ui {

namespace {

// Call only right after the failing call, before anything else can overwrite errno.
std::string sys_error(std::string const& what) { return what + ": " + std::strerror(errno); }

Result<sockaddr_un> address_of(std::filesystem::path const& path)
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    auto const& native = path.native();
    // `sun_path` must also hold the terminating NUL, so a path of exactly `sizeof(sun_path)` bytes
    // is refused; the copy below takes `size() + 1` bytes to include it.
    if (native.empty() || native.size() >= sizeof(addr.sun_path))
        return error("automation socket path is empty or too long: " + native);
    std::memcpy(addr.sun_path, native.c_str(), native.size() + 1);
    return addr;
}

// A socket file nobody accepts on any more is left over from an earlier run and may go.
Result<void> clear_stale(std::filesystem::path const& path, sockaddr_un const& addr)
{
    // `lstat` inspects the path itself, so a symbolic link is not a socket here and is refused
    // below rather than followed.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return {};
        return error(sys_error("cannot inspect automation socket path " + path.string()));
    }
    if (!S_ISSOCK(st.st_mode))
        return error("automation socket path " + path.string() + " exists and is not a socket");
    // The probe tells a live socket from a leftover one: a listener accepts the connection, while
    // a socket file with no listener refuses it with ECONNREFUSED.
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return error(sys_error("cannot create a socket"));
    int rc = ::connect(probe, reinterpret_cast<sockaddr const*>(&addr), sizeof(addr));
    // errno is saved first because `close` may overwrite it.
    int err = errno;
    ::close(probe);
    if (rc == 0)
        return error("automation socket " + path.string() + " is in use by another program");
    // Only ECONNREFUSED proves the socket is stale; any other failure leaves the file in place.
    if (err != ECONNREFUSED)
        return error("automation socket path " + path.string() + " exists: " + std::strerror(err));
    if (::unlink(path.c_str()) != 0)
        return error(sys_error("cannot remove stale automation socket " + path.string()));
    return {};
}

}

Result<std::unique_ptr<AutomationChannel>> AutomationChannel::open(
    std::filesystem::path const& path, std::function<void()> wake)
{
    auto addr = address_of(path);
    if (!addr)
        return error(addr.error());
    if (auto cleared = clear_stale(path, *addr); !cleared)
        return error(cleared.error());
    auto channel = std::make_unique<AutomationChannel>();
    channel->m_path = path;
    channel->m_wake = std::move(wake);
    // Non-blocking, so `accept_clients` can keep accepting until `accept4` fails with nothing left
    // to take.
    channel->m_listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (channel->m_listen_fd < 0)
        return error(sys_error("cannot create the automation socket"));
    // On a failed bind the descriptor is reset to -1, so the destructor neither closes it twice
    // nor unlinks a path this channel never bound.
    if (::bind(channel->m_listen_fd, reinterpret_cast<sockaddr const*>(&*addr), sizeof(*addr)) != 0) {
        auto text = sys_error("cannot bind the automation socket " + path.string());
        ::close(channel->m_listen_fd);
        channel->m_listen_fd = -1;
        return error(text);
    }
    ::chmod(path.c_str(), 0600);
    // Backlog of 8. If `listen` or `pipe2` fails, the channel is destroyed on return; its
    // still-set `m_listen_fd` makes the destructor close it and unlink the bound path.
    if (::listen(channel->m_listen_fd, 8) != 0 || ::pipe2(channel->m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return error(sys_error("cannot listen on the automation socket"));
    // The thread starts last, once every descriptor is valid. The raw pointer it captures stays
    // valid because the destructor joins the thread before any member is destroyed.
    channel->m_thread = std::thread([c = channel.get()] { c->serve(); });
    return channel;
}

AutomationChannel::~AutomationChannel()
{
    // The flag is set before `poke`, so the loop woken from `poll` sees it at its next check.
    // Joining before closing keeps `serve` from ever polling a closed descriptor.
    if (m_thread.joinable()) {
        m_stop = true;
        poke();
        m_thread.join();
    }
    if (m_listen_fd >= 0) {
        ::close(m_listen_fd);
        ::unlink(m_path.c_str());
    }
    for (int fd : m_pipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

// One unread byte is enough to make `poll` return; a full pipe makes this write fail without
// blocking, and its result is ignored.
void AutomationChannel::poke()
{
    char byte = 1;
    [[maybe_unused]] auto n = ::write(m_pipe[1], &byte, 1);
}

// Hands over the whole batch and leaves an empty queue, so each request is taken exactly once.
std::vector<AutomationChannel::Request> AutomationChannel::take_requests()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_requests, {});
}

void AutomationChannel::reply(uint64_t client, std::string line)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = m_outboxes.find(client);
        if (it == m_outboxes.end() || it->second.overflowed)
            return;
        auto& box = it->second;
        // The byte count includes the line end added when sending.
        size_t size = line.size() + 1;
        // A client with nothing unread always gets its answer, however large. Example: with 10 MiB
        // unsent, a 7 MiB answer exceeds the 16 MiB limit and overflows; with 0 unsent, even a 20
        // MiB answer is queued.
        if (box.unsent > 0 && box.unsent + size > max_unsent) {
            // A client that does not read its answers would otherwise grow the program without bound.
            box.overflowed = true;
            box.lines.clear();
        } else {
            box.unsent += size;
            box.lines.push_back(std::move(line));
        }
    }
    // Wakes the serve thread outside the lock, so it can move the answer and ask `poll` for write
    // readiness.
    poke();
}

// An id that was dropped has no outbox left, so it reads as not connected.
bool AutomationChannel::connected(uint64_t client)
{
    std::lock_guard lock(m_mutex);
    auto it = m_outboxes.find(client);
    return it != m_outboxes.end() && !it->second.overflowed;
}

void AutomationChannel::collect_answers(std::map<uint64_t, Client>& clients, std::vector<uint64_t>& overflowed)
{
    std::lock_guard lock(m_mutex);
    // Outboxes whose client is not in the serve thread's map yet are skipped and collected on a
    // later round.
    for (auto& [id, box] : m_outboxes) {
        auto it = clients.find(id);
        if (it == clients.end())
            continue;
        if (box.overflowed) {
            overflowed.push_back(id);
            continue;
        }
        auto& c = it->second;
        // Each answer line settles one handed-over request; `min` keeps the count from wrapping
        // below zero.
        c.pending -= std::min(c.pending, box.lines.size());
        for (auto& line : box.lines)
            c.out.push_back(std::move(line));
        box.lines.clear();
    }
}

void AutomationChannel::accept_clients(std::map<uint64_t, Client>& clients, uint64_t& next_id)
{
    while (true) {
        // Loops until `accept4` fails, which on this non-blocking socket means the backlog is
        // empty.
        int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // Connections past `max_clients` are accepted and closed at once, so they do not linger in
        // the backlog.
        if (clients.size() >= max_clients) {
            ::close(fd);
            continue;
        }
        uint64_t id = next_id++;
        clients[id].fd = fd;
        // Only the outbox is shared; creating it under the lock lets `reply` and `connected` see
        // the client from now on.
        std::lock_guard lock(m_mutex);
        m_outboxes[id];
    }
}

bool AutomationChannel::send_answers(uint64_t id, Client& c)
{
    // Static, so every iovec can point at one shared byte that outlives the call.
    static char newline = '\n';
    iovec iov[64];
    size_t count = 0;
    // Each line takes up to two iovec entries, its text and its line end; the `count + 2` bound
    // keeps room for both.
    for (size_t i = 0; i < c.out.size() && count + 2 <= std::size(iov); ++i) {
        auto& line = c.out[i];
        // `sent` applies only to the front line. When it equals the line's length, only the line
        // end is left. Example: front "abc" with `sent` 3 yields just the newline entry.
        size_t skip = i == 0 ? c.sent : 0;
        if (skip < line.size())
            iov[count++] = { line.data() + skip, line.size() - skip };
        iov[count++] = { &newline, 1 };
    }
    msghdr msg {};
    msg.msg_iov = iov;
    msg.msg_iovlen = count;
    // MSG_NOSIGNAL turns a peer that closed into an EPIPE error rather than SIGPIPE, so the client
    // is dropped instead of the program being ended.
    ssize_t n = ::sendmsg(c.fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    auto done = static_cast<size_t>(n);
    {
        std::lock_guard lock(m_mutex);
        // `unsent` counts bytes in both the outbox and `out`, so it shrinks by what was actually
        // written.
        if (auto it = m_outboxes.find(id); it != m_outboxes.end())
            it->second.unsent -= std::min(it->second.unsent, done);
    }
    // Example: `out` {"ab","cde"}, `sent` 0, 5 bytes written. "ab" plus its line end takes 3,
    // leaving 2; "cde" needs 4, so `sent` becomes 2 and "cde" stays at the front.
    while (done > 0) {
        size_t left = c.out.front().size() + 1 - c.sent;
        if (done < left) {
            c.sent += done;
            break;
        }
        done -= left;
        c.out.pop_front();
        c.sent = 0;
    }
    return true;
}

bool AutomationChannel::read_requests(uint64_t id, Client& c, bool& arrived)
{
    char buf[65536];
    // One `recv` per readiness report; anything still buffered makes `poll` report the socket
    // again.
    ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n == 0) {
        // The client finished writing; answer what it asked, then hang up.
        c.eof = true;
        return true;
    }
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    c.in.append(buf, static_cast<size_t>(n));
    size_t start = 0;
    // Each complete line is handed over without its line end, one lock per line, and counted in
    // `pending`, which stops reading at `max_pending`.
    for (size_t nl; (nl = c.in.find('\n', start)) != std::string::npos; start = nl + 1) {
        // An over-long line stops the split without consuming it, so it stays in `in` and the size
        // check below refuses it.
        if (nl - start > max_line)
            break;
        std::lock_guard lock(m_mutex);
        m_requests.push_back({ id, c.in.substr(start, nl - start) });
        ++c.pending;
        arrived = true;
    }
    // Keeps any partial line for the next `recv`.
    c.in.erase(0, start);
    // An over-long line, complete or not, is refused and its client dropped once that is said.
    if (c.in.size() > max_line) {
        // This line goes straight into `out`, outside the outbox and `pending` counts; with `eof`
        // set, the client is dropped once it is sent and earlier requests are answered.
        c.out.push_back(R"({"id":null,"ok":false,"error":"request line too long"})");
        c.in.clear();
        c.in.shrink_to_fit();
        c.eof = true;
    }
    return true;
}

void AutomationChannel::drop(std::map<uint64_t, Client>& clients, uint64_t id)
{
    ::close(clients[id].fd);
    clients.erase(id);
    std::lock_guard lock(m_mutex);
    m_outboxes.erase(id);
    // Requests not taken yet are removed, so the user-interface thread never answers a client that
    // is gone.
    std::erase_if(m_requests, [id](Request const& r) { return r.client == id; });
}

void AutomationChannel::serve()
{
    // Named, so that its share of the processor can be told apart from the frame loop's.
    ::pthread_setname_np(::pthread_self(), "automation");
    // Ids start at 1 and only grow, so no two connections ever share an id.
    std::map<uint64_t, Client> clients;
    uint64_t next_id = 1;
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids, gone;
    while (!m_stop) {
        gone.clear();
        collect_answers(clients, gone);
        for (auto id : gone)
            drop(clients, id);
        // Answers are collected first so the POLLOUT interest below includes them. The listening
        // socket is always entry 0 and the pipe entry 1; clients follow from entry 2, in `ids`
        // order.
        fds.assign({ { m_listen_fd, POLLIN, 0 }, { m_pipe[0], POLLIN, 0 } });
        ids.clear();
        for (auto& [id, c] : clients) {
            // Hang-ups are reported whatever is asked for; a client with nothing to read or send is
            // still watched for them, so that its end is noticed without polling it busily.
            short events = 0;
            // Not reading a client that has `max_pending` unanswered requests leaves its further
            // bytes in the socket buffer, which slows the client down.
            if (!c.eof && c.pending < max_pending)
                events |= POLLIN;
            if (!c.out.empty())
                events |= POLLOUT;
            fds.push_back({ c.fd, events, 0 });
            ids.push_back(id);
        }
        // Blocks with no timeout; only socket activity or `poke` wakes it. Any error other than
        // EINTR ends the loop and goes on to the final flush.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The pipe is drained fully so it does not stay readable and make `poll` spin.
        if (fds[1].revents & POLLIN) {
            char buf[64];
            while (::read(m_pipe[0], buf, sizeof buf) > 0) { }
        }
        // Newly accepted clients are not in `ids` yet; they are polled from the next round.
        if (fds[0].revents & POLLIN)
            accept_clients(clients, next_id);
        bool arrived = false;
        // `ids` is a separate list, so dropping the current client inside the loop does not
        // disturb the walk; each id occurs once.
        for (size_t i = 0; i < ids.size(); ++i) {
            auto revents = fds[i + 2].revents;
            auto& c = clients[ids[i]];
            // A client that hung up can read no answer: what it asked and was not served is dropped.
            bool keep = !(revents & (POLLHUP | POLLERR));
            if (keep && (revents & POLLOUT))
                keep = send_answers(ids[i], c);
            if (keep && (revents & POLLIN))
                keep = read_requests(ids[i], c, arrived);
            // A client is finished once it wrote everything, all its answers were sent and every
            // request it sent was answered.
            if (!keep || (c.eof && c.out.empty() && c.pending == 0))
                drop(clients, ids[i]);
        }
        // Called once per round, after every client was read and outside the lock.
        if (arrived && m_wake)
            m_wake();
    }
    flush_at_stop(clients);
}

// Delivers what was answered before the stop (a "quit" answer among it), then hangs up.
void AutomationChannel::flush_at_stop(std::map<uint64_t, Client>& clients)
{
    // Clients that overflowed get no further lines here; every client is closed after its tries.
    std::vector<uint64_t> overflowed;
    collect_answers(clients, overflowed);
    for (auto& [id, c] : clients) {
        // Up to 50 attempts, each waiting at most 20 ms when no whole line went out, so a slow
        // reader holds up shutdown for about a second at most.
        for (int tries = 0; !c.out.empty() && tries < 50; ++tries) {
            size_t before = c.out.size();
            if (!send_answers(id, c))
                break;
            if (c.out.size() == before) {
                pollfd p { c.fd, POLLOUT, 0 };
                ::poll(&p, 1, 20);
            }
        }
        ::close(c.fd);
    }
}

}
