// files-workspace: the workspace service as a FUSE file system, and its control command.
#include "control_channel.hpp"
#include "daemon.hpp"
#include "identity.hpp"
#include "open_link.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// The text printed for -h and --help and appended to every argument error.
constexpr char const* usage = R"(usage:
  files-workspace serve --store DIR --mount DIR [--replica DIR|URL] [--device NAME] [--identity FILE]
                        [--record-index v3|v2|single|none] [--sync-interval MS] [--no-fsync] [--verbose]
      --sync-interval MS: how often the other devices' changes are read from the replica's logs
                 (default 2000; 0: only at start, after uploads and on "ctl sync-now")
      --replica URL: a WebDAV collection (https; http only for tests), signed in to with
                 FILES_WORKSPACE_REPLICA_USER and FILES_WORKSPACE_REPLICA_PASSWORD
      --no-fsync skips fsync (benchmark set-up): a killed daemon still loses nothing,
                 a power cut may lose the latest versions
      --identity FILE: the person's root seed and this device's seed (JSON, created on first use);
                 without it the person key is the store's own and the device key is derived from --device
  files-workspace identity --identity FILE [--name NAME] [--device LABEL]
      prints a trusted-identity directory (schema 2) naming the person, with this device's
      certificate signed by the person's root key; creates FILE when it does not exist
      (--name and --device, when given, replace the file's display name and device label)
  files-workspace ctl --store DIR REQUEST...
      requests: replica-unreachable | replica-reachable | fail-next-fetch | wait-idle | requests
                hold-transfers | release-transfers   (transfers pause half-way, for demonstrations)
                remote-edit PATH FILE   (a version from another device, PATH below the root)
                record-conflict PATH [--device NAME] (--content-file FILE | --text TEXT)
                    (another device edits the version before the current one: an open conflict
                    beside the current version; TEXT is the rest of the request line)
                sync-now   (publishes this store's changes to the replica's log once their uploads
                    are done, then applies the other devices' changes)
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

// Every failure path exits with status 1 after one stderr line.
int fail(std::string const& text)
{
    std::fprintf(stderr, "files-workspace: %s\n", text.c_str());
    return 1;
}

// Names must match exactly and in lower case; anything else makes serve fail.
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
    // The host name is the default device name, and --device overrides it; one byte is left out of
    // the buffer so a truncated name stays terminated.
    if (::gethostname(host, sizeof host - 1) == 0 && host[0])
        options.workspace.device = host;
    bool have_store = false, have_mount = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string const& a = args[i];
        // Only these two flags take no value; every other argument consumes the next one, so a
        // value-less unknown option at the end reports a missing value rather than an unknown
        // option.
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
            // Credentials come only from the environment and are read only when --replica is
            // given.
            if (char const* user = std::getenv("FILES_WORKSPACE_REPLICA_USER"))
                options.workspace.replica_credentials.user = user;
            if (char const* password = std::getenv("FILES_WORKSPACE_REPLICA_PASSWORD"))
                options.workspace.replica_credentials.password = password;
        } else if (a == "--device") {
            options.workspace.device = v;
        } else if (a == "--sync-interval") {
            char* end = nullptr;
            unsigned long const ms = std::strtoul(v.c_str(), &end, 10);
            // strtoul would wrap a leading minus, hence the explicit check; "1500x" fails on *end,
            // and the upper bound is one day in milliseconds.
            if (v.empty() || *end || v.front() == '-' || ms > 86'400'000)
                return fail("--sync-interval needs milliseconds (0 to 86400000), not " + v);
            options.workspace.sync_interval_ms = std::uint32_t(ms);
        } else if (a == "--identity") {
            options.workspace.identity = v;
        } else if (a == "--record-index") {
            auto format = index_format(v);
            if (!format)
                return fail("unknown record index format " + v);
            options.workspace.index = *format;
        } else {
            return fail("unknown option " + a + "\n" + usage);
        }
    }
    // Both directories must be given; options are checked only after the loop, so order does not
    // matter.
    if (!have_store || !have_mount)
        return fail(std::string("serve needs --store and --mount\n") + usage);
    auto served = workspace::serve(options);
    if (!served)
        return fail(served.error());
    return 0;
}

int run_identity(std::vector<std::string> const& args)
{
    std::optional<std::string> file;
    // Defaults used only when a new identity file is created and no flag replaces them.
    std::string name = "Workspace user", device = "this-device";
    bool named = false, labelled = false;
    char host[256] {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0])
        device = host;
    // Arguments are read in pairs, so an odd trailing argument is skipped here and caught by the
    // size check below.
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--identity")
            file = args[i + 1];
        else if (args[i] == "--name") {
            name = args[i + 1];
            named = true;
        }
        else if (args[i] == "--device") {
            device = args[i + 1];
            labelled = true;
        }
        else
            return fail("unknown option " + args[i] + "\n" + usage);
    }
    if (!file || args.size() % 2 != 0)
        return fail(std::string("identity needs --identity FILE\n") + usage);
    auto identity = workspace::load_or_create_identity(*file, name, device);
    if (!identity)
        return fail(identity.error());
    // An existing file keeps its own name and label unless a flag is given; the flag's value then
    // replaces it in the printed directory.
    if (named)
        identity->display_name = name;
    if (labelled)
        identity->device_label = device;
    // The certificate's issue time is the current time, so every run prints a newly signed
    // directory.
    auto directory = workspace::trusted_directory(*identity, std::uint64_t(workspace::now_ns()));
    if (!directory)
        return fail(directory.error());
    std::printf("%s\n", directory->c_str());
    return 0;
}

int run_ctl(std::vector<std::string> const& args)
{
    // The layout is fixed: --store, DIR, then at least one request word.
    if (args.size() < 3 || args[0] != "--store")
        return fail(std::string("ctl needs --store DIR and a request\n") + usage);
    std::string request;
    // Request words are joined with single spaces, so "ctl --store S remote-edit a/b f" sends
    // "remote-edit a/b f".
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
    // The status open_link returns becomes the exit status of the program.
    return *status;
}

}

int main(int argc, char** argv)
{
    spdlog::set_default_logger(spdlog::stderr_color_mt("files-workspace"));
    std::vector<std::string> args(argv + 1, argv + argc);
    // No arguments prints usage to stderr and exits 2; a help request prints it to stdout and
    // exits 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(usage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    std::string const command = args[0];
    // The command word is removed so that each run_ function sees only its own options.
    args.erase(args.begin());
    if (command == "serve")
        return run_serve(args);
    if (command == "ctl")
        return run_ctl(args);
    if (command == "open-link")
        return run_open_link(args);
    if (command == "identity")
        return run_identity(args);
    return fail("unknown command " + command + "\n" + usage);
}
