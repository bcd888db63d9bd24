#include "platform/services/thumbnails/sandbox_command.hpp"

#include <cstdlib>
#include <initializer_list>

namespace platform::services {

namespace {

// Room for what desktop thumbnailers write while they work.
constexpr char const* tmp_bytes = "268435456";

void add(std::vector<std::string>& out, std::initializer_list<std::string> words)
{
    out.insert(out.end(), words);
}

// /bin, /lib and the like are links into /usr on most systems and folders on others.
void add_top_level_folders(std::vector<std::string>& out)
{
    for (char const* name : { "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32" }) {
        std::error_code ec;
        auto const status = std::filesystem::symlink_status(name, ec);
        if (ec)
            continue;
        if (std::filesystem::is_symlink(status)) {
            auto const target = std::filesystem::read_symlink(name, ec);
            if (!ec)
                add(out, { "--symlink", target.string(), name });
        } else if (std::filesystem::is_directory(status)) {
            add(out, { "--ro-bind", name, name });
        }
    }
}

}

std::vector<std::string> bubblewrap_command(std::filesystem::path const& bwrap, std::filesystem::path const& renderer)
{
    std::vector<std::string> out { bwrap.string() };
    add(out, { "--unshare-all", "--die-with-parent", "--new-session", "--cap-drop", "ALL" });
    add(out, { "--ro-bind", "/usr", "/usr" });
    add_top_level_folders(out);
    for (char const* name : { "/etc/ld.so.cache", "/etc/fonts", "/etc/alternatives", "/var/cache/fontconfig", "/opt" })
        add(out, { "--ro-bind-try", name, name });
    add(out, { "--proc", "/proc", "--dev", "/dev", "--size", tmp_bytes, "--tmpfs", "/tmp" });
    // A renderer outside /usr (a build tree) is shown at its own path, and only the program file.
    if (!renderer.string().starts_with("/usr/"))
        add(out, { "--ro-bind", renderer.string(), renderer.string() });
    add(out, { "--chdir", "/", renderer.string(), "--host" });
    return out;
}

std::vector<std::string> plain_command(std::filesystem::path const& renderer)
{
    return { renderer.string(), "--host", "--isolate" };
}

std::vector<std::string> renderer_environment(bool in_bubblewrap)
{
    std::vector<std::string> env { "PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=C.UTF-8" };
    if (in_bubblewrap) {
        add(env, { "HOME=/tmp", "TMPDIR=/tmp" });
        return env;
    }
    char const* tmp = std::getenv("TMPDIR");
    env.push_back(std::string("TMPDIR=") + (tmp && *tmp == '/' ? tmp : "/tmp"));
    // Caches the libraries keep (fonts) are left where they are.
    if (char const* home = std::getenv("HOME"))
        env.push_back(std::string("HOME=") + home);
    return env;
}

}
