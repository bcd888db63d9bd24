// One piece of work at a time on a worker thread, its outcome left in a one-slot mailbox that the
// user-interface thread empties in `sync`. The worker touches only what the work captured.
#pragma once

#include <exception>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace file_explorer::files_app {

// Why a job left no value: the work threw instead of returning.
struct JobFailure {
    enum class Kind { Threw };
    Kind kind = Kind::Threw;
    std::string message;
};

template <class T>
using JobOutcome = std::expected<T, JobFailure>;

template <class T>
class BackgroundJob {
public:
    BackgroundJob() = default;
    BackgroundJob(BackgroundJob const&) = delete;
    BackgroundJob& operator=(BackgroundJob const&) = delete;
    // Waits for a running job: what it writes must not outlive the work.
    ~BackgroundJob() { wait(); }

    // Starts `work` unless a job runs or its outcome waits to be taken; false then.
    bool start(std::function<T()> work)
    {
        if (busy())
            return false;
        wait();
        {
            std::lock_guard lock(m_mutex);
            m_running = true;
        }
        m_thread = std::thread([this, work = std::move(work)] {
            auto outcome = run(work);
            std::lock_guard lock(m_mutex);
            m_slot = std::move(outcome);
            m_running = false;
        });
        return true;
    }

    // A job runs, or its outcome waits to be taken.
    bool busy() const
    {
        std::lock_guard lock(m_mutex);
        return m_running || m_slot.has_value();
    }

    // The outcome of the finished job, once; nothing while it runs.
    std::optional<JobOutcome<T>> take()
    {
        std::optional<JobOutcome<T>> out;
        {
            std::lock_guard lock(m_mutex);
            if (m_running || !m_slot)
                return std::nullopt;
            out = std::move(m_slot);
            m_slot.reset();
        }
        wait();
        return out;
    }

    // Blocks until the running job (if any) has finished.
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    static JobOutcome<T> run(std::function<T()> const& work)
    {
        try {
            return work();
        } catch (std::exception const& e) {
            return std::unexpected(JobFailure { JobFailure::Kind::Threw, e.what() });
        } catch (...) {
            return std::unexpected(JobFailure { JobFailure::Kind::Threw, "the operation failed unexpectedly" });
        }
    }

    mutable std::mutex m_mutex;
    bool m_running = false;
    std::optional<JobOutcome<T>> m_slot;
    std::thread m_thread;
};

}
