// What two nearby runtimes say to each other over a peer socket: JSON lines for the offer, the
// answer and each item of the stream, with each file's bytes raw after its line.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace files_nearby {

using Json = nlohmann::json;

// A connected stream socket with a line reader; owns the descriptor.
class PeerSocket {
public:
    explicit PeerSocket(int fd)
        : m_fd(fd)
    {
    }
    ~PeerSocket();
    PeerSocket(PeerSocket const&) = delete;
    PeerSocket& operator=(PeerSocket const&) = delete;

    static std::optional<PeerSocket> connect(std::string const& path);
    PeerSocket(PeerSocket&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
        , m_buffer(std::move(other.m_buffer))
    {
    }

    bool send_line(Json const& message);
    bool send_bytes(char const* data, std::size_t size);
    // The next line as JSON; nothing at the end, on an error or on a line over 1 MiB.
    std::optional<Json> read_line();
    // Exactly `size` bytes, taken from what is buffered first.
    bool read_bytes(char* out, std::size_t size);
    // Ends the connection for both sides at once (cancel).
    void shut();
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    std::string m_buffer;
};

// Text that JSON can carry: paths that are not UTF-8 go as hex.
Json path_field(std::string const& bytes);
std::optional<std::string> path_from(Json const& field);

}
