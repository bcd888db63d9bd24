#include "model/status_pump.hpp"

#include <fcntl.h>
#include <liburing.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <span>
#include <thread>

namespace file_explorer::model {

namespace {

std::optional<std::chrono::system_clock::time_point> time_of(std::int64_t seconds, std::int64_t nanoseconds)
{
    // Nanoseconds since the epoch fit 64 bits only until 2262; a time beyond counts as unreadable.
    constexpr std::int64_t max_seconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
    if (seconds > max_seconds || seconds < -max_seconds)
        return std::nullopt;
    auto const since_epoch = std::chrono::nanoseconds(seconds * 1'000'000'000 + nanoseconds);
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

EntryStatus status_of_statx(struct statx const& st)
{
    EntryStatus out;
    out.read = true;
    out.is_dir = S_ISDIR(st.stx_mode);
    out.size = st.stx_size;
    out.modified = time_of(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    return out;
}

}

EntryStatus status_of(struct stat const& st)
{
    EntryStatus out;
    out.read = true;
    out.is_dir = S_ISDIR(st.st_mode);
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.modified = time_of(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return out;
}

EntryStatus read_status(int dir_fd, char const* name)
{
    struct stat st;
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return status_of(st);
}

struct StatusPump::Ring {
    io_uring ring {};
    std::vector<struct statx> buffers;
    std::vector<std::uint32_t> ids;
    std::vector<unsigned> free_slots;
    unsigned unsubmitted = 0;
    ~Ring() { io_uring_queue_exit(&ring); }
};

// Workers take the asks in slices of `slice`, in the order asked, and hand back a slice of answers
// at a time: one lock per slice, never per item. Between asks they work through the background
// list on their own, so they never wait for the calling thread to feed them.
struct StatusPump::Pool {
    using Ask = std::pair<std::uint32_t, char const*>;
    using Answers = std::vector<std::pair<std::uint32_t, EntryStatus>>;
    static constexpr std::size_t slice = 256;

    int dir_fd;
    std::size_t limit;
    std::size_t in_flight = 0;   // asked and not collected; the calling thread's alone
    std::size_t background_left = 0; // background asks not collected; the calling thread's alone
    std::vector<Ask> pending;    // asked, not yet handed to the workers; the calling thread's alone
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable answers_ready;
    std::deque<std::vector<Ask>> work;
    std::vector<std::uint32_t> background; // set once; workers claim slices of it from background_next
    std::function<char const*(std::uint32_t)> background_name;
    std::size_t background_next = 0;
    std::vector<std::pair<Answers, bool>> answers; // with whether they came from the background
    std::size_t answered = 0;   // answers in `answers`
    std::size_t awaited = 0;    // how many answers the waiting caller wants; 0: nobody waits
    bool stopping = false;
    std::vector<std::thread> workers;

    Pool(int fd, unsigned depth)
        : dir_fd(fd)
    {
        unsigned const count = std::max(2u, std::thread::hardware_concurrency());
        limit = std::size_t(depth) * 4 * count; // a few slices queued a worker, so none waits on us
        pending.reserve(slice);
        for (unsigned i = 0; i < count; ++i)
            workers.emplace_back([this] {
                // Behind the threads that build rows and draw: the statuses only fill in what is shown.
                (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
                // A descriptor of its own: threads sharing one contend on its reference count at
                // every lookup, which costs a tenth of the status reads.
                int const own = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                run(own >= 0 ? own : dir_fd);
                if (own >= 0)
                    ::close(own);
            });
    }

    ~Pool()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            work.clear();
        }
        work_ready.notify_all();
        for (auto& worker : workers)
            worker.join();
    }

    void hand_over()
    {
        if (pending.empty())
            return;
        {
            std::lock_guard lock(mutex);
            work.push_back(std::exchange(pending, {}));
        }
        pending.reserve(slice);
        work_ready.notify_one();
    }

    void run(int fd)
    {
        for (;;) {
            std::vector<Ask> asks;
            std::span<std::uint32_t const> claimed;
            {
                std::unique_lock lock(mutex);
                work_ready.wait(lock,
                    [this] { return stopping || !work.empty() || background_next < background.size(); });
                if (stopping)
                    return;
                if (!work.empty()) {
                    asks = std::move(work.front());
                    work.pop_front();
                } else {
                    std::size_t const from = background_next;
                    background_next = std::min(background.size(), from + slice);
                    claimed = std::span(background).subspan(from, background_next - from);
                }
            }
            Answers done;
            done.reserve(asks.empty() ? claimed.size() : asks.size());
            for (auto const& [id, name] : asks)
                done.emplace_back(id, read_status(fd, name));
            for (std::uint32_t id : claimed)
                done.emplace_back(id, read_status(fd, background_name(id)));
            // Waking the caller costs two context switches: while only the background list is
            // answered, it is woken once the batch it asked for is in, not at every slice.
            bool wake = false;
            {
                std::lock_guard lock(mutex);
                answered += done.size();
                answers.emplace_back(std::move(done), asks.empty());
                wake = awaited > 0 && (!asks.empty() || answered >= awaited);
            }
            if (wake)
                answers_ready.notify_one();
        }
    }

    void ask_in_background(std::vector<std::uint32_t> ids, std::function<char const*(std::uint32_t)> name_of)
    {
        background_left += ids.size();
        {
            std::lock_guard lock(mutex);
            background = std::move(ids);
            background_name = std::move(name_of);
            background_next = 0;
        }
        work_ready.notify_all();
    }

    void collect(std::vector<std::pair<std::uint32_t, EntryStatus>>& out, bool wait, std::size_t at_least)
    {
        hand_over();
        std::vector<std::pair<Answers, bool>> taken;
        {
            std::unique_lock lock(mutex);
            if (wait && (in_flight > 0 || background_left > 0)) {
                // Every background ask is answered in the end, so waiting for up to what is left ends.
                std::size_t const wanted = in_flight > 0 ? 1 : std::clamp<std::size_t>(at_least, 1, background_left);
                awaited = wanted;
                answers_ready.wait(lock, [&] { return answered >= wanted; });
                awaited = 0;
            }
            taken = std::exchange(answers, {});
            answered = 0;
        }
        for (auto& [slice_done, from_background] : taken) {
            (from_background ? background_left : in_flight) -= slice_done.size();
            out.insert(out.end(), slice_done.begin(), slice_done.end());
        }
    }
};

StatusPump::StatusPump(int dir_fd, unsigned depth, Backend backend)
    : m_dir_fd(dir_fd)
{
    if (backend == Backend::Threads) {
        m_pool = std::make_unique<Pool>(dir_fd, depth);
        return;
    }
    if (backend != Backend::IoUring)
        return;
    auto ring = std::make_unique<Ring>();
    if (io_uring_queue_init(depth, &ring->ring, 0) != 0)
        return;
    // statx always runs on the kernel's workers; more of them than cores only take turns.
    unsigned workers[2] = { std::max(1u, std::thread::hardware_concurrency()), std::max(1u, std::thread::hardware_concurrency()) };
    (void)io_uring_register_iowq_max_workers(&ring->ring, workers);
    ring->buffers.resize(depth);
    ring->ids.resize(depth);
    for (unsigned slot = depth; slot > 0; --slot)
        ring->free_slots.push_back(slot - 1);
    m_ring = std::move(ring);
}

StatusPump::~StatusPump()
{
    // Requests still in flight write into our buffers: wait for them before the buffers go.
    // (The pool's workers finish their slice and stop on their own.)
    std::vector<std::pair<std::uint32_t, EntryStatus>> drain;
    while (m_ring && in_flight() > 0)
        collect(drain, true);
}

bool StatusPump::uses_io_uring() const { return m_ring != nullptr; }

bool StatusPump::uses_threads() const { return m_pool != nullptr; }

bool StatusPump::ask_in_background(std::vector<std::uint32_t> ids, std::function<char const*(std::uint32_t)> name_of)
{
    if (!m_pool || m_pool->background_left > 0)
        return false;
    m_pool->ask_in_background(std::move(ids), std::move(name_of));
    return true;
}

std::size_t StatusPump::background_left() const { return m_pool ? m_pool->background_left : 0; }

bool StatusPump::full() const
{
    if (m_pool)
        return m_pool->in_flight >= m_pool->limit;
    return m_ring && m_ring->free_slots.empty();
}

std::size_t StatusPump::in_flight() const
{
    if (m_pool)
        return m_pool->in_flight;
    return m_ring ? m_ring->buffers.size() - m_ring->free_slots.size() : 0;
}

void StatusPump::ask(std::uint32_t id, char const* name)
{
    if (m_pool) {
        m_pool->pending.emplace_back(id, name);
        ++m_pool->in_flight;
        if (m_pool->pending.size() >= Pool::slice)
            m_pool->hand_over();
        return;
    }
    if (!m_ring) {
        m_ready.emplace_back(id, read_status(m_dir_fd, name));
        return;
    }
    if (m_ring->free_slots.empty()) {
        // Never happens to callers that look at full(); answer here rather than lose the request.
        m_ready.emplace_back(id, read_status(m_dir_fd, name));
        return;
    }
    io_uring_sqe* sqe = io_uring_get_sqe(&m_ring->ring);
    if (!sqe) {
        io_uring_submit(&m_ring->ring);
        m_ring->unsubmitted = 0;
        sqe = io_uring_get_sqe(&m_ring->ring);
        if (!sqe) {
            m_ready.emplace_back(id, read_status(m_dir_fd, name));
            return;
        }
    }
    unsigned const slot = m_ring->free_slots.back();
    m_ring->free_slots.pop_back();
    m_ring->ids[slot] = id;
    io_uring_prep_statx(sqe, m_dir_fd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
        STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME, &m_ring->buffers[slot]);
    io_uring_sqe_set_data64(sqe, slot);
    ++m_ring->unsubmitted;
}

void StatusPump::collect(std::vector<std::pair<std::uint32_t, EntryStatus>>& out, bool wait, std::size_t at_least)
{
    if (m_pool) {
        m_pool->collect(out, wait, at_least);
        return;
    }
    for (auto& ready : m_ready)
        out.push_back(std::move(ready));
    bool const answered = !m_ready.empty();
    m_ready.clear();
    if (!m_ring || in_flight() == 0)
        return;
    if (wait && !answered)
        io_uring_submit_and_wait(&m_ring->ring, 1);
    else if (m_ring->unsubmitted > 0)
        io_uring_submit(&m_ring->ring);
    m_ring->unsubmitted = 0;
    io_uring_cqe* cqe = nullptr;
    unsigned head = 0, seen = 0;
    io_uring_for_each_cqe(&m_ring->ring, head, cqe)
    {
        ++seen;
        auto const slot = static_cast<unsigned>(io_uring_cqe_get_data64(cqe));
        EntryStatus status;
        if (cqe->res == 0)
            status = status_of_statx(m_ring->buffers[slot]);
        out.emplace_back(m_ring->ids[slot], status);
        m_ring->free_slots.push_back(slot);
    }
    io_uring_cq_advance(&m_ring->ring, seen);
}

}
