/*
 * Serves thumbnails to views without blocking. lookup answers from an in-memory LRU, or queues a
 * Job and returns null. Worker threads take jobs and try, in order, an embedded picture, the disk
 * caches and a sandboxed render, then report through finish. One mutex guards the queue, the
 * in-flight and failed key sets, the LRU and the statistics; m_generation counts newly stored
 * images. Jobs keyed by path use the shared folders when they opened; the rest use the private
 * cache. The destructor stops the workers and shuts the sandbox down before joining.
 */
#include "platform/services/thumbnails/thumbnail_service.hpp"

#include "platform/services/thumbnails/image_decoding.hpp"
#include "platform/services/thumbnails/render_inputs.hpp"

#include <algorithm>
#include <system_error>
#include <unistd.h>

namespace platform::services {

namespace {

// An attached picture above 16 MiB is ignored, as if there were none.
constexpr std::size_t max_embedded_bytes = 16 << 20;
constexpr std::uint32_t max_thumbnail_side = render_protocol::max_side;

// Tries the requested folder first, then a fixed folder under the system's temporary directory.
// When both fail, both errors are joined into the message.
Result<ThumbnailDiskCache> open_private_cache(std::filesystem::path const& cache_folder)
{
    auto disk = cache_folder.empty() ? error("no cache folder") : ThumbnailDiskCache::open(cache_folder);
    if (disk)
        return disk;
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        return error("no thumbnail cache folder: " + disk.error());
    auto fallback = ThumbnailDiskCache::open(temp / "zarn-file-explorer-thumbnails");
    if (!fallback)
        return error("no thumbnail cache folder: " + disk.error() + "; " + fallback.error());
    return fallback;
}

// Without a usable shared folder, thumbnails keyed by path go to the private cache as well.
std::optional<SharedThumbnailCache> open_shared_cache(std::optional<std::filesystem::path> const& wanted)
{
    // An explicit path wins over default_root; passing an empty path therefore turns the shared
    // cache off.
    auto const root = wanted ? *wanted : SharedThumbnailCache::default_root().value_or(std::filesystem::path());
    if (root.empty())
        return std::nullopt;
    auto shared = SharedThumbnailCache::open(root);
    return shared ? std::optional(std::move(*shared)) : std::nullopt;
}

// Null when the picture cannot be fitted, which finish treats as a failure.
std::shared_ptr<ThumbnailImage> fitted(SurfacePtr surface, int size)
{
    auto fit = fit_into(surface.get(), size);
    if (!fit)
        return nullptr;
    return std::make_shared<ThumbnailImage>(std::move(*fit));
}

// Owns one descriptor and closes it when it leaves scope. It cannot be copied, so the descriptor
// is closed exactly once.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) { }
    ~Descriptor() { ::close(m_fd); }
    Descriptor(Descriptor const&) = delete;
    Descriptor& operator=(Descriptor const&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

}

Result<std::unique_ptr<ThumbnailService>> ThumbnailService::create(std::filesystem::path cache_folder, unsigned threads)
{
    ThumbnailServiceOptions options;
    options.cache_folder = std::move(cache_folder);
    options.threads = threads;
    return create_with(std::move(options));
}

// A thread count of zero still starts one worker. Only worker 0 prunes the disk cache before
// taking jobs. The raw pointer in each lambda is valid because the destructor joins every worker.
Result<std::unique_ptr<ThumbnailService>> ThumbnailService::create_with(ThumbnailServiceOptions options)
{
    auto disk = open_private_cache(options.cache_folder);
    if (!disk)
        return error(disk.error());
    std::unique_ptr<ThumbnailService> service(
        new ThumbnailService(std::move(*disk), open_shared_cache(options.shared_folder), std::move(options.sandbox)));
    try {
        // std::thread reports a failure to start by throwing std::system_error, caught below.
        for (unsigned i = 0; i < std::max(options.threads, 1u); ++i)
            service->m_workers.emplace_back([s = service.get(), i] { s->worker_loop(i == 0); });
    } catch (std::system_error const& e) {
        // The destructor joins the workers that did start.
        return error(std::string("cannot start thumbnail threads: ") + e.what());
    }
    return service;
}

ThumbnailService::ThumbnailService(ThumbnailDiskCache disk, std::optional<SharedThumbnailCache> shared, SandboxOptions sandbox)
    : m_disk(std::move(disk))
    , m_shared(std::move(shared))
    , m_sandbox(std::move(sandbox))
{
}

// The order matters. The stop flag is set and the queue emptied under the lock, every worker is
// woken, and the sandbox is shut down so running renders return. Only then are the threads joined;
// joining first would wait for every render to end.
ThumbnailService::~ThumbnailService()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Queued work is dropped; only renders already running are waited for.
        for (auto const& job : m_queue)
            m_in_flight.erase(job.key);
        m_queue.clear();
    }
    m_work_ready.notify_all();
    // Renders still running are abandoned rather than waited for.
    m_sandbox.shut_down();
    for (auto& worker : m_workers)
        worker.join();
}

// A hit moves the entry to the front of the LRU. On a miss, nothing is queued for keys that failed
// or are already queued or running, so repeated lookups cost one job. The caller gets null on
// every miss and must ask again later.
std::shared_ptr<ThumbnailImage> ThumbnailService::lookup(ThumbnailRequest const& request)
{
    ThumbnailKey const key = request.key();
    bool const has_embedded = !request.embedded.empty() && request.embedded.size() <= max_embedded_bytes;
    std::unique_lock lock(m_mutex);
    if (auto it = m_lru_index.find(key); it != m_lru_index.end()) {
        m_lru.splice(m_lru.begin(), m_lru, it->second);
        return it->second->second;
    }
    if (m_stopping || m_failed.contains(key) || m_in_flight.contains(key))
        return nullptr;
    bool const renderable = request.content_local && thumbnail_source(request.path) != ThumbnailSource::None;
    if (!has_embedded && !renderable)
        return nullptr;

    // The size is clamped to 1..max_side, so a request of 0 renders at 1 pixel.
    Job job { key, request.path, std::clamp<std::uint32_t>(request.size, 1, max_thumbnail_side), {},
        request.content_local, request.content_hash.has_value() };
    if (has_embedded)
        job.embedded.assign(request.embedded.begin(), request.embedded.end());
    // When the queue is full the oldest job is dropped and its key freed, so a later lookup for it
    // can queue it again.
    if (m_queue.size() >= max_queued) {
        m_in_flight.erase(m_queue.front().key);
        m_queue.pop_front();
    }
    m_in_flight.insert(key);
    m_queue.push_back(std::move(job));
    lock.unlock();
    m_work_ready.notify_one();
    return nullptr;
}

std::size_t ThumbnailService::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_in_flight.size();
}

// Returns true when every queued and running job finished within the timeout; finish signals
// m_idle when the in-flight set empties.
bool ThumbnailService::wait_idle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, timeout, [this] { return m_in_flight.empty(); });
}

std::optional<std::filesystem::path> ThumbnailService::shared_folder() const
{
    return m_shared ? std::optional(m_shared->root()) : std::nullopt;
}

ThumbnailStats ThumbnailService::stats() const
{
    std::lock_guard lock(m_mutex);
    return m_stats;
}

void ThumbnailService::worker_loop(bool prune_first)
{
    // Off the user-interface thread; a thumbnail pruned under a running load is only rendered again.
    if (prune_first)
        m_disk.prune(disk_max_files, disk_keep_files);
    for (;;) {
        std::unique_lock lock(m_mutex);
        // The stop flag is checked before the queue, so a worker never starts a new job once
        // stopping has begun.
        m_work_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        // Rendering runs without the lock, so lookup stays quick while workers render.
        auto image = render(job);
        finish(job.key, std::move(image));
    }
}

// A pointer to a member lets one helper increment any statistics field under the lock.
void ThumbnailService::count(std::uint64_t ThumbnailStats::*field)
{
    std::lock_guard lock(m_mutex);
    ++(m_stats.*field);
}

std::shared_ptr<ThumbnailImage> ThumbnailService::render(Job const& job)
{
    // Attached pictures are small and may be replaced without the file changing, so they skip the disk.
    if (!job.embedded.empty())
        if (auto image = render_embedded(job))
            return image;
    // When the embedded picture fails, a local file that has a renderer is still tried.
    if (!job.content_local || thumbnail_source(job.path) == ThumbnailSource::None)
        return nullptr;
    auto disk = render_from_disk(job);
    // A recorded failure ends the job here without a sandbox run.
    if (disk.image || disk.known_failure)
        return disk.image;
    return render_in_sandbox(job);
}

// The bytes go to a sealed memory file so the sandbox receives a descriptor, not a path. They are
// always rendered as a picture, and the result is never written to disk. sandbox_runs counts every
// attempt; embedded counts only successes.
std::shared_ptr<ThumbnailImage> ThumbnailService::render_embedded(Job const& job)
{
    auto memory = sealed_memory_file(job.embedded);
    if (!memory)
        return nullptr;
    Descriptor input(*memory);
    count(&ThumbnailStats::sandbox_runs);
    auto outcome = m_sandbox.render({ RenderKind::Picture, job.size }, input.get());
    if (outcome.status != RenderStatus::Rendered)
        return nullptr;
    count(&ThumbnailStats::embedded);
    return fitted(std::move(outcome.surface), int(job.size));
}

ThumbnailService::FromDisk ThumbnailService::render_from_disk(Job const& job)
{
    int const size = int(job.size);
    std::optional<SurfacePtr> cached;
    bool known_failure = false;
    // Jobs keyed by path use the shared folders when these exist; content-keyed jobs always use
    // the private cache.
    if (m_shared && !job.content_keyed) {
        auto const source = SharedThumbnailCache::source_of(job.path);
        if (!source)
            return {};
        cached = m_shared->load(*source, size);
        known_failure = !cached && m_shared->has_failure(*source);
    } else {
        cached = m_disk.load(job.key, size);
        known_failure = !cached && m_disk.has_failure(job.key);
    }
    if (known_failure)
        count(&ThumbnailStats::known_failures);
    if (!cached)
        return { nullptr, known_failure };
    count(&ThumbnailStats::from_disk);
    return { std::make_shared<ThumbnailImage>(std::move(*cached)), false };
}

std::shared_ptr<ThumbnailImage> ThumbnailService::render_in_sandbox(Job const& job)
{
    bool const shared = m_shared && !job.content_keyed;
    // The shared folders hold their standard sizes; the answer is fitted to the size asked for.
    std::uint32_t const render_size = shared ? std::uint32_t(SharedThumbnailCache::folder_size(int(job.size))) : job.size;
    auto render_job = job_for(job.path, render_size);
    // A path with no render job returns null before a file is opened or a run is counted.
    auto opened = render_job ? open_regular_file(job.path) : Result<int>(error("no renderer"));
    if (!opened)
        return nullptr;
    Descriptor input(*opened);
    count(&ThumbnailStats::sandbox_runs);
    auto outcome = m_sandbox.render(std::move(*render_job), input.get());
    // The version that was rendered, whatever the listing saw.
    auto const source = shared ? SharedThumbnailCache::source_of(job.path, input.get()) : std::nullopt;
    if (outcome.status == RenderStatus::Failed) {
        // Only a failure that is the file's own is kept for later runs.
        (void)(source ? m_shared->store_failure(*source) : m_disk.store_failure(job.key));
        return nullptr;
    }
    if (outcome.status != RenderStatus::Rendered)
        return nullptr;
    // A cache that cannot be written only costs a render next time.
    (void)(source ? m_shared->store(*source, int(render_size), outcome.surface.get()) : m_disk.store(job.key, outcome.surface.get()));
    count(&ThumbnailStats::rendered);
    return fitted(std::move(outcome.surface), int(job.size));
}

void ThumbnailService::finish(ThumbnailKey const& key, std::shared_ptr<ThumbnailImage> image)
{
    std::lock_guard lock(m_mutex);
    m_in_flight.erase(key);
    // Success stores the image in the LRU and bumps the generation. Failure adds the key to
    // m_failed, so lookup will not queue it again until that set is cleared.
    if (image) {
        remember(key, std::move(image));
        // Atomic with acquire-release ordering, so the counter can be read without the lock.
        m_generation.fetch_add(1, std::memory_order_acq_rel);
    } else {
        ++m_stats.failed;
        // A crude bound: forgetting every failure only means each is tried once more.
        if (m_failed.size() >= m_max_failures)
            m_failed.clear();
        m_failed.insert(key);
    }
    if (m_in_flight.empty())
        m_idle.notify_all();
}

// A key that is already present is removed first and its bytes subtracted, so m_memory_bytes stays
// equal to the sum of the entries. Eviction then removes from the back, the least recently used
// end. With a budget of 10 MB and entries of 4 and 4 MB, a new 4 MB image brings the total to 12
// and evicts the oldest, leaving 8.
void ThumbnailService::remember(ThumbnailKey const& key, std::shared_ptr<ThumbnailImage> image)
{
    if (auto it = m_lru_index.find(key); it != m_lru_index.end()) {
        m_memory_bytes -= it->second->second->byte_size();
        m_lru.erase(it->second);
        m_lru_index.erase(it);
    }
    m_memory_bytes += image->byte_size();
    m_lru.emplace_front(key, std::move(image));
    m_lru_index.emplace(key, m_lru.begin());
    // The newest stays even when it alone is over budget.
    while (m_memory_bytes > m_memory_budget && m_lru.size() > 1) {
        auto& oldest = m_lru.back();
        m_memory_bytes -= oldest.second->byte_size();
        m_lru_index.erase(oldest.first);
        m_lru.pop_back();
    }
}

}
