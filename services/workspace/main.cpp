// files-workspace: the workspace service as a FUSE file system, and its control command.
#include "control_channel.hpp"
#include "daemon.hpp"
#include "open_link.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr char const* usage = R"(usage:
  files-workspace serve --store DIR --mount DIR [--replica DIR] [--device NAME]
                        [--record-index v3|v2|single|none] [--no-fsync] [--verbose]
      --no-fsync skips fsync (benchmark set-up): a killed daemon still loses nothing,
                 a power cut may lose the latest versions
  files-workspace ctl --store DIR REQUEST...
      requests: replica-unreachable | replica-reachable | fail-next-fetch | wait-idle | requests
                hold-transfers | release-transfers   (transfers pause half-way, for demonstrations)
                remote-edit PATH FILE   (a version from another device, PATH below the root)
  files-workspace open-link [--store DIR | --mount DIR] [LINK]
      opens a share link (zarn-share://…, else read from standard input) in a new Files window:
      Files gets the link on its standard input and, as descriptor 3, a socket to the
      received-file service (LISTEN_FDS=1, LISTEN_PID, LISTEN_FDNAMES=zarn-fs); admitting the
      link puts a read-only copy of the shared file into the mount's "Received" folder.
      Without --store, the mount (default: the first of ZARN_WORKSPACE_ROOTS, else
      /var/workspace) names the service. Files is FILES_BIN, else "files" beside this program,
      else "files" in PATH.

While serving, the store holds share.sock (the share service: person grants, links and
revocations; the root's user.zarn.share-control attribute names it) and received.sock (the
received-file service behind open-link), both 0600.
)";

int fail(std::string const& text)
{
    std::fprintf(stderr, "files-workspace: %s\n", text.c_str());
    return 1;
}

std::optional<workspace::IndexFormat> index_format(std::string_view text)
{
    if (text == "v3")
        return workspace::IndexFormat::V3;
    if (text == "v2")
        return workspace::IndexFormat::V2;
    if (text == "single")
        return workspace::IndexFormat::Single;
    if (text == "none")
        return workspace::IndexFormat::None;
    return std::nullopt;
}

int run_serve(std::vector<std::string> const& args)
{
    workspace::ServeOptions options;
    char host[256] {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0])
        options.workspace.device = host;
    bool have_store = false, have_mount = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string const& a = args[i];
        if (a == "--verbose") {
            spdlog::set_level(spdlog::level::debug);
            continue;
        }
        if (a == "--no-fsync") {
            options.workspace.durable = false;
            continue;
        }
        if (i + 1 >= args.size())
            return fail("missing value after " + a + "\n" + usage);
        std::string const& v = args[++i];
        if (a == "--store") {
            options.workspace.store = v;
            have_store = true;
        } else if (a == "--mount") {
            options.mount = v;
            have_mount = true;
        } else if (a == "--replica") {
            options.workspace.replica = v;
        } else if (a == "--device") {
            options.workspace.device = v;
        } else if (a == "--record-index") {
            auto format = index_format(v);
            if (!format)
                return fail("unknown record index format " + v);
            options.workspace.index = *format;
        } else {
            return fail("unknown option " + a + "\n" + usage);
        }
    }
    if (!have_store || !have_mount)
        return fail(std::string("serve needs --store and --mount\n") + usage);
    auto served = workspace::serve(options);
    if (!served)
        return fail(served.error());
    return 0;
}

int run_ctl(std::vector<std::string> const& args)
{
    if (args.size() < 3 || args[0] != "--store")
        return fail(std::string("ctl needs --store DIR and a request\n") + usage);
    std::string request;
    for (std::size_t i = 2; i < args.size(); ++i)
        request += (i > 2 ? " " : "") + args[i];
    auto answer = workspace::send_control(args[1], request);
    if (!answer)
        return fail(answer.error());
    std::printf("%s\n", answer->c_str());
    return 0;
}

int run_open_link(std::vector<std::string> const& args)
{
    workspace::OpenLinkOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string const& a = args[i];
        if (a == "--store" || a == "--mount") {
            if (i + 1 >= args.size())
                return fail("missing value after " + a + "\n" + usage);
            (a == "--store" ? options.store : options.mount) = args[++i];
        } else if (!a.starts_with("--") && !options.link) {
            options.link = a;
        } else {
            return fail("unknown option " + a + "\n" + usage);
        }
    }
    auto status = workspace::open_link(options);
    if (!status)
        return fail(status.error());
    return *status;
}

}

int main(int argc, char** argv)
{
    spdlog::set_default_logger(spdlog::stderr_color_mt("files-workspace"));
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(usage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    std::string const command = args[0];
    args.erase(args.begin());
    if (command == "serve")
        return run_serve(args);
    if (command == "ctl")
        return run_ctl(args);
    if (command == "open-link")
        return run_open_link(args);
    return fail("unknown command " + command + "\n" + usage);
}
