// The messages between the thumbnail service and its renderer process: a job per datagram, a result per pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::services {

// How the renderer turns the one input file into pixels.
enum class RenderKind : std::uint32_t {
    Picture = 1, // PNG or JPEG, told apart by signature
    Pdf = 2,     // first page
    Epub = 3,    // cover picture
    Desktop = 4, // an installed desktop thumbnailer runs the command
};

// What one render may spend. The renderer sets the address space and CPU limits on itself before it
// reads anything; its host kills it at the deadline.
struct RenderLimits {
    std::uint64_t address_space_bytes = 512ull << 20;
    std::uint32_t cpu_seconds = 8;
    std::uint32_t deadline_ms = 12'000;
};

struct RenderJob {
    RenderKind kind = RenderKind::Picture;
    // Longest side of the answer in pixels.
    std::uint32_t size = 256;
    RenderLimits limits;
    // Desktop only: the input's file name extension (with its dot, may be empty) and the command's
    // words with their field codes (%i %o %s %u %%) still in place.
    std::string extension;
    std::vector<std::string> command;
};

namespace render_protocol {

inline constexpr std::uint32_t job_magic = 0x316a5446;    // "FTj1"
inline constexpr std::uint32_t result_magic = 0x31725446; // "FTr1"
inline constexpr std::uint32_t ready_magic = 0x31685446;  // "FTh1"
inline constexpr std::size_t max_job_bytes = 16384;
inline constexpr std::uint32_t max_side = 1024;
inline constexpr std::uint32_t max_error_bytes = 512;
// Bounds what a job may ask for, so a garbled datagram cannot lift the limits.
inline constexpr std::uint64_t max_address_space = 8ull << 30;
inline constexpr std::uint32_t max_cpu_seconds = 600;
inline constexpr std::uint32_t max_deadline_ms = 600'000;

// Written first on the result pipe. Status rendered: `width` × `height` premultiplied ARGB32 pixels in
// native byte order follow, row after row. Otherwise `width` bytes of error text follow and `height` is 0.
inline constexpr std::uint32_t status_rendered = 0;
// The file could not be made into a thumbnail.
inline constexpr std::uint32_t status_failed = 1;
// The renderer could not set itself up for the job; says nothing about the file.
inline constexpr std::uint32_t status_not_started = 2;
struct ResultHeader {
    std::uint32_t magic = result_magic;
    std::uint32_t status = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Sent by the renderer host on its control socket once it is ready for jobs; `flags` says what
// isolation it reached on its own (bits below).
struct ReadyMessage {
    std::uint32_t magic = ready_magic;
    std::uint32_t flags = 0;
};
inline constexpr std::uint32_t ready_network_isolated = 1;

std::vector<std::uint8_t> encode_job(RenderJob const& job);
// Nothing when the datagram is not a well-formed job within the bounds above.
std::optional<RenderJob> decode_job(std::span<std::uint8_t const> bytes);

}

}
