// Admitting a received link over a descriptor from the service portal, against a scripted service
// on the other end of a socket pair.
#include "received_shares/received_admission.hpp"
#include "wire/received_messages.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace file_explorer::received_shares {
namespace {

using namespace file_explorer::wire;
using platform::services::ServicePortal;

// Reads loop because a socket read may return fewer bytes than asked; end of stream or an error
// gives false.
bool read_exact(int fd, std::uint8_t* out, std::size_t n)
{
    while (n > 0) {
        ssize_t got = ::read(fd, out, n);
        if (got <= 0)
            return false;
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// One end of a socket pair plays the service: it reads each framed request and writes `answer(request)`
// raw, then closes when told to by an empty answer.
class ScriptedService {
public:
    // The client end stays with the test for the portal, and the other end moves into the thread.
    // The thread serves at most `exchanges` requests.
    explicit ScriptedService(std::function<Bytes(ReceivedRequestEnvelope const&)> answer, int exchanges = 1)
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        m_client = fds[0];
        m_thread = std::thread([fd = fds[1], answer = std::move(answer), exchanges, this] {
            for (int i = 0; i < exchanges; ++i) {
                std::array<std::uint8_t, 4> header {};
                // Each request is a 4-byte length header followed by that many body bytes; end of
                // stream ends the loop.
                if (!read_exact(fd, header.data(), 4))
                    break;
                Bytes body(frame_length(header));
                if (!read_exact(fd, body.data(), body.size()))
                    break;
                auto request = decode_received_request(body);
                EXPECT_TRUE(request) << request.error();
                // Every request is expected to be AdmitLink; its link is recorded in arrival
                // order.
                if (request)
                    m_links.push_back(std::get<AdmitLink>(request->request).link);
                // The answer is written unframed, so a case can send a broken header or a
                // cut-short body.
                Bytes out = answer(*request);
                if (out.empty())
                    break;
                EXPECT_EQ(::write(fd, out.data(), out.size()), static_cast<ssize_t>(out.size()));
            }
            ::close(fd);
        });
    }
    // The join comes before closing the client. The thread must already be able to finish, after
    // its exchanges or after the test shuts the socket, or the join blocks.
    ~ScriptedService()
    {
        m_thread.join();
        ::close(m_client);
    }
    int client() const { return m_client; }
    std::vector<std::string> const& links() const { return m_links; }

private:
    int m_client = -1;
    std::thread m_thread;
    std::vector<std::string> m_links;
};

// Encodes a response and adds its length header.
Bytes framed(ReceivedResponse const& r) { return frame(encode_received_response(r)); }

// An admission record whose only set field is the local mount.
AdmissionRecord record(std::optional<LocalMount> mount) { return { {}, {}, 0, std::nullopt, std::nullopt, std::move(mount) }; }

TEST(ReceivedAdmission, AnswersBecomeOutcomes)
{
    // The header gives the body length, read so that 00 02 00 01 is 131,073. Both that length and
    // 0 are reported as too large. "Cut short" announces 9 bytes, sends 2 and closes. A trailing
    // byte after a well-formed value makes the response invalid.
    struct Case {
        char const* what;
        Bytes answer;
        LinkOutcome expected;
    } cases[] = {
        { "admitted and ready", framed(Admitted { true, record(LocalMount { "/run/shares/Report.pdf", true }) }),
            LinkAdmitted { "/run/shares/Report.pdf", true } },
        { "admitted, mount starting", framed(Admitted { false, record(LocalMount { "/run/shares/b", false }) }),
            LinkAdmitted { "/run/shares/b", false } },
        { "admitted without a local mount", framed(Admitted { true, record(std::nullopt) }), LinkAdmitted {} },
        { "record alone", framed(AdmissionOnly { record(std::nullopt) }), LinkFailure { "files-received-wrong-response" } },
        { "refused", framed(ReceivedRefused { ReceivedRefusal::InvalidLink }),
            LinkFailure { "files-received-refused", { { "code", "InvalidLink" } } } },
        { "length 131,073", Bytes { 0x00, 0x02, 0x00, 0x01 }, LinkFailure { "files-received-response-too-large" } },
        { "length 0", Bytes { 0, 0, 0, 0 }, LinkFailure { "files-received-response-too-large" } },
        { "cut short", Bytes { 0, 0, 0, 9, 1, 2 }, LinkFailure { "files-received-response-truncated" } },
        { "a byte after the value", [] { auto b = encode_received_response(ReceivedRefused {}); b.push_back(0); return frame(b); }(),
            LinkFailure { "files-received-response-invalid" } },
        { "closed without answering", Bytes {}, LinkFailure { "files-received-no-response" } },
    };
    for (auto const& c : cases) {
        // A fresh service per case answers the single request with the case's bytes.
        ScriptedService service([&](auto const&) { return c.answer; });
        // The portal offers the client end under the name "zarn-fs".
        auto outcome = admit_received_link("zarn://share/1", ServicePortal({ { "zarn-fs", service.client() } }));
        // A failure must match both the message id and the args; an admission must match the local
        // path and ready.
        if (auto const* f = std::get_if<LinkFailure>(&outcome)) {
            auto const* want = std::get_if<LinkFailure>(&c.expected);
            ASSERT_TRUE(want) << c.what << ": failed with " << f->message_id;
            EXPECT_EQ(f->message_id, want->message_id) << c.what;
            EXPECT_EQ(f->args, want->args) << c.what;
        } else {
            auto const& got = std::get<LinkAdmitted>(outcome);
            auto const* want = std::get_if<LinkAdmitted>(&c.expected);
            ASSERT_TRUE(want) << c.what << ": admitted";
            EXPECT_EQ(got.local_path, want->local_path) << c.what;
            EXPECT_EQ(got.ready, want->ready) << c.what;
        }
    }
}

TEST(ReceivedAdmission, FallsBackToFsAndKeepsThePortalsDescriptorOpen)
{
    // Two exchanges over one connection show that the same portal descriptor serves both calls.
    ScriptedService service([](auto const&) { return framed(Admitted { true, record(LocalMount { "/x", true }) }); }, 2);
    // No "zarn-fs" is offered, so the call falls back to "fs"; "other" is never used.
    ServicePortal portal({ { "other", -1 }, { "fs", service.client() } });
    for (int i = 0; i < 2; ++i) {
        auto outcome = admit_received_link("zarn://share/" + std::to_string(i), portal);
        ASSERT_TRUE(std::holds_alternative<LinkAdmitted>(outcome)) << std::get<LinkFailure>(outcome).message_id;
    }
    // The client descriptor is still open after both calls.
    EXPECT_GE(::fcntl(service.client(), F_GETFD), 0); // only the duplicates were closed
    ::shutdown(service.client(), SHUT_RDWR);
    // Both links arrived, in the order they were asked for.
    EXPECT_EQ(service.links(), (std::vector<std::string> { "zarn://share/0", "zarn://share/1" }));
}

TEST(ReceivedAdmission, WithoutAServiceOrAnAnswerItSaysSo)
{
    // An empty portal fails before any request is sent.
    auto none = admit_received_link("l", ServicePortal());
    EXPECT_EQ(std::get<LinkFailure>(none).message_id, "files-received-not-available");

    // A service that takes the request and never answers is given up after the deadline.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // fds[1] stays open but never writes, so only the 200 ms deadline ends the wait, not end of
    // stream.
    auto silent = admit_received_link("l", ServicePortal({ { "zarn-fs", fds[0] } }), std::chrono::milliseconds(200));
    EXPECT_EQ(std::get<LinkFailure>(silent).message_id, "files-received-no-response");
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(ServicePortal, ReadsOnlyDescriptorsMeantForThisProcess)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // Handed descriptors count from 3: put the socket there for the test and restore 3 after.
    int const saved = ::fcntl(3, F_DUPFD_CLOEXEC, 100);
    ASSERT_EQ(::dup2(fds[0], 3), 3);
    ::setenv("LISTEN_FDS", "2", 1); // the second is not open and is skipped
    ::setenv("LISTEN_FDNAMES", "zarn-fs:fs", 1);
    ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
    // Whether "fs" is found depends on whether descriptor 4 happens to be open in this process.
    bool const four_open = ::fcntl(4, F_GETFD) >= 0;
    auto portal = ServicePortal::from_environment();
    EXPECT_EQ(portal.service_fd("zarn-fs"), 3);
    // dup2 clears close-on-exec, so the flag seen here was set by from_environment.
    EXPECT_TRUE(::fcntl(3, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(portal.service_fd("fs").has_value(), four_open);
    ::setenv("LISTEN_PID", std::to_string(::getpid() + 1).c_str(), 1);
    // LISTEN_PID names another process, so no descriptor is taken.
    EXPECT_FALSE(ServicePortal::from_environment().service_fd("zarn-fs"));
    for (char const* name : { "LISTEN_FDS", "LISTEN_FDNAMES", "LISTEN_PID" })
        ::unsetenv(name);
    // Puts the original descriptor back at 3, or closes 3 if it was not open before.
    if (saved >= 0) {
        ::dup2(saved, 3);
        ::close(saved);
    } else {
        ::close(3);
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

}
}
