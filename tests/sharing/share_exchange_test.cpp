// The exchange with a share service listening on a real Unix socket, scripted to answer each way.
#include "sharing/share_exchange.hpp"
#include "support/scripted_share_service.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace file_explorer::sharing {
namespace {

using namespace file_explorer::wire;

using files_test::ScriptedShareService;

// Each test gets a fresh temporary directory, and the socket path lies inside it.
class ShareExchange : public ::testing::Test {
protected:
    files_test::TempDir dir;
    std::string path = (dir / "share.sock").string();
};

TEST_F(ShareExchange, AnswersAndTheirFailures)
{
    auto good = encode_share_response(LinkCreated { "https://example.test/s/1" });
    // Framing this copy makes the header count one zero byte past the encoded response, which the
    // decoder must refuse.
    auto trailing = good;
    trailing.push_back(0);
    struct Case {
        char const* what;
        Bytes answer;
        std::string failure; // empty: the link comes back
        // The arguments the error must carry; they stay empty where a case names none.
        std::vector<std::pair<std::string, std::string>> args {};
    } cases[] = {
        { "link", frame(good), "" },
        { "refused", frame(encode_share_response(ShareRefused { ShareRefusal::LimitReached })), "files-share-refused",
            { { "code", "LimitReached" } } },
        { "length 0", Bytes { 0, 0, 0, 0 }, "files-share-response-too-large" },
        { "one byte after the value", frame(trailing), "files-share-response-invalid", { { "error", "1 trailing bytes after value" } } },
        { "cut short", Bytes { 0, 0, 1, 0, 2 }, "files-share-response-truncated", { { "error", "end of stream" } } },
        { "closed without answering", Bytes {}, "files-share-no-response", { { "error", "end of stream" } } },
    };
    for (auto const& c : cases) {
        // The service binds the same path for each case and answers with the scripted bytes, so
        // the path is unlinked after every case before the next bind.
        ScriptedShareService service(path, c.answer);
        auto response = send_share_request(path, Revoke { { 9 } });
        if (c.failure.empty()) {
            ASSERT_TRUE(response) << c.what << ": " << response.error().message_id;
            EXPECT_EQ(std::get<LinkCreated>(*response).link, "https://example.test/s/1");
            auto received = service.received();
            // The first four bytes received are the frame header; the rest must be exactly the
            // encoded request.
            EXPECT_EQ(Bytes(received.begin() + 4, received.end()), encode_share_request(Revoke { { 9 } }));
        } else {
            ASSERT_FALSE(response) << c.what;
            EXPECT_EQ(response.error().message_id, c.failure) << c.what;
            EXPECT_EQ(response.error().args, c.args) << c.what;
        }
        ::unlink(path.c_str());
    }
}

// A body of 131,072 bytes is accepted and arrives with its 4-byte header. One byte more is refused
// before any byte is written, so the service receives nothing.
TEST_F(ShareExchange, TheBodyBoundHoldsBeforeAnythingIsWritten)
{
    {
        ScriptedShareService service(path, frame(encode_share_response(RevokeResult { {}, true })));
        // A body of exactly 131,072 bytes, the largest accepted.
        auto sent = send_share_body(path, Bytes(131072, 7), std::chrono::seconds(10));
        EXPECT_TRUE(sent) << sent.error().message_id;
        EXPECT_EQ(service.received().size(), 4u + 131072u);
    }
    ::unlink(path.c_str());
    {
        // Scripted with an empty answer; this case only checks that nothing reaches the service.
        ScriptedShareService service(path, {});
        auto refused = send_share_body(path, Bytes(131073, 7), std::chrono::seconds(10));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message_id, "files-share-request-too-large");
        EXPECT_TRUE(service.received().empty());
    }
}

TEST_F(ShareExchange, NoServiceIsSaidPlainly)
{
    // Nothing listens at the path, so the error must say the service is unavailable and carry
    // arguments.
    auto response = send_share_request(path, Revoke {});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message_id, "files-share-unavailable-error");
    EXPECT_FALSE(response.error().args.empty());
}

}
}
