// Reads the statuses of a folder's items without following links, many at once: fstatat spread over
// threads of our own (one a core), or io_uring statx where asked for and the kernel allows it, else
// one fstatat at a time on the calling thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct stat;

namespace file_explorer::model {

// What a listing needs of one item's status.
struct EntryStatus {
    std::uint64_t size = 0;
    std::optional<std::chrono::system_clock::time_point> modified;
    bool is_dir = false;
    bool read = false; // false: the status could not be read (size 0, no time, not a folder)
    bool operator==(EntryStatus const&) const = default;
};

EntryStatus status_of(struct stat const& st);
// One fstatat, not following a link.
EntryStatus read_status(int dir_fd, char const* name);

class StatusPump {
public:
    enum class Backend {
        Threads, // fstatat on one thread a core: statx on cached items never blocks, so io_uring runs them on one worker
        IoUring,
        CallingThread,
    };
    // `depth` requests may be in flight at once (threads: four times that a worker, in slices).
    explicit StatusPump(int dir_fd, unsigned depth = 256, Backend backend = Backend::Threads);
    ~StatusPump();
    StatusPump(StatusPump const&) = delete;
    StatusPump& operator=(StatusPump const&) = delete;

    bool uses_io_uring() const;
    bool uses_threads() const;
    bool full() const;
    std::size_t in_flight() const;
    // Hands the threads a list of items to work through whenever no ask waits, so they need no
    // feeding; `name_of` is called on the threads and its names must stay valid while the pump
    // lives. False (nothing taken) without threads, or while an earlier list is still answered.
    bool ask_in_background(std::vector<std::uint32_t> ids, std::function<char const*(std::uint32_t)> name_of);
    // Background asks whose answers are not collected yet (not counted by in_flight()).
    std::size_t background_left() const;
    // Asks for the status of item `id`; `name` must stay valid until its answer is collected.
    void ask(std::uint32_t id, char const* name);
    // Appends finished answers; when `wait` and any are asked (background too), waits for at least
    // one, or for `at_least` while only the background list is being answered (never for more than
    // are left).
    void collect(std::vector<std::pair<std::uint32_t, EntryStatus>>& out, bool wait, std::size_t at_least = 1);

private:
    struct Ring;
    struct Pool;
    int m_dir_fd;
    std::unique_ptr<Ring> m_ring;
    std::unique_ptr<Pool> m_pool;
    std::vector<std::pair<std::uint32_t, EntryStatus>> m_ready; // answers read on the calling thread
};

}
