// A thumbnail service over test folders only: its private cache, its shared folder and its limits.
#pragma once

#include "platform/services/thumbnails/thumbnail_service.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace thumbnail_fixtures {

using platform::services::SandboxKind;
using platform::services::ThumbnailImage;
using platform::services::ThumbnailRequest;
using platform::services::ThumbnailService;
using platform::services::ThumbnailServiceOptions;

// The shared folder sits beside the private cache, never in the user's own.
inline ThumbnailServiceOptions options_for(std::filesystem::path const& cache, unsigned threads = 2)
{
    ThumbnailServiceOptions options;
    options.cache_folder = cache;
    options.threads = threads;
    options.shared_folder = cache.parent_path() / "shared-thumbnails";
    return options;
}

inline std::unique_ptr<ThumbnailService> make_service(ThumbnailServiceOptions options)
{
    auto service = ThumbnailService::create_with(std::move(options));
    EXPECT_TRUE(service) << (service ? "" : service.error());
    return service ? std::move(*service) : nullptr;
}

inline std::unique_ptr<ThumbnailService> make_service(std::filesystem::path const& cache, unsigned threads = 2)
{
    return make_service(options_for(cache, threads));
}

inline ThumbnailRequest request_for(std::filesystem::path const& path)
{
    ThumbnailRequest request;
    request.path = path;
    request.modified_ms = 1'700'000'000'000;
    request.file_size = 1234;
    return request;
}

// Asks until the service has finished; the second answer comes from memory or stays null.
inline std::shared_ptr<ThumbnailImage> fetch(ThumbnailService& service, ThumbnailRequest const& request)
{
    using namespace std::chrono_literals;
    if (auto image = service.lookup(request))
        return image;
    EXPECT_TRUE(service.wait_idle(60s));
    return service.lookup(request);
}

// Sets an environment variable (or unsets it with nothing) until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(char const* name, std::optional<std::string> value)
        : m_name(name)
    {
        if (char const* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnv(ScopedEnv const&) = delete;
    ScopedEnv& operator=(ScopedEnv const&) = delete;

private:
    char const* m_name;
    std::optional<std::string> m_old;
};

// A field of /proc/self/status in kilobytes.
inline long status_kb(std::string const& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Starts measuring the peak resident size afresh.
inline void reset_peak_memory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

}
