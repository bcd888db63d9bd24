/*
 * Encodes and decodes job datagrams. A job is a JobHeader copied byte for byte in native layout,
 * followed by NUL-ended strings: the extension first, then each word of the command. decode_job
 * checks the datagram's length, the magic, the kind and every limit against the render_protocol
 * bounds before it reads any string. It then requires the strings to fill the datagram exactly.
 */
#include "platform/services/thumbnails/render_protocol.hpp"

#include <cstring>

namespace platform::services::render_protocol {

namespace {

// Fixed part of a job datagram; the strings follow, each ended by a NUL.
struct JobHeader {
    std::uint32_t magic;
    std::uint32_t kind;
    std::uint32_t size;
    std::uint32_t cpu_seconds;
    std::uint32_t deadline_ms;
    std::uint32_t string_count;
    std::uint64_t address_space_bytes;
};

constexpr std::uint32_t max_strings = 256;

bool known_kind(std::uint32_t kind)
{
    // The kinds are numbered 1 to 4 without gaps, so a range check accepts exactly the defined
    // kinds.
    return kind >= std::uint32_t(RenderKind::Picture) && kind <= std::uint32_t(RenderKind::Desktop);
}

}

std::vector<std::uint8_t> encode_job(RenderJob const& job)
{
    // The count is 1 plus the command words because the extension is always sent, even when empty;
    // for example ".odt" with {"thumb","%i","%o"} gives 4 strings.
    JobHeader const header {
        job_magic, std::uint32_t(job.kind), job.size, job.limits.cpu_seconds, job.limits.deadline_ms,
        std::uint32_t(1 + job.command.size()), job.limits.address_space_bytes,
    };
    // The buffer starts as the raw header bytes, and the strings are appended after it.
    std::vector<std::uint8_t> out(sizeof header);
    std::memcpy(out.data(), &header, sizeof header);
    auto append = [&](std::string const& text) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    };
    append(job.extension);
    for (auto const& word : job.command)
        append(word);
    return out;
}

std::optional<RenderJob> decode_job(std::span<std::uint8_t const> bytes)
{
    JobHeader header;
    // The size is checked before the memcpy, so a short datagram is never read past its end.
    if (bytes.size() < sizeof header || bytes.size() > max_job_bytes)
        return std::nullopt;
    std::memcpy(&header, bytes.data(), sizeof header);
    // A zero limit is refused as firmly as one above its bound, so a decoded job always has
    // nonzero limits within the maxima.
    if (header.magic != job_magic || !known_kind(header.kind) || header.size == 0 || header.size > max_side
        || header.cpu_seconds == 0 || header.cpu_seconds > max_cpu_seconds || header.deadline_ms == 0
        || header.deadline_ms > max_deadline_ms || header.address_space_bytes == 0
        || header.address_space_bytes > max_address_space || header.string_count == 0 || header.string_count > max_strings)
        return std::nullopt;
    RenderJob job;
    job.kind = RenderKind(header.kind);
    job.size = header.size;
    job.limits = { header.address_space_bytes, header.cpu_seconds, header.deadline_ms };
    std::vector<std::string> strings;
    std::size_t pos = sizeof header;
    for (std::uint32_t i = 0; i < header.string_count; ++i) {
        auto const rest = bytes.subspan(pos);
        // A string without a NUL before the datagram ends means it is truncated, and the whole job
        // is refused.
        auto const* end = static_cast<std::uint8_t const*>(std::memchr(rest.data(), 0, rest.size()));
        if (!end)
            return std::nullopt;
        strings.emplace_back(reinterpret_cast<char const*>(rest.data()), std::size_t(end - rest.data()));
        // For example, ".odt" moves pos forward by 5: four characters and the NUL.
        pos += strings.back().size() + 1;
    }
    // Bytes left after the last counted string also make the datagram malformed.
    if (pos != bytes.size())
        return std::nullopt;
    // `strings` holds at least one entry here, because string_count is at least 1 and each one was
    // read.
    job.extension = std::move(strings.front());
    job.command.assign(std::make_move_iterator(strings.begin() + 1), std::make_move_iterator(strings.end()));
    if (job.kind == RenderKind::Desktop && job.command.empty())
        return std::nullopt;
    return job;
}

}
