// Makes thumbnails on its own worker threads, each rendered in a sandboxed process, with a bounded memory
// cache, the desktop's shared thumbnail folders and a private disk cache for content-keyed thumbnails.
#pragma once

#include "platform/services/thumbnails/render_sandbox.hpp"
#include "platform/services/thumbnails/shared_thumbnail_cache.hpp"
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
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform::services {

struct ThumbnailStats {
    std::uint64_t rendered = 0;       // decoded from the file itself
    std::uint64_t from_disk = 0;      // read back from a disk cache
    std::uint64_t embedded = 0;       // decoded from bytes that came with the request
    std::uint64_t failed = 0;         // no thumbnail could be made
    std::uint64_t known_failures = 0; // of those, recorded as failed by an earlier run and not tried again
    std::uint64_t sandbox_runs = 0;   // renders handed to the sandboxed renderer
};

struct ThumbnailServiceOptions {
    // The private disk cache, for thumbnails keyed by content (and by path when the shared folder
    // cannot be used); the temporary folder's "zarn-file-explorer-thumbnails" when empty or unusable.
    std::filesystem::path cache_folder;
    unsigned threads = 2;
    // The desktop's shared thumbnail folder: nothing for the standard place, an empty path for none.
    std::optional<std::filesystem::path> shared_folder;
    SandboxOptions sandbox;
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
    [[nodiscard]] static Result<std::unique_ptr<ThumbnailService>> create_with(ThumbnailServiceOptions options);
    ~ThumbnailService();
    ThumbnailService(ThumbnailService const&) = delete;
    ThumbnailService& operator=(ThumbnailService const&) = delete;

    // Never blocks on work: the image when it is ready, else null after queuing the work once per key.
    // A key that could not be rendered stays null without being tried again; a file version that gave
    // no thumbnail within the sandbox's limits is recorded on disk and not tried again by later runs.
    std::shared_ptr<ThumbnailImage> lookup(ThumbnailRequest const& request);

    // Requests queued or running.
    std::size_t pending() const;
    // Grows by one whenever a thumbnail becomes ready, so a view knows to draw again.
    std::uint64_t generation() const { return m_generation.load(std::memory_order_acquire); }
    // Waits until nothing is pending or the timeout passes; true when idle.
    bool wait_idle(std::chrono::milliseconds timeout);

    std::filesystem::path const& cache_folder() const { return m_disk.folder(); }
    // The desktop's shared folder in use, if any.
    std::optional<std::filesystem::path> shared_folder() const;
    ThumbnailStats stats() const;
    RenderSandbox const& sandbox() const { return m_sandbox; }

private:
    struct Job {
        ThumbnailKey key;
        std::filesystem::path path;
        std::uint32_t size = thumbnail_size;
        std::vector<std::uint8_t> embedded;
        bool content_local = true;
        bool content_keyed = false;
    };
    using LruList = std::list<std::pair<ThumbnailKey, std::shared_ptr<ThumbnailImage>>>;

    ThumbnailService(ThumbnailDiskCache disk, std::optional<SharedThumbnailCache> shared, SandboxOptions sandbox);
    void worker_loop(bool prune_first);
    std::shared_ptr<ThumbnailImage> render(Job const& job);
    std::shared_ptr<ThumbnailImage> render_embedded(Job const& job);
    struct FromDisk {
        std::shared_ptr<ThumbnailImage> image;
        // An earlier run recorded that this version gives no thumbnail.
        bool known_failure = false;
    };
    FromDisk render_from_disk(Job const& job);
    std::shared_ptr<ThumbnailImage> render_in_sandbox(Job const& job);
    void count(std::uint64_t ThumbnailStats::*field);
    void finish(ThumbnailKey const& key, std::shared_ptr<ThumbnailImage> image);
    void remember(ThumbnailKey const& key, std::shared_ptr<ThumbnailImage> image);

    ThumbnailDiskCache const m_disk;
    std::optional<SharedThumbnailCache> const m_shared;
    RenderSandbox m_sandbox;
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
