#include "platform/services/thumbnails/thumbnail_disk_cache.hpp"

#include "platform/services/thumbnails/image_decoding.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::services {

namespace {

// A 256-pixel PNG is far below this; anything bigger is not ours.
constexpr std::size_t max_cache_file_bytes = 4 << 20;

std::string errno_text(char const* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

Result<void> write_all(int fd, std::vector<std::uint8_t> const& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t const n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return error(errno_text("cannot write the thumbnail"));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}

Result<ThumbnailDiskCache> ThumbnailDiskCache::open(std::filesystem::path folder)
{
    if (folder.empty())
        return error("no thumbnail cache folder");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return error(errno_text(("cannot open " + folder.string()).c_str()));
    struct stat st {};
    bool const owned = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
    bool const narrowed = owned && ((st.st_mode & 077) == 0 || ::fchmod(fd, st.st_mode & 0700) == 0);
    ::close(fd);
    if (!owned)
        return error(folder.string() + " is not owned by this user");
    if (!narrowed)
        return error(errno_text(("cannot restrict " + folder.string()).c_str()));
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return error(errno_text(("cannot write to " + folder.string()).c_str()));
    return ThumbnailDiskCache(std::move(folder));
}

std::filesystem::path ThumbnailDiskCache::file_for(ThumbnailKey const& key) const
{
    return m_folder / (key.hex() + ".png");
}

std::optional<SurfacePtr> ThumbnailDiskCache::load(ThumbnailKey const& key, int max_side) const
{
    auto bytes = read_file_bounded(file_for(key), max_cache_file_bytes);
    if (!bytes)
        return std::nullopt;
    auto surface = decode_png(*bytes);
    if (!surface)
        return std::nullopt;
    int const width = cairo_image_surface_get_width(surface->get());
    int const height = cairo_image_surface_get_height(surface->get());
    if (width > max_side || height > max_side)
        return std::nullopt;
    // The modification time doubles as the last use, which pruning goes by.
    ::utimensat(AT_FDCWD, file_for(key).c_str(), nullptr, 0);
    if (cairo_image_surface_get_format(surface->get()) == CAIRO_FORMAT_ARGB32)
        return std::move(*surface);
    // Opaque thumbnails are stored without alpha and come back as RGB24.
    auto converted = fit_into(surface->get(), max_side);
    if (!converted)
        return std::nullopt;
    return std::move(*converted);
}

Result<void> ThumbnailDiskCache::store(ThumbnailKey const& key, cairo_surface_t* surface) const
{
    auto png = encode_png(surface);
    if (!png)
        return error(png.error());
    std::filesystem::path const target = file_for(key);
    std::string temp_name = ".";
    temp_name += key.hex();
    temp_name += ".XXXXXX";
    std::string temp = (m_folder / temp_name).string();
    int const fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return error(errno_text("cannot create a thumbnail file"));
    auto written = write_all(fd, *png);
    bool const closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), target.c_str()) != 0) {
        std::string const text = written ? errno_text("cannot store the thumbnail") : written.error();
        ::unlink(temp.c_str());
        return error(text);
    }
    return {};
}

std::size_t ThumbnailDiskCache::prune(std::size_t max_files, std::size_t keep_files) const
{
    using Clock = std::filesystem::file_time_type::clock;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> thumbnails;
    std::size_t removed = 0;
    std::error_code ec;
    auto const stale_before = Clock::now() - std::chrono::hours(1);
    for (auto it = std::filesystem::directory_iterator(m_folder, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string const name = it->path().filename().string();
        if (!it->is_regular_file(ec))
            continue;
        auto const time = it->last_write_time(ec);
        if (ec)
            continue;
        if (name.starts_with(".")) {
            // A temporary file an hour old belongs to a writer that died.
            if (time < stale_before && std::filesystem::remove(it->path(), ec))
                ++removed;
        } else if (name.ends_with(".png")) {
            thumbnails.emplace_back(time, it->path());
        }
    }
    if (thumbnails.size() <= max_files)
        return removed;
    std::size_t const drop = thumbnails.size() - std::min(keep_files, thumbnails.size());
    std::ranges::nth_element(thumbnails, thumbnails.begin() + static_cast<std::ptrdiff_t>(drop));
    for (std::size_t i = 0; i < drop; ++i)
        if (std::filesystem::remove(thumbnails[i].second, ec))
            ++removed;
    return removed;
}

}
