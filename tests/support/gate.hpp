// A gate a worker thread waits at until the test opens it: holds a listing before one step.
#pragma once

#include <condition_variable>
#include <mutex>

namespace files_test {

struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void wait()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return open; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

}
