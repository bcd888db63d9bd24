/*
 * Finds programs by checking candidate paths with stat and access. default_renderer_program looks
 * for renderer_program_name beside the running executable, found through /proc/self/exe. It then
 * looks in a libexec folder next to that executable's folder, and finally at a build-time path
 * when one is defined. find_executable checks a name that holds a slash directly, and otherwise
 * walks the PATH entries in order.
 */
#include "platform/services/thumbnails/renderer_location.hpp"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::services {

namespace {

bool is_executable_file(std::filesystem::path const& path)
{
    struct stat st {};
    // Requires a regular file, because access with X_OK also succeeds on directories.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}

std::optional<std::filesystem::path> default_renderer_program()
{
    std::error_code ec;
    auto const self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto const folder = self.parent_path();
        // For example, /usr/bin/app tries /usr/bin/ and then /usr/libexec/, each with
        // renderer_program_name.
        for (auto const& candidate : { folder / renderer_program_name, folder.parent_path() / "libexec" / renderer_program_name })
            if (is_executable_file(candidate))
                return candidate;
    }
#ifdef FILES_THUMBNAILER_BUILD_PATH
    if (std::filesystem::path const built = FILES_THUMBNAILER_BUILD_PATH; is_executable_file(built))
        return built;
#endif
    return std::nullopt;
}

std::optional<std::filesystem::path> find_executable(std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string_view::npos)
        return is_executable_file(std::filesystem::path(name)) ? std::optional(std::filesystem::path(name)) : std::nullopt;
    char const* path_variable = std::getenv("PATH");
    std::string_view search = path_variable ? path_variable : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        auto const colon = search.find(':');
        // With no colon left, substr takes the rest of the string, so the last entry is checked
        // before the loop returns.
        auto const folder = search.substr(0, colon);
        // An empty entry means the current folder, which is never searched here.
        if (!folder.empty() && folder.front() == '/') {
            auto const candidate = std::filesystem::path(folder) / name;
            if (is_executable_file(candidate))
                return candidate;
        }
        if (colon == std::string_view::npos)
            return std::nullopt;
        // For example, "/usr/bin:/bin" becomes "/bin" for the next round.
        search.remove_prefix(colon + 1);
    }
}

}
