#include "platform/services/thumbnails/thumbnail_service.hpp"

#include "platform/services/thumbnails/epub_cover.hpp"
#include "platform/services/thumbnails/image_decoding.hpp"
#include "platform/services/thumbnails/pdf_page.hpp"

#include <algorithm>
#include <system_error>

namespace platform::services {

namespace {

constexpr std::size_t max_picture_file_bytes = 64 << 20;
constexpr std::size_t max_embedded_bytes = 16 << 20;
constexpr std::uint32_t max_thumbnail_side = 1024;

Result<SurfacePtr> render_source(std::filesystem::path const& path, int size)
{
    switch (thumbnail_source(path)) {
    case ThumbnailSource::Png:
    case ThumbnailSource::Jpeg: {
        auto bytes = read_file_bounded(path, max_picture_file_bytes);
        if (!bytes)
            return error(bytes.error());
        return decode_image(*bytes, size);
    }
    case ThumbnailSource::Pdf:
        return render_pdf_first_page(path, size);
    case ThumbnailSource::Epub:
        return render_epub_cover(path, size);
    case ThumbnailSource::None:
        break;
    }
    return error("no thumbnail for this kind of file");
}

std::shared_ptr<ThumbnailImage> fitted(Result<SurfacePtr> decoded, int size)
{
    if (!decoded)
        return nullptr;
    auto fit = fit_into(decoded->get(), size);
    if (!fit)
        return nullptr;
    return std::make_shared<ThumbnailImage>(std::move(*fit));
}

}

Result<std::unique_ptr<ThumbnailService>> ThumbnailService::create(std::filesystem::path cache_folder, unsigned threads)
{
    auto disk = cache_folder.empty() ? error("no cache folder") : ThumbnailDiskCache::open(cache_folder);
    if (!disk) {
        std::error_code ec;
        auto temp = std::filesystem::temp_directory_path(ec);
        if (ec)
            return error("no thumbnail cache folder: " + disk.error());
        auto fallback = ThumbnailDiskCache::open(temp / "zarn-file-explorer-thumbnails");
        if (!fallback)
            return error("no thumbnail cache folder: " + disk.error() + "; " + fallback.error());
        disk = std::move(fallback);
    }
    std::unique_ptr<ThumbnailService> service(new ThumbnailService(std::move(*disk)));
    try {
        for (unsigned i = 0; i < std::max(threads, 1u); ++i)
            service->m_workers.emplace_back([s = service.get(), i] { s->worker_loop(i == 0); });
    } catch (std::system_error const& e) {
        // The destructor joins the workers that did start.
        return error(std::string("cannot start thumbnail threads: ") + e.what());
    }
    return service;
}

ThumbnailService::ThumbnailService(ThumbnailDiskCache disk)
    : m_disk(std::move(disk))
{
}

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
    for (auto& worker : m_workers)
        worker.join();
}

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

    Job job { key, request.path, std::clamp<std::uint32_t>(request.size, 1, max_thumbnail_side), {}, request.content_local };
    if (has_embedded)
        job.embedded.assign(request.embedded.begin(), request.embedded.end());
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

bool ThumbnailService::wait_idle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, timeout, [this] { return m_in_flight.empty(); });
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
        m_work_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        auto image = render(job);
        finish(job.key, std::move(image));
    }
}

std::shared_ptr<ThumbnailImage> ThumbnailService::render(Job const& job)
{
    int const size = static_cast<int>(job.size);
    // Attached pictures are small and may be replaced without the file changing, so they skip the disk.
    if (!job.embedded.empty()) {
        if (auto image = fitted(decode_image(job.embedded, size), size)) {
            std::lock_guard lock(m_mutex);
            ++m_stats.embedded;
            return image;
        }
    }
    if (!job.content_local || thumbnail_source(job.path) == ThumbnailSource::None)
        return nullptr;
    if (auto cached = m_disk.load(job.key, size)) {
        std::lock_guard lock(m_mutex);
        ++m_stats.from_disk;
        return std::make_shared<ThumbnailImage>(std::move(*cached));
    }
    auto image = fitted(render_source(job.path, size), size);
    if (!image)
        return nullptr;
    // A cache that cannot be written only costs a re-render next time.
    (void)m_disk.store(job.key, image->surface());
    std::lock_guard lock(m_mutex);
    ++m_stats.rendered;
    return image;
}

void ThumbnailService::finish(ThumbnailKey const& key, std::shared_ptr<ThumbnailImage> image)
{
    std::lock_guard lock(m_mutex);
    m_in_flight.erase(key);
    if (image) {
        remember(key, std::move(image));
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
