// files-nearby: the collaboration runtime of one device for Nearby Send.
//   files-nearby serve --device-key FILE --identities FILE --rendezvous DIR [--socket PATH]
//                      [--destination DIR]... [--state FILE]
// The device key file holds the device's 32-byte Ed25519 seed in hex; its public key must be a
// certified device in the identity directory for any other device to take its offers. Peers on
// this machine meet in the rendezvous folder, one socket per device; on a network the same seam
// would be filled by mDNS discovery (Avahi) and authenticated connections.
#include "nearby_runtime.hpp"
#include "peer_wire.hpp"

#include "platform/services/identity/device_certificate.hpp"
#include "platform/ui/host_requests/nearby_channel.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace files_nearby;

// Binds a listening Unix stream socket at `path` and returns its descriptor, or -1 on any failure.
// A path too long for sun_path together with its terminating zero is refused before anything is
// touched. Any file already at the path is unlinked first, because bind fails on a name that
// exists.
int listen_at(std::string const& path)
{
    sockaddr_un addr {};
    if (path.size() >= sizeof addr.sun_path)
        return -1;
    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    // The old mask is put back right after bind and listen, whether they succeed or not, so the
    // narrowed mask only affects the socket file.
    mode_t old = ::umask(0077); // the socket is the owner's alone
    bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 16) == 0;
    ::umask(old);
    if (!ok) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Serves one local client. Requests are newline-terminated lines, and each is answered with one
// response line that carries the request's id, in arrival order. Serving ends on end of input, a
// read error or a failed write.
void serve_client(NearbyRuntime& runtime, int fd)
{
    PeerSocket client(fd);
    std::string buffer;
    char chunk[65536];
    while (true) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return;
        buffer.append(chunk, static_cast<std::size_t>(n));
        // One read may hold several requests, and one request may span several reads. The loop
        // takes every complete line and leaves the unfinished tail in `buffer`.
        for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
            auto request = nearby::decode_request_line(std::string_view(buffer).substr(0, nl));
            buffer.erase(0, nl + 1);
            if (!request)
                continue; // nothing to answer: the id may be unreadable too
            auto line = nearby::encode_response_line(request->id, runtime.handle(request->request)) + "\n";
            if (!client.send_bytes(line.data(), line.size()))
                return;
        }
        // This runs after the complete lines are consumed, so only an unterminated tail over 1 MiB
        // ends the connection.
        if (buffer.size() > (1 << 20))
            return;
    }
}

// Scans from argv[2], past the subcommand, and returns the value after the last occurrence of
// `name`, or empty when there is none. A flag in last position has no value and is skipped. With
// `all`, each value is appended in order. For example, "serve --destination a --destination b"
// returns "b" and fills `all` with {a, b}.
std::string option(int argc, char** argv, char const* name, std::vector<std::string>* all = nullptr)
{
    std::string value;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            value = argv[i + 1];
            if (all)
                all->push_back(value);
        }
    }
    return value;
}

// These are globals so the signal handler can reach both socket paths.
std::string socket_path;
std::string peer_path;

// Removes both socket files, so the stopped device stops appearing as a peer in the rendezvous
// folder. It then ends the process with status 0 without running destructors.
void on_signal(int)
{
    ::unlink(socket_path.c_str());
    ::unlink(peer_path.c_str());
    ::_exit(0);
}

}

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "serve") != 0) {
        std::fprintf(stderr, "usage: files-nearby serve --device-key FILE --identities FILE --rendezvous DIR [--socket PATH] [--destination DIR]... [--state FILE]\n");
        return 2;
    }
    Config config;
    std::string seed_hex;
    // Only the first whitespace-separated token of the key file is read. A missing file leaves
    // `seed_hex` empty, which the length check below reports.
    std::ifstream(option(argc, argv, "--device-key")) >> seed_hex;
    std::array<std::uint8_t, 32> seed {};
    if (seed_hex.size() != 64) {
        std::fprintf(stderr, "files-nearby: the device key file must hold 64 hex digits\n");
        return 1;
    }
    // Each pair of hex digits becomes one byte; for example, "0a" becomes 10. Only the public key
    // derived from the seed is kept in `config`.
    for (std::size_t i = 0; i < 32; ++i)
        seed[i] = static_cast<std::uint8_t>(std::stoi(seed_hex.substr(2 * i, 2), nullptr, 16));
    config.device_key = platform::services::identity::key_pair_from_seed(seed).public_key;
    config.identities = option(argc, argv, "--identities");
    config.rendezvous = option(argc, argv, "--rendezvous");
    option(argc, argv, "--destination", &config.destinations);
    // Without any --destination, $HOME/Downloads is used, or /tmp/Downloads when HOME is unset.
    // The folder is created if it is missing.
    if (config.destinations.empty()) {
        char const* home = std::getenv("HOME");
        std::string downloads = std::string(home ? home : "/tmp") + "/Downloads";
        ::mkdir(downloads.c_str(), 0755);
        config.destinations.push_back(downloads);
    }
    if (config.rendezvous.empty() || config.identities.empty()) {
        std::fprintf(stderr, "files-nearby: --rendezvous and --identities are needed\n");
        return 2;
    }
    ::mkdir(config.rendezvous.c_str(), 0700);
    config.state_file = option(argc, argv, "--state");
    // The default state file lives under XDG_STATE_HOME, or ~/.local/state when that is unset or
    // empty, in a files-nearby folder. It is named after the device key, so several devices on one
    // machine keep separate lists.
    if (config.state_file.empty()) {
        char const* state_home = std::getenv("XDG_STATE_HOME");
        char const* home = std::getenv("HOME");
        std::string folder = state_home && *state_home ? state_home : std::string(home ? home : "/tmp") + "/.local/state";
        folder += "/files-nearby";
        // mkdir makes no parents, so each ancestor is created in turn, and ones that already exist
        // fail harmlessly. For example, "/h/u/.local/state/files-nearby" gives "/h", "/h/u",
        // "/h/u/.local", "/h/u/.local/state", then the full path.
        for (auto slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
            ::mkdir(folder.substr(0, slash).c_str(), 0700);
        ::mkdir(folder.c_str(), 0700);
        config.state_file = folder + "/" + hex(config.device_key) + ".json";
    }
    socket_path = option(argc, argv, "--socket");
    if (socket_path.empty())
        socket_path = platform::ui::nearby::NearbyChannel::socket_path_from_environment();
    // The runtime is built before listening because the peer socket path comes from it.
    NearbyRuntime runtime(config);
    peer_path = runtime.peer_socket_path();
    int api = listen_at(socket_path);
    int peers = listen_at(peer_path);
    if (api < 0 || peers < 0) {
        std::fprintf(stderr, "files-nearby: cannot listen at %s or %s: %s\n", socket_path.c_str(), peer_path.c_str(), std::strerror(errno));
        return 1;
    }
    // Ignoring SIGPIPE turns a write to a vanished client into an error return instead of ending
    // the process.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("files-nearby: serving %s, peers at %s\n", socket_path.c_str(), peer_path.c_str());
    std::fflush(stdout);
    // Peer connections are accepted on a detached thread, and each one gets its own thread,
    // because receive_offer blocks until the user decides and the item arrives. The main thread
    // does the same for local clients. Neither loop ends; the process stops through the signal
    // handler.
    std::thread([&runtime, peers] {
        while (true) {
            int fd = ::accept4(peers, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                std::thread([&runtime, fd] { runtime.receive_offer(std::make_unique<PeerSocket>(fd)); }).detach();
        }
    }).detach();
    while (true) {
        int fd = ::accept4(api, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            std::thread([&runtime, fd] { serve_client(runtime, fd); }).detach();
    }
}
