/*
 * Runs a background thread that carries requests to the collaboration runtime over a Unix stream
 * socket and returns one answer per request id. submit and take_answers share a mutex-guarded
 * queue of outgoing requests and a list of answers with the thread; an eventfd wakes the thread's
 * poll when requests arrive or the channel stops. The thread connects lazily, writes request
 * lines, splits incoming lines into answers, and fails pending requests on disconnect or deadline.
 * Answers are handed over through the mutex, followed by a wake callback.
 */
#include "platform/ui/host_requests/nearby_channel.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace platform::ui::nearby {

namespace {

using Clock = std::chrono::steady_clock;

// A runtime that sends a line this long without ending it is not speaking the protocol.
constexpr std::size_t max_line = 1 << 20;

}

// Everything below `mutex` up to `socket_fd` is shared with the caller's thread and guarded by it;
// the socket and buffers are touched only by the thread.
struct NearbyChannel::State {
    std::string app_id;
    std::string path;
    std::function<void()> wake;
    std::chrono::milliseconds deadline;

    std::mutex mutex;
    std::deque<Outgoing> queued;
    std::vector<Answer> answers;
    bool stopping = false;

    int event_fd = -1;
    // Owned by the channel's thread alone.
    int socket_fd = -1;
    std::string inbound, outbound;
    // Request id to the time its answer is due; an id sent again overwrites its deadline.
    std::map<std::uint64_t, Clock::time_point> pending;
    std::thread thread;

    void answer(std::vector<Answer> batch)
    {
        if (batch.empty())
            return;
        {
            std::lock_guard lock(mutex);
            for (auto& a : batch)
                answers.push_back(std::move(a));
        }
        // wake runs after the lock is released, so a wake that reads answers back does not block
        // on the mutex; an empty batch wakes nobody.
        wake();
    }

    // Every request still awaiting an answer gets a transport failure carrying why, so no request
    // is left without an answer.
    void disconnect(std::string const& why, std::vector<Answer>& batch)
    {
        if (socket_fd >= 0)
            ::close(socket_fd);
        socket_fd = -1;
        inbound.clear();
        outbound.clear();
        for (auto const& [id, _] : pending)
            batch.emplace_back(id, TransportFailure { why });
        pending.clear();
    }

    std::optional<std::string> connect_runtime()
    {
        sockaddr_un addr {};
        // The zero-filled address keeps a terminating NUL, so the path must be shorter than
        // sun_path.
        if (path.empty() || path.size() >= sizeof addr.sun_path)
            return "no usable socket path for the collaboration runtime";
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return std::string(std::strerror(errno));
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.data(), path.size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            std::string why = std::string("no collaboration runtime at ") + path + ": " + std::strerror(errno);
            ::close(fd);
            return why;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        // The connect itself blocks; O_NONBLOCK applies from here on, so reads and writes return
        // EAGAIN instead of stalling the loop.
        socket_fd = fd;
        return std::nullopt;
    }

    void take_queued(std::vector<Answer>& batch)
    {
        std::deque<Outgoing> now;
        {
            std::lock_guard lock(mutex);
            // Swapping under the lock lets connecting and encoding run without holding it, so
            // submit is not blocked meanwhile.
            now.swap(queued);
        }
        for (auto& request : now) {
            // A failed connect answers this request at once, and the next request tries to connect
            // again.
            if (socket_fd < 0) {
                if (auto why = connect_runtime()) {
                    batch.emplace_back(request.id, TransportFailure { *why });
                    continue;
                }
            }
            outbound += encode_request_line(app_id, request.id, request.request);
            outbound += '\n';
            pending[request.id] = Clock::now() + deadline;
        }
    }

    void read_lines(std::vector<Answer>& batch)
    {
        char buf[65536];
        while (true) {
            // Reads until the socket is drained (EAGAIN); EINTR retries.
            ssize_t n = ::read(socket_fd, buf, sizeof buf);
            if (n > 0) {
                inbound.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            // The line split below still runs on what arrived before the end.
            std::string const why = n == 0 ? "the collaboration runtime closed the connection" : std::strerror(errno);
            split_lines(batch);
            disconnect(why, batch);
            return;
        }
        split_lines(batch);
        // What remains after splitting is one unfinished line; past 1 MiB (1,048,576 bytes) the
        // connection is dropped.
        if (inbound.size() > max_line)
            disconnect("the collaboration runtime sent an over-long line", batch);
    }

    void split_lines(std::vector<Answer>& batch)
    {
        std::size_t start = 0;
        // Each complete line is decoded; the unfinished tail stays in inbound for the next read.
        for (std::size_t end; (end = inbound.find('\n', start)) != std::string::npos; start = end + 1) {
            // Erasing from pending also drops a second answer to the same id.
            auto decoded = decode_response_line(std::string_view(inbound).substr(start, end - start));
            // A line that does not decode, or answers nothing asked, is dropped; the rest go on.
            if (decoded && pending.erase(decoded->first))
                batch.push_back(std::move(*decoded));
        }
        inbound.erase(0, start);
    }

    void write_some(std::vector<Answer>& batch)
    {
        while (!outbound.empty()) {
            // MSG_NOSIGNAL turns a closed peer into an EPIPE error here instead of a signal; a
            // partial send keeps the unsent rest for the next turn.
            ssize_t n = ::send(socket_fd, outbound.data(), outbound.size(), MSG_NOSIGNAL);
            if (n > 0) {
                outbound.erase(0, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            disconnect(std::string("could not write to the collaboration runtime: ") + std::strerror(errno), batch);
            return;
        }
    }

    void expire(std::vector<Answer>& batch)
    {
        auto const now = Clock::now();
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->second <= now) {
                // The message rounds down to whole seconds: a 30000 ms deadline reads 30 s.
                batch.emplace_back(it->first,
                    TransportFailure { "the collaboration runtime did not answer within " + std::to_string(deadline.count() / 1000) + " s" });
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
    }

    int poll_timeout() const
    {
        // With nothing pending, poll waits with no timeout until the eventfd or the socket wakes
        // it.
        if (pending.empty())
            return -1;
        auto next = Clock::time_point::max();
        for (auto const& [_, due] : pending)
            next = std::min(next, due);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        // duration_cast truncates, so the extra millisecond makes the wake land at or after the
        // earliest due time, not just before it; a past due time gives 0, capped at 60 s.
        return static_cast<int>(std::clamp<long long>(ms + 1, 0, 60'000));
    }

    void run()
    {
        while (true) {
            std::vector<Answer> batch;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    break;
            }
            take_queued(batch);
            if (socket_fd >= 0)
                write_some(batch);
            expire(batch);
            answer(std::move(batch));
            batch.clear();

            // POLLOUT is asked for only while output is waiting, so a writable idle socket does
            // not spin the loop; without a socket only the eventfd is polled.
            pollfd fds[2] = { { event_fd, POLLIN, 0 }, { socket_fd, static_cast<short>(POLLIN | (outbound.empty() ? 0 : POLLOUT)), 0 } };
            int const count = socket_fd >= 0 ? 2 : 1;
            if (::poll(fds, count, poll_timeout()) < 0 && errno != EINTR)
                break;
            // Reading the eventfd resets its counter, so one read consumes any number of pokes.
            if (fds[0].revents & POLLIN) {
                std::uint64_t n = 0;
                (void)!::read(event_fd, &n, sizeof n);
            }
            // Hang-up and error also go through read_lines, whose read then reports the end or the
            // error.
            if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
                read_lines(batch);
            answer(std::move(batch));
        }
        std::vector<Answer> ignored;
        // Pending answers at shutdown are dropped; nobody takes them any more.
        disconnect("the channel closed", ignored);
    }

    void poke() const
    {
        std::uint64_t one = 1;
        (void)!::write(event_fd, &one, sizeof one);
    }
};

NearbyChannel::NearbyChannel(std::string app_id, std::string socket_path, std::function<void()> wake,
    std::chrono::milliseconds answer_deadline)
    : m_state(std::make_unique<State>())
{
    m_state->app_id = std::move(app_id);
    m_state->path = std::move(socket_path);
    m_state->wake = std::move(wake);
    m_state->deadline = answer_deadline;
    m_state->event_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The thread holds a raw pointer to State; the destructor joins before State is freed.
    m_state->thread = std::thread([state = m_state.get()] { state->run(); });
}

NearbyChannel::~NearbyChannel()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    // The poke breaks the thread out of poll so it sees stopping; the eventfd is closed only after
    // the join.
    m_state->poke();
    m_state->thread.join();
    ::close(m_state->event_fd);
}

std::string NearbyChannel::socket_path_from_environment()
{
    // An explicit non-empty socket variable wins, then the XDG runtime directory, then /run/user
    // with the numeric user id.
    if (char const* set = std::getenv("ZARN_NEARBY_SOCKET"); set && *set)
        return set;
    if (char const* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/zarn/nearby.sock";
    return "/run/user/" + std::to_string(::getuid()) + "/zarn/nearby.sock";
}

void NearbyChannel::submit(std::vector<Outgoing> requests)
{
    // Nothing queued means no poke.
    if (requests.empty())
        return;
    {
        std::lock_guard lock(m_state->mutex);
        for (auto& r : requests)
            m_state->queued.push_back(std::move(r));
    }
    m_state->poke();
}

std::vector<NearbyChannel::Answer> NearbyChannel::take_answers()
{
    std::lock_guard lock(m_state->mutex);
    return std::exchange(m_state->answers, {});
}

}
