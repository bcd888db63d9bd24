/*
 * Answers the received-file service's requests and makes the copies it hands out.
 * answer_received_request checks the protocol version, decodes the request and admits a link.
 * Admission parses the link, hashes its secret, redeems the grant, materialises the record's file
 * through the context, then encodes the admission. When materialising fails, the redemption is
 * taken back. materialise_received copies a mount file exclusively into the Received folder under
 * a free name and makes it read-only.
 */
#include "received_service.hpp"

#include "share_link.hpp"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace workspace {

namespace fs = std::filesystem;
namespace wire = file_explorer::wire;
using wire::ReceivedRefusal;

namespace {

wire::Bytes refused(ReceivedRefusal code) { return wire::encode_received_response(wire::ReceivedRefused { code }); }

// An expired link no longer admits; a revoked one names a share that is gone.
ReceivedRefusal refusal_of(GrantRefusal r)
{
    // The switch lists every refusal, so a new one draws a compiler warning; anything not matched
    // falls to Internal.
    switch (r) {
    case GrantRefusal::WrongSecret:
    case GrantRefusal::Expired: return ReceivedRefusal::InvalidLink;
    case GrantRefusal::NotFound:
    case GrantRefusal::Revoked: return ReceivedRefusal::NotFound;
    case GrantRefusal::Exhausted:
    case GrantRefusal::LimitReached: return ReceivedRefusal::LimitReached;
    case GrantRefusal::Internal: break;
    }
    return ReceivedRefusal::Internal;
}

wire::Bytes admit(std::string const& link, ReceivedContext const& context)
{
    auto parts = parse_share_link(link);
    if (!parts)
        return refused(ReceivedRefusal::InvalidLink);
    // Only the SHA-256 of the link's secret bytes is passed to the grants, never the secret
    // itself.
    auto const secret_hash = sha256(std::string_view(reinterpret_cast<char const*>(parts->secret.data()), parts->secret.size()));
    auto grant = context.grants.redeem(parts->grant, secret_hash, context.now_ms());
    if (!grant) {
        spdlog::info("received: link {} refused", format_uuid(parts->grant));
        return refused(refusal_of(grant.error()));
    }
    auto path = context.materialise(grant->record);
    if (!path) {
        // A copy that failed gives back its redemption, so a failed admission does not use up a
        // limited link.
        context.grants.unredeem(grant->id);
        return refused(path.error());
    }
    // A grant with no redemption limit logs its maximum as 0.
    spdlog::info("received: link {} admitted as {} ({} of {})", format_uuid(grant->id), *path, grant->redemptions,
        grant->max_redemptions.value_or(0));
    wire::AdmissionRecord record;
    record.share_id = grant->id;
    record.record_id = grant->record;
    record.mode = grant->permission;
    record.expires_at_ms = grant->expires_at_ms;
    record.local_mount = wire::LocalMount { *path, true };
    return wire::encode_received_response(wire::Admitted { true, record });
}

// Retries reads and writes cut short by EINTR and loops over partial writes; a read error or a
// write of zero bytes answers false.
bool copy_all(int from, int to)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(to, buffer + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
    }
}

// Creates the first free name of the numbered variants exclusively; -1 when none is free.
int create_variant(fs::path const& folder, fs::path const& name, fs::path& made)
{
    std::string const stem = name.stem().string(), extension = name.extension().string();
    // The first try is the plain name, then "stem 2.ext" up to "stem 9999.ext"; "report.txt" taken
    // gives "report 2.txt".
    for (int k = 1; k <= 9999; ++k) {
        if (k == 1)
            made = folder / name;
        else
            made = folder / (stem + " " + std::to_string(k) + extension);
        // O_EXCL makes two admissions at once never share one file; any error but EEXIST ends the
        // search with -1.
        int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}

wire::Bytes answer_received_request(std::span<std::uint8_t const> body, ReceivedContext const& context)
{
    wire::Reader version_reader(body);
    // The version is read before the full decode so a client on another protocol gets
    // UnsupportedVersion; a body too short for it falls through to the decode.
    auto const version = version_reader.u16();
    if (version_reader.ok() && version != wire::received_protocol_version)
        return refused(ReceivedRefusal::UnsupportedVersion);
    auto envelope = wire::decode_received_request(body);
    if (!envelope)
        return refused(ReceivedRefusal::InvalidRequest);
    auto const* request = std::get_if<wire::AdmitLink>(&envelope->request);
    if (!request)
        return refused(ReceivedRefusal::InvalidRequest);
    return admit(request->link, context);
}

std::expected<std::string, ReceivedRefusal> materialise_received(fs::path const& mount, fs::path const& source)
{
    // O_NOFOLLOW refuses a source whose last component is a symlink.
    int from = ::open((mount / source).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (from < 0) {
        spdlog::warn("received: cannot open {}: {}", source.string(), std::strerror(errno));
        return std::unexpected(errno == ENOENT ? ReceivedRefusal::NotFound : ReceivedRefusal::Internal);
    }
    fs::path const folder = mount / received_folder;
    // An existing Received folder is accepted.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        ::close(from);
        return std::unexpected(ReceivedRefusal::Internal);
    }
    fs::path made;
    int to = create_variant(folder, source.filename(), made);
    if (to < 0) {
        ::close(from);
        return std::unexpected(ReceivedRefusal::Collision);
    }
    bool ok = copy_all(from, to);
    // fchmod and close run even after a failed copy so the descriptor is always closed; ok is true
    // only when every step succeeded.
    ok = ::fchmod(to, 0444) == 0 && ok;
    ok = ::close(to) == 0 && ok;
    ::close(from);
    if (!ok) {
        spdlog::warn("received: cannot copy {} to {}", source.string(), made.string());
        ::unlink(made.c_str());
        return std::unexpected(ReceivedRefusal::Internal);
    }
    return made.string();
}

}
