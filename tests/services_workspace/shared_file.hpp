// A mounted workspace with one file to share, and the clients of Files that talk to its services.
#pragma once

#include "mounted_workspace.hpp"

#include "model/projection_readers.hpp"
#include "platform/services/portal/service_portal.hpp"
#include "received_shares/received_admission.hpp"
#include "sharing/share_exchange.hpp"
#include "wire/received_messages.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace workspace_test {

namespace wire = file_explorer::wire;
namespace sharing = file_explorer::sharing;
namespace received = file_explorer::received_shares;

inline std::uint64_t ms_now()
{
    // Wall-clock milliseconds since the Unix epoch, the unit the grant and link expiry fields are
    // compared in.
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count());
}

inline wire::Key32 key(std::uint8_t fill)
{
    // A 32-byte key whose bytes all equal `fill`, so different fills give different keys and the
    // same fill always gives the same key.
    wire::Key32 k {};
    k.fill(fill);
    return k;
}

inline int connect_unix(std::filesystem::path const& path)
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // strncpy leaves the last byte of sun_path as the zero from value-initialisation, so a path
    // longer than the field is cut rather than left unterminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Returns -1 when either socket creation or connect fails, closing the socket in the second
    // case so no descriptor leaks.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Each test gets a started workspace with one file, plan.md, plus that file's record id and the
// path of the share control socket; every helper below talks to that socket or reads that file.
class SharedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion here stops SetUp and googletest then skips the test body, so tests can
        // rely on m_record and m_socket being filled.
        ASSERT_TRUE(m_ws.start());
        ASSERT_TRUE(write_file(m_ws.path("plan.md"), "the plan\n"));
        auto id = file_explorer::model::read_record_id(m_ws.path("plan.md"));
        ASSERT_TRUE(id);
        // The record id read from the file is copied into the wire UUID that every request names.
        std::copy(id->begin(), id->end(), m_record.begin());
        auto control = file_explorer::model::read_share_control(m_ws.mount(), { m_ws.mount() });
        ASSERT_TRUE(control);
        m_socket = *control;
    }

    std::expected<wire::ShareResponse, sharing::ShareFailure> ask(wire::ShareRequest const& request)
    {
        // Each request gets a 10-second limit; refusals arrive as the error side, which refusal()
        // turns into a code.
        return sharing::send_share_request(m_socket, request, std::chrono::seconds(10));
    }
    // The link text of a new link on the file.
    std::string link(std::uint32_t uses, std::uint64_t expires_at_ms = ms_now() + 86'400'000)
    {
        // Defaults to an expiry 24 hours ahead; on any failure it records a non-fatal failure and
        // returns an empty string, so callers can test the result for emptiness.
        auto answer = ask(wire::CreateLink { m_record, wire::Permission::View, expires_at_ms, uses });
        EXPECT_TRUE(answer && std::holds_alternative<wire::LinkCreated>(*answer));
        return answer && std::holds_alternative<wire::LinkCreated>(*answer) ? std::get<wire::LinkCreated>(*answer).link : "";
    }
    // One admission the way Files makes it, over a fresh connection handed over as "zarn-fs".
    received::LinkOutcome admit(std::string const& link_text)
    {
        // The received-shares socket is looked up beside the share control socket, and the
        // connection is handed to the portal under a service name.
        int fd = connect_unix(m_socket.parent_path() / "received.sock");
        EXPECT_GE(fd, 0);
        platform::services::ServicePortal portal({ { "zarn-fs", fd } });
        auto outcome = received::admit_received_link(link_text, portal, std::chrono::seconds(10));
        ::close(fd);
        return outcome;
    }
    std::optional<file_explorer::model::ShareProjection> projection()
    {
        // Read from plan.md on every call, so after a daemon restart it shows what the new daemon
        // exposes.
        return file_explorer::model::read_share(m_ws.path("plan.md"));
    }

    MountedWorkspace m_ws;
    wire::Uuid m_record {};
    std::filesystem::path m_socket;
};

// The refusal code a failure names, or the failure's message id.
inline std::string refusal(sharing::ShareFailure const& f)
{
    // A refusal from the service arrives as "files-share-refused" with the code as the value of
    // its first argument; any other failure is named by its message id.
    return f.message_id == "files-share-refused" && !f.args.empty() ? f.args.front().second : f.message_id;
}
inline std::string refusal(received::LinkOutcome const& outcome)
{
    // Any outcome other than a LinkFailure counts as "admitted".
    auto const* f = std::get_if<received::LinkFailure>(&outcome);
    if (!f)
        return "admitted";
    return f->message_id == "files-received-refused" && !f->args.empty() ? f->args.front().second : f->message_id;
}

}
