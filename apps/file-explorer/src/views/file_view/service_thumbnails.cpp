/*
 * Remembers, per raw path string, what the thumbnail service answered for a file, together with
 * the modification time, size and content hash that answer belongs to; a change in any of them
 * forgets the entry and asks again. For paths under a workspace root it also reports whether the
 * content is resident and, on the first ask, passes along any embedded picture. Other paths with
 * no thumbnail source are remembered as hopeless without calling the service. The memory is
 * emptied whole once it holds 4096 paths.
 */
#include "views/file_view/service_thumbnails.hpp"

#include "model/projection_readers.hpp"
#include "model/workspace.hpp"

#include <chrono>

namespace file_explorer::views {

using namespace platform::services;

namespace {

// Beyond this many remembered paths the memory is started afresh; the service's own cache refills it.
constexpr std::size_t max_known = 4096;

std::int64_t epoch_ms(model::FileEntry const& entry)
{
    // Entries without a time give 0, so a time appearing later still counts as a change.
    if (!entry.modified)
        return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(entry.modified->time_since_epoch()).count();
}

bool content_is_local(model::FileEntry const& entry)
{
    if (entry.availability)
        return std::holds_alternative<model::ResidencyResident>(entry.availability->residency);
    return entry.sync == model::SyncState::Local;
}

}

ServiceThumbnails::ServiceThumbnails(ThumbnailService& service, std::vector<std::filesystem::path> workspace_roots)
    : m_service(service)
    , m_roots(std::move(workspace_roots))
{
}

bool ServiceThumbnails::in_workspace(std::filesystem::path const& path) const
{
    for (auto const& root : m_roots)
        if (model::is_same_or_below(path, root))
            return true;
    return false;
}

int ServiceThumbnails::category(model::FileEntry const& entry)
{
    return static_cast<int>(thumbnail_category(std::filesystem::path(entry.path)));
}

std::shared_ptr<cairo_surface_t> ServiceThumbnails::thumbnail(model::FileEntry const& entry)
{
    if (entry.is_dir)
        return nullptr;
    std::string const raw(entry.path.native());
    std::int64_t const modified = epoch_ms(entry);
    auto found = m_known.find(raw);
    if (found != m_known.end()
        && (found->second.modified_ms != modified || found->second.size != entry.size
            || found->second.content_hash != entry.content_hash.to_optional()))
        found = (m_known.erase(found), m_known.end());
    bool const first_ask = found == m_known.end();
    if (!first_ask && found->second.image)
        return { found->second.image, found->second.image->surface() };
    if (!first_ask && found->second.hopeless)
        return nullptr;

    std::filesystem::path const path(entry.path);
    ThumbnailRequest request;
    request.path = path;
    request.modified_ms = modified;
    request.file_size = entry.size;
    request.content_hash = entry.content_hash.to_optional();
    request.size = ThumbnailService::thumbnail_size;
    std::optional<std::vector<std::uint8_t>> embedded;
    if (in_workspace(path)) {
        request.content_local = content_is_local(entry);
        // The attached picture is read once; the service keeps it with the queued work.
        if (first_ask && (embedded = model::read_thumbnail(entry.path)))
            request.embedded = *embedded;
    } else if (first_ask && thumbnail_source(path) == ThumbnailSource::None) {
        if (m_known.size() >= max_known)
            m_known.clear();
        // Only these out-of-workspace paths become hopeless, so they are never sent to the service
        // while their stamps stay the same.
        m_known[raw] = Known { modified, entry.size, entry.content_hash.to_optional(), nullptr, true };
        return nullptr;
    }
    auto image = m_service.lookup(request);
    if (first_ask) {
        if (m_known.size() >= max_known)
            m_known.clear();
        found = m_known.emplace(raw, Known { modified, entry.size, entry.content_hash.to_optional(), nullptr }).first;
    }
    // A null answer is stored as well. Because the entry is not hopeless, the next call asks the
    // service again.
    found->second.image = image;
    if (!image)
        return nullptr;
    return { image, image->surface() };
}

}
