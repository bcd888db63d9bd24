/*
 * Admits a received share link. exchange finds the service descriptor through the portal,
 * duplicates it into a local socket, and sends one framed AdmitLink request under a deadline. It
 * maps every way the exchange can end to either a LinkFailure message or a LinkAdmitted.
 * admit_received_link gives it a one-thread io_context and turns any exception into a failure.
 */
#include "received_shares/received_admission.hpp"

#include "wire/framed_exchange.hpp"
#include "wire/received_messages.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace file_explorer::received_shares {

namespace {

using namespace file_explorer::wire;

// Closes the duplicate however the exchange ends; the portal's own descriptor is never touched.
struct OwnedFd {
    // -1 means nothing is owned; release hands the descriptor on so the destructor leaves it open.
    int fd = -1;
    ~OwnedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

LinkOutcome exchange(asio::io_context& io, std::string const& link, platform::services::ServicePortal const& portal,
    std::chrono::milliseconds deadline)
{
    // The "zarn-fs" service is preferred; "fs" is asked for only when the portal has none.
    auto service = portal.service_fd("zarn-fs");
    if (!service)
        service = portal.service_fd("fs");
    if (!service)
        return LinkFailure { "files-received-not-available" };
    // The duplicate is numbered 3 or above, so it never takes a standard stream's slot, and it is
    // closed on exec.
    OwnedFd duplicate { ::fcntl(*service, F_DUPFD_CLOEXEC, 3) };
    if (duplicate.fd < 0)
        return LinkFailure { "files-received-fd-clone-failed" };
    // The descriptor is made non-blocking before asio takes it; failing either to read or to set
    // the flags ends with fd-invalid.
    int const flags = ::fcntl(duplicate.fd, F_GETFL);
    if (flags < 0 || ::fcntl(duplicate.fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return LinkFailure { "files-received-fd-invalid" };
    Socket socket(io);
    asio::error_code ec;
    socket.assign(asio::local::stream_protocol(), duplicate.fd, ec);
    if (ec)
        return LinkFailure { "files-received-fd-invalid" };
    // From here the socket owns the descriptor; releasing keeps OwnedFd from closing it a second
    // time.
    duplicate.release(); // the socket closes it now

    Bytes const body = encode_received_request(AdmitLink { link });
    // An empty body, or one over max_body, is refused before anything is written.
    if (body.empty() || body.size() > max_body)
        return LinkFailure { "files-received-request-too-large" };
    auto answer = framed_exchange(io, socket, body, deadline);
    if (!answer) {
        // Each step at which the framed exchange stopped maps to its own message.
        switch (answer.error().step) {
        case ExchangeStep::Write: return LinkFailure { "files-received-unavailable" };
        case ExchangeStep::ReadLength: return LinkFailure { "files-received-no-response" };
        case ExchangeStep::LengthInvalid: return LinkFailure { "files-received-response-too-large" };
        case ExchangeStep::ReadBody: return LinkFailure { "files-received-response-truncated" };
        }
    }
    auto response = decode_received_response(*answer);
    if (!response)
        return LinkFailure { "files-received-response-invalid" };
    if (auto const* admitted = std::get_if<Admitted>(&*response)) {
        LinkAdmitted outcome;
        // Without a local mount, the outcome is admitted with no path and ready false.
        if (auto const& mount = admitted->record.local_mount) {
            outcome.local_path = std::filesystem::path(mount->path);
            outcome.ready = mount->ready;
        }
        return outcome;
    }
    if (std::holds_alternative<AdmissionOnly>(*response))
        return LinkFailure { "files-received-wrong-response" };
    return LinkFailure { "files-received-refused", { { "code", std::string(refusal_name(std::get<ReceivedRefused>(*response).code)) } } };
}

}

LinkOutcome admit_received_link(std::string const& link, platform::services::ServicePortal const& portal,
    std::chrono::milliseconds deadline)
{
    try {
        asio::io_context io(1);
        return exchange(io, link, portal, deadline);
    } catch (std::exception const& e) {
        // The exception text is passed as the "error" argument of the message.
        return LinkFailure { "files-received-runtime-failed", { { "error", e.what() } } };
    }
}

}
