/*
 * Implements PeerSocket, a reader and writer of JSON lines and raw bytes over one Unix stream
 * socket, and the JSON encoding of byte-string paths. read_line and read_bytes share m_buffer.
 * Bytes read past a line stay buffered, and read_bytes drains them first, so file contents
 * arriving in the same read as their header line are kept. Writes repeat until everything is sent.
 * path_field and path_from are inverses for any byte string.
 */
#include "peer_wire.hpp"

#include "platform/ui/hex.hpp"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace files_nearby {

PeerSocket::~PeerSocket()
{
    // A moved-from socket holds -1 and closes nothing.
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<PeerSocket> PeerSocket::connect(std::string const& path)
{
    sockaddr_un addr {};
    // The same sun_path length check as for listening; the descriptor is closed on any failure.
    if (path.size() >= sizeof addr.sun_path)
        return std::nullopt;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return PeerSocket(fd);
}

bool PeerSocket::send_bytes(char const* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. Partial sends continue from where
        // they stopped, EINTR is retried, and 0 or an error gives false.
        ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool PeerSocket::send_line(Json const& message)
{
    // Compact output has no raw newlines, so the trailing newline ends the line. Invalid UTF-8 is
    // replaced instead of throwing.
    auto line = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    return send_bytes(line.data(), line.size());
}

std::optional<Json> PeerSocket::read_line()
{
    while (true) {
        auto nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            // An unparsable line is consumed and reported as nothing, the same as end of input.
            auto j = Json::parse(std::string_view(m_buffer).substr(0, nl), nullptr, false);
            m_buffer.erase(0, nl + 1);
            if (j.is_discarded())
                return std::nullopt;
            return j;
        }
        // The 1 MiB limit counts only unterminated data, since complete lines return above.
        if (m_buffer.size() > (1 << 20))
            return std::nullopt;
        char chunk[65536];
        ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

bool PeerSocket::read_bytes(char* out, std::size_t size)
{
    // Buffered bytes go first; the rest is read straight into `out`.
    auto const buffered = std::min(size, m_buffer.size());
    std::memcpy(out, m_buffer.data(), buffered);
    m_buffer.erase(0, buffered);
    out += buffered;
    size -= buffered;
    while (size > 0) {
        ssize_t n = ::read(m_fd, out, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void PeerSocket::shut()
{
    // shutdown, not close, so the descriptor stays owned and valid while blocked reads on both
    // sides end.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

Json path_field(std::string const& bytes)
{
    // With the default strict handler, dump throws on invalid UTF-8. Such strings go as {"hex":
    // ...}, so the byte 0xff becomes {"hex":"ff"}; all others go as {"text": ...}.
    try {
        (void)Json(bytes).dump();
        return Json { { "text", bytes } };
    } catch (Json::exception const&) {
        return Json { { "hex", platform::to_hex(std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size())) } };
    }
}

std::optional<std::string> path_from(Json const& field)
{
    // "text" wins when both keys are present. Hex must have even length and valid digits, so "41"
    // gives "A" and "4" gives nothing.
    if (!field.is_object())
        return std::nullopt;
    if (field.contains("text") && field["text"].is_string())
        return field["text"].get<std::string>();
    if (!field.contains("hex") || !field["hex"].is_string())
        return std::nullopt;
    auto const& hex = field["hex"].get_ref<std::string const&>();
    if (hex.size() % 2)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = platform::hex_digit_value(hex[i]), lo = platform::hex_digit_value(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

}
