// Makes thumbnails on its own worker threads, with a bounded memory cache and a disk cache of PNG files.
#pragma once

#include "platform/services/thumbnails/thumbnail_category.hpp"
#include "platform/services/thumbnails/thumbnail_disk_cache.hpp"
#include "platform/services/thumbnails/thumbnail_image.hpp"
#include "platform/services/thumbnails/thumbnail_key.hpp"
#include "platform/services/thumbnails/thumbnail_request.hpp"
#include "platform/ui/result.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform::services {

struct ThumbnailStats {
    std::uint64_t rendered = 0;    // decoded from the file itself
    std::uint64_t from_disk = 0;   // read back from the disk cache
    std::uint64_t embedded = 0;    // decoded from bytes that came with the request
    std::uint64_t failed = 0;      // no thumbnail could be made
};

class ThumbnailService {
public:
    static constexpr std::uint32_t thumbnail_size = 256;
    // Jobs beyond this are dropped oldest first; a view asks again for what is still visible.
    static constexpr std::size_t max_queued = 1024;
    // The disk cache is trimmed to `disk_keep_files` when a service starts and finds more than this.
    static constexpr std::size_t disk_max_files = 4000;
    static constexpr std::size_t disk_keep_files = 3000;

    // Uses `cache_folder`, or the temporary folder's "zarn-file-explorer-thumbnails" when it is empty or
    // cannot be used; fails only when neither can.
    [[nodiscard]] static Result<std::unique_ptr<ThumbnailService>> create(std::filesystem::path cache_folder, unsigned threads = 2);
    ~ThumbnailService();
    ThumbnailService(ThumbnailService const&) = delete;
    ThumbnailService& operator=(ThumbnailService const&) = delete;

    // Never blocks on work: the image when it is ready, else null after queuing the work once per key.
    // A key that could not be rendered stays null without being tried again.
    std::shared_ptr<ThumbnailImage> lookup(ThumbnailRequest const& request);

    // Requests queued or running.
    std::size_t pending() const;
    // Grows by one whenever a thumbnail becomes ready, so a view knows to draw again.
    std::uint64_t generation() const { return m_generation.load(std::memory_order_acquire); }
    // Waits until nothing is pending or the timeout passes; true when idle.
    bool wait_idle(std::chrono::milliseconds timeout);

    std::filesystem::path const& cache_folder() const { return m_disk.folder(); }
    ThumbnailStats stats() const;

private:
    struct Job {
        ThumbnailKey key;
        std::filesystem::path path;
        std::uint32_t size = thumbnail_size;
        std::vector<std::uint8_t> embedded;
        bool content_local = true;
    };
    using LruList = std::list<std::pair<ThumbnailKey, std::shared_ptr<ThumbnailImage>>>;

    explicit ThumbnailService(ThumbnailDiskCache disk);
    void worker_loop(bool prune_first);
    std::shared_ptr<ThumbnailImage> render(Job const& job);
    void finish(ThumbnailKey const& key, std::shared_ptr<ThumbnailImage> image);
    void remember(ThumbnailKey const& key, std::shared_ptr<ThumbnailImage> image);

    ThumbnailDiskCache const m_disk;
    std::size_t const m_memory_budget = 64u << 20;
    std::size_t const m_max_failures = 8192;

    mutable std::mutex m_mutex;
    std::condition_variable m_work_ready;
    std::condition_variable m_idle;
    bool m_stopping = false;
    std::deque<Job> m_queue;
    std::unordered_set<ThumbnailKey, ThumbnailKeyHash> m_in_flight;
    std::unordered_set<ThumbnailKey, ThumbnailKeyHash> m_failed;
    LruList m_lru;
    std::unordered_map<ThumbnailKey, LruList::iterator, ThumbnailKeyHash> m_lru_index;
    std::size_t m_memory_bytes = 0;
    ThumbnailStats m_stats;
    std::atomic<std::uint64_t> m_generation { 0 };
    std::vector<std::thread> m_workers;
};

}
