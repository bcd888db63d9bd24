/*
 * Decompresses an entire gzip file, member after member, solely so that zlib checks each member's
 * CRC-32 and length trailer; the output is discarded. Input comes through pread from offset 0,
 * which leaves the descriptor's own offset unchanged for the archive reader afterwards. A single
 * Inflater is reset at the start of each member.
 */
#include "fileops/archive/gzip_check.hpp"

#include "fileops/fs_util.hpp"

#include <cerrno>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace file_explorer::fileops {

namespace {

constexpr char corrupt[] = "gzip data is truncated or corrupt";

class Inflater {
public:
    // 16 + MAX_WBITS makes zlib expect a gzip header and trailer instead of a raw or zlib stream;
    // m_ok ensures inflateEnd runs only after a successful init.
    Inflater() { m_ok = inflateInit2(&m_stream, 16 + MAX_WBITS) == Z_OK; }
    ~Inflater()
    {
        if (m_ok)
            inflateEnd(&m_stream);
    }
    Inflater(Inflater const&) = delete;
    Inflater& operator=(Inflater const&) = delete;
    bool ok() const { return m_ok; }
    z_stream& stream() { return m_stream; }

private:
    z_stream m_stream {};
    bool m_ok = false;
};

}

std::string verify_gzip(int fd)
{
    // Positioned reads leave the descriptor at the start for the reader that follows.
    off_t offset = 0;
    auto const read_more = [fd, &offset](unsigned char* out, std::size_t size) {
        ssize_t got;
        do
            got = ::pread(fd, out, size, offset);
        while (got < 0 && errno == EINTR);
        if (got > 0)
            offset += got;
        return got;
    };
    Inflater inflater;
    if (!inflater.ok())
        return "out of memory";
    z_stream& z = inflater.stream();
    std::vector<unsigned char> input(256 * 1024);
    std::vector<unsigned char> output(256 * 1024);
    bool member_open = false; // inside a member whose trailer has not been checked yet
    bool at_end = false;
    z.avail_in = 0;
    for (;;) {
        if (z.avail_in == 0 && !at_end) {
            ssize_t const got = read_more(input.data(), input.size());
            if (got < 0)
                return errno_text(errno);
            at_end = got == 0;
            z.next_in = input.data();
            z.avail_in = static_cast<uInt>(got);
        }
        // Input is exhausted. That is fine between members, but corrupt when the last member never
        // reached its end.
        if (z.avail_in == 0 && at_end)
            return member_open ? std::string(corrupt) + " (the stream ends early)" : std::string();
        if (!member_open) {
            // Another member starts only with the gzip magic; anything else ends the stream.
            if (z.avail_in < 2 && !at_end) {
                // Keep the lone byte and read more to decide.
                unsigned char const first = z.next_in[0];
                // Moving the single byte to the front lets the next read fill the rest of the
                // buffer after it.
                input[0] = first;
                ssize_t const got = read_more(input.data() + 1, input.size() - 1);
                if (got < 0)
                    return errno_text(errno);
                at_end = got == 0;
                z.next_in = input.data();
                // got may be 0 here, which leaves one byte with at_end set. The magic check below
                // then ignores that byte as trailing data.
                z.avail_in = static_cast<uInt>(got + 1);
                continue;
            }
            if (z.avail_in < 2 || z.next_in[0] != 0x1f || z.next_in[1] != 0x8b)
                return {};
            member_open = true;
            // Resetting makes zlib parse a fresh gzip header at the current input position.
            inflateReset(&z);
        }
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        int const status = inflate(&z, Z_NO_FLUSH);
        // Z_STREAM_END means the trailer matched; any remaining input is then checked for another
        // member.
        if (status == Z_STREAM_END) {
            member_open = false;
            continue;
        }
        // Z_BUF_ERROR with no input left only means zlib wants more. With input still left, it
        // falls through and is reported as a failure.
        if (status == Z_BUF_ERROR && z.avail_in == 0)
            continue; // needs more input
        if (status != Z_OK)
            return std::string(corrupt) + (z.msg ? std::string(" (") + z.msg + ")" : std::string());
    }
}

}
