// The file view's thumbnails from the platform's thumbnail service, remembered per path and version.
#pragma once

#include "platform/services/thumbnails/thumbnail_service.hpp"
#include "views/file_view/thumbnail_provider.hpp"

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace file_explorer::views {

class ServiceThumbnails final : public ThumbnailProvider {
public:
    // Files below a workspace root come with their attached picture and say whether their content is local.
    ServiceThumbnails(platform::services::ThumbnailService& service, std::vector<std::filesystem::path> workspace_roots);

    std::shared_ptr<cairo_surface_t> thumbnail(model::FileEntry const& entry) override;
    int category(model::FileEntry const& entry) override;
    bool busy() const override { return m_service.pending() > 0; }

private:
    struct Known {
        std::int64_t modified_ms = 0;
        std::uint64_t size = 0;
        std::optional<model::Digest32> content_hash;
        std::shared_ptr<platform::services::ThumbnailImage> image;
        // No thumbnail can be made for it: not asked again until the file changes.
        bool hopeless = false;
    };

    bool in_workspace(std::filesystem::path const& path) const;

    platform::services::ThumbnailService& m_service;
    std::vector<std::filesystem::path> m_roots;
    // Decoded images by raw path, so a frame neither hashes keys nor reads attributes again.
    std::unordered_map<std::string, Known> m_known;
};

}
