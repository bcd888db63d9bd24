// A Unix stream socket that answers framed requests (a 4-byte big-endian length, then the body),
// one per connection, on a thread of its own; and the frame reads and writes it is made of.
#pragma once

#include "result.hpp"

#include "wire/wire_codec.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <thread>

namespace workspace {

namespace wire = file_explorer::wire;

enum class FrameRead { Body, TooLarge, Broken };
struct ReadFrame {
    FrameRead state = FrameRead::Broken;
    wire::Bytes body; // for Body: 0 to max_body bytes
};
// Reads one frame. A length over the bound is refused before anything of the body is read, so a
// peer that announces 4 GiB makes nothing allocate.
[[nodiscard]] ReadFrame read_frame(int fd);
[[nodiscard]] bool write_frame(int fd, std::span<std::uint8_t const> body);

// Answers a request body with a response body.
using FrameHandler = std::function<wire::Bytes(std::span<std::uint8_t const>)>;

class FramedServer {
public:
    // Listens at `path`, a socket only its owner may use (0600); a socket left there is replaced.
    // `too_large` is the answer to a request over the bound, after which the connection is closed.
    [[nodiscard]] static Result<std::unique_ptr<FramedServer>> start(std::filesystem::path const& path, FrameHandler handler,
        wire::Bytes too_large);
    ~FramedServer();
    FramedServer(FramedServer const&) = delete;
    FramedServer& operator=(FramedServer const&) = delete;

private:
    FramedServer(std::filesystem::path path, int fd, FrameHandler handler, wire::Bytes too_large);
    void serve();
    void answer(int client);

    std::filesystem::path m_path;
    int m_fd;
    FrameHandler m_handler;
    wire::Bytes m_too_large;
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};

}
