// The share service on a real mount, through Files' own client: grants and links, their projection
// on the item, revocation, the refusals and the frame bounds.
#include "shared_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

namespace workspace_test {
namespace {

namespace fs = std::filesystem;
namespace model = file_explorer::model;

TEST_F(SharedFile, PersonGrantIsProjectedOnTheItemAndOutlivesARestart)
{
    // Before any request, the control socket path that SetUp read from the mount must name a
    // socket that only its owner can read and write; masking with 0777 drops the file-type bits,
    // so 0600 is compared against the permission bits alone.
    struct stat st {};
    ASSERT_EQ(::stat(m_socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A grant to recipient key(7), delivered to two device keys, with Edit rights and no expiry
    // (the trailing std::nullopt); a new grant is expected to report Pending delivery and echo the
    // recipient and record.
    auto answer = ask(wire::CreatePersonGrant { m_record, key(7), { key(3), key(1) }, wire::Permission::Edit, std::nullopt });
    // On failure the streamed message id shows which refusal or transport error came back instead
    // of an answer.
    ASSERT_TRUE(answer) << answer.error().message_id;
    auto const* created = std::get_if<wire::GrantCreated>(&*answer);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->recipient, key(7));
    EXPECT_EQ(created->record_id, m_record);
    EXPECT_EQ(created->delivery, wire::Delivery::Pending);

    // The same checks run twice: round 0 against the daemon that made the grant, round 1 against
    // the daemon started at the end of round 0 on the same store.
    for (int round = 0; round < 2; ++round) {
        auto p = projection();
        ASSERT_TRUE(p) << "round " << round;
        ASSERT_EQ(p->grants.size(), 1u);
        auto const& g = p->grants[0];
        // The wire carries the grant id as raw UUID bytes while the projection holds it as text,
        // so format_uuid is what makes the two comparable.
        EXPECT_EQ(g.grant_id, model::format_uuid(created->grant_id));
        EXPECT_EQ(g.subject, model::ShareSubject(model::ShareSubjectPerson { key(7) }));
        EXPECT_EQ(g.permission, model::SharePermission::Edit);
        EXPECT_EQ(g.status, model::ShareGrantStatus::Active);
        // No expiry was sent, so the projected grant must carry none either.
        EXPECT_FALSE(g.expires_at_ms);
        // The grants are the catalog's: a new daemon on the same store shows the same.
        if (round == 0) {
            EXPECT_EQ(m_ws.stop(), 0);
            ASSERT_TRUE(m_ws.start());
        }
    }
    // After the restart the file still lists the share extended attribute, which is where the
    // projection read by projection() comes from.
    auto names = attribute_names(m_ws.path("plan.md"));
    EXPECT_NE(std::find(names.begin(), names.end(), "user.zarn.share"), names.end());
}

TEST_F(SharedFile, RevokedGrantStaysListedAsRevoked)
{
    // A View grant that expires a minute ahead, so its later Revoked status cannot come from
    // expiry.
    auto answer = ask(wire::CreatePersonGrant { m_record, key(7), { key(1) }, wire::Permission::View, ms_now() + 60'000 });
    ASSERT_TRUE(answer && std::holds_alternative<wire::GrantCreated>(*answer));
    auto const id = std::get<wire::GrantCreated>(*answer).grant_id;
    // Revoking twice in a row: the second call must still succeed, only with its flag false.
    auto first = ask(wire::Revoke { id });
    auto second = ask(wire::Revoke { id });
    ASSERT_TRUE(first && second);
    // The boolean in RevokeResult reports whether this call changed the grant: true the first
    // time, false once it is already revoked.
    EXPECT_EQ(*first, wire::ShareResponse(wire::RevokeResult { id, true }));
    EXPECT_EQ(*second, wire::ShareResponse(wire::RevokeResult { id, false }));
    // The revoked grant is not removed; the projection still holds exactly one grant, now flagged
    // and given the Revoked status.
    auto p = projection();
    ASSERT_TRUE(p && p->grants.size() == 1);
    EXPECT_TRUE(p->grants[0].revoked);
    EXPECT_EQ(p->grants[0].status, model::ShareGrantStatus::Revoked);
}

TEST_F(SharedFile, RequestsOutsideTheBoundsAreRefusedWithTheirCode)
{
    // A fresh folder gets its own record id, so a grant on it can be asked for and refused for
    // being a folder rather than for being unknown.
    fs::create_directory(m_ws.path("folder"));
    auto folder_id = model::read_record_id(m_ws.path("folder"));
    ASSERT_TRUE(folder_id);
    wire::Uuid folder {};
    // The record id read from the item is copied byte by byte into the wire's UUID type.
    std::copy(folder_id->begin(), folder_id->end(), folder.begin());
    wire::Uuid unknown {};
    // Every byte is set to the same non-zero value, so this id differs from the
    // default-constructed UUID that the person and link helpers below take to mean the fixture's
    // file.
    unknown.fill(0x42);
    std::vector<wire::Key32> keys32, keys33;
    // Indices 0 to 31 put key(1)…key(32) into keys32, and index 32 puts key(33) into keys33;
    // prepending keys32 then makes keys33 hold key(1)…key(33), 33 distinct keys.
    for (int i = 0; i < 33; ++i)
        (i < 32 ? keys32 : keys33).push_back(key(std::uint8_t(i + 1)));
    keys33.insert(keys33.begin(), keys32.begin(), keys32.end());
    // 86,400,000 ms is 24 hours ahead, a valid expiry for the link cases.
    auto const day = ms_now() + 86'400'000;
    // A default (all-equal) record argument means "the fixture's file", so only the cases that
    // pass `unknown` or `folder` aim elsewhere.
    auto person = [&](std::vector<wire::Key32> devices, wire::Uuid record = {}) {
        return wire::CreatePersonGrant { record == wire::Uuid {} ? m_record : record, key(9), std::move(devices), wire::Permission::View, std::nullopt };
    };
    // The use limit is optional so that a link without one can be built and shown to be refused.
    auto link = [&](std::optional<std::uint32_t> uses, std::uint64_t expires, wire::Uuid record = {}) {
        return wire::CreateLink { record == wire::Uuid {} ? m_record : record, wire::Permission::View, expires, uses };
    };
    // Each case pairs one request with the outcome it must get: "ok", or the refusal code
    // refusal() extracts. Together they mark the bounds: 1 to 32 distinct device keys, a use limit
    // from 1 to 1000, a required limit, a future expiry, and a known record that is not a folder.
    struct Case {
        char const* what;
        wire::ShareRequest request;
        char const* answer; // a refusal code, or "ok"
    } const cases[] = {
        { "32 device keys", person(keys32), "ok" },
        { "33 device keys", person(keys33), "InvalidRequest" },
        { "a repeated device key", person({ key(1), key(2), key(1) }), "InvalidRequest" },
        { "no device", person({}), "InvalidRequest" },
        { "an unknown record", person({ key(1) }, unknown), "RecordNotFound" },
        { "a folder", person({ key(1) }, folder), "InvalidRequest" },
        { "a link of 1 use", link(1, day), "ok" },
        { "a link of 1000 uses", link(1000, day), "ok" },
        { "a link of 0 uses", link(0, day), "InvalidRequest" },
        { "a link of 1001 uses", link(1001, day), "InvalidRequest" },
        { "a link without a use limit", link(std::nullopt, day), "InvalidRequest" },
        { "a link that has expired", link(2, ms_now() - 1), "InvalidRequest" },
        { "a link on an unknown record", link(2, day, unknown), "RecordNotFound" },
        { "revoking an unknown grant", wire::Revoke { unknown }, "RecordNotFound" },
    };
    for (auto const& c : cases) {
        auto answer = ask(c.request);
        // A successful answer becomes "ok", and a failure becomes its refusal code, so a single
        // string comparison covers both outcomes.
        EXPECT_EQ(answer ? std::string("ok") : refusal(answer.error()), c.answer) << c.what;
    }
    // Sends an already encoded body straight to the socket, bypassing request encoding, so bodies
    // that no valid request would produce can reach the service.
    auto raw = [&](wire::Bytes body) {
        auto answer = sharing::send_share_body(m_socket, body, std::chrono::seconds(10));
        return answer ? std::string("ok") : refusal(answer.error());
    };
    // A correctly encoded link request, kept so one trailing byte can be appended to it below.
    auto body = wire::encode_share_request(link(2, day));
    // The same request encoded through the two-argument form with the value 1 is refused for its
    // version, not for its content.
    EXPECT_EQ(raw(wire::encode_share_request(link(2, day), 1)), "UnsupportedVersion");
    // One extra zero byte after a valid body makes it InvalidRequest, so the service accepts a
    // body only when decoding consumes all of it.
    body.push_back(0);
    EXPECT_EQ(raw(body), "InvalidRequest") << "a trailing byte";
    EXPECT_EQ(raw({ 2, 9 }), "InvalidRequest") << "an unknown request";
}

TEST_F(SharedFile, ARecordHoldsAtMost32ActiveGrants)
{
    std::vector<wire::Uuid> ids;
    // 32 grants, each to a different recipient key(0)…key(31) and all delivered to the same
    // device; each must succeed, and its id is kept for revoking later.
    for (int i = 0; i < 32; ++i) {
        auto answer = ask(wire::CreatePersonGrant { m_record, key(std::uint8_t(i)), { key(1) }, wire::Permission::View, std::nullopt });
        ASSERT_TRUE(answer && std::holds_alternative<wire::GrantCreated>(*answer)) << i;
        ids.push_back(std::get<wire::GrantCreated>(*answer).grant_id);
    }
    // A 33rd grant on the same record is refused with LimitReached.
    auto over = ask(wire::CreatePersonGrant { m_record, key(99), { key(1) }, wire::Permission::View, std::nullopt });
    ASSERT_FALSE(over);
    EXPECT_EQ(refusal(over.error()), "LimitReached");
    // A revoked grant makes room; the projection keeps to 32 grants, the active ones first.
    ASSERT_TRUE(ask(wire::Revoke { ids.front() }));
    auto again = ask(wire::CreatePersonGrant { m_record, key(99), { key(1) }, wire::Permission::View, std::nullopt });
    ASSERT_TRUE(again);
    auto p = projection();
    ASSERT_TRUE(p);
    // The catalog now holds 33 grants (32 active, 1 revoked), yet the projection holds exactly 32
    // and all of them active, so the revoked one is the one left out.
    ASSERT_EQ(p->grants.size(), 32u);
    EXPECT_TRUE(std::all_of(p->grants.begin(), p->grants.end(), [](auto const& g) { return g.status == model::ShareGrantStatus::Active; }));
    // The newest grant, to key(99), comes last in the projection.
    EXPECT_EQ(p->grants.back().subject, model::ShareSubject(model::ShareSubjectPerson { key(99) }));
}

// What the service answers to raw frames: the decoded refusal, or "closed" when it answered nothing.
std::string raw_frame(fs::path const& socket, std::uint32_t length, std::size_t send_bytes)
{
    // A connection failure is reported as its own string so it cannot be mistaken for "closed".
    int fd = connect_unix(socket);
    if (fd < 0)
        return "no connection";
    // The 4-byte big-endian length prefix announces `length`, independent of how many body bytes
    // are actually sent, so the announced and real sizes can differ.
    wire::Bytes out { std::uint8_t(length >> 24), std::uint8_t(length >> 16), std::uint8_t(length >> 8), std::uint8_t(length) };
    // A link request padded to the size: read whole, it is refused for its trailing bytes.
    wire::Bytes body = wire::encode_share_request(wire::Revoke {});
    body.resize(send_bytes, 0);
    out.insert(out.end(), body.begin(), body.end());
    (void)::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    // When fewer bytes are sent than announced, closing the write side gives the service
    // end-of-file partway through the body instead of leaving it waiting.
    if (send_bytes < length)
        ::shutdown(fd, SHUT_WR); // ends mid-body
    std::uint8_t header[4];
    std::string result = "closed";
    // MSG_WAITALL waits for all 4 header bytes or end-of-file; if the service closes without
    // answering, the result stays "closed".
    if (::recv(fd, header, 4, MSG_WAITALL) == 4) {
        // The length from the answer's header sizes the buffer for the answer body.
        wire::Bytes answer(wire::frame_length(std::span<std::uint8_t const, 4>(header, 4)));
        if (::recv(fd, answer.data(), answer.size(), MSG_WAITALL) == ssize_t(answer.size())) {
            auto decoded = wire::decode_share_response(answer);
            // Only a decoded ShareRefused is turned into its code name; an undecodable body or any
            // other response becomes "another answer".
            result = decoded && std::holds_alternative<wire::ShareRefused>(*decoded)
                ? std::string(wire::refusal_name(std::get<wire::ShareRefused>(*decoded).code))
                : "another answer";
        }
    }
    ::close(fd);
    return result;
}

TEST_F(SharedFile, FramesAreBoundedAndABrokenPeerIsForgotten)
{
    // Each case sets the announced length, the bytes actually sent, and the expected answer.
    // 131,072 bytes is the largest body that is read, and it fails only on content; anything
    // larger is refused from the header alone; a peer that stops early gets no answer.
    struct Case {
        char const* what;
        std::uint32_t length;
        std::size_t sent;
        char const* answer;
    } const cases[] = {
        { "a body of exactly 131,072 bytes is read", 131072, 131072, "InvalidRequest" },
        { "131,073 bytes are refused unread", 131073, 131073, "FrameTooLarge" },
        { "4 GiB announced", 0xffffffffu, 16, "FrameTooLarge" },
        { "an empty body", 0, 0, "InvalidRequest" },
        { "a peer that stops mid-body", 100, 10, "closed" },
    };
    // Each case opens its own connection inside raw_frame, so one broken frame cannot spoil the
    // next.
    for (auto const& c : cases)
        EXPECT_EQ(raw_frame(m_socket, c.length, c.sent), c.answer) << c.what;
    // The service is still there for the next request.
    EXPECT_FALSE(link(1).empty());
}

TEST(ShareCatalog, AnOlderCatalogIsBroughtToTheSchemaOfGrants)
{
    // A workspace started without a sharing step, so one file exists in the catalog before it is
    // downgraded.
    MountedWorkspace ws;
    ASSERT_TRUE(ws.start());
    ASSERT_TRUE(write_file(ws.path("kept.txt"), "kept"));
    // The daemon must have exited cleanly before its store's catalog is rewritten.
    EXPECT_EQ(ws.stop(), 0);
    // The catalog as the first schema left it.
    ASSERT_TRUE(downgrade_catalog(ws.store(), 1));
    // Starting on the downgraded store must bring the catalog to the current schema while keeping
    // the existing file readable.
    ASSERT_TRUE(ws.start());
    EXPECT_EQ(read_file(ws.path("kept.txt")), "kept");
    auto id = model::read_record_id(ws.path("kept.txt"));
    // The share control socket is found from the mount itself, as in the SharedFile fixture.
    auto control = model::read_share_control(ws.mount(), { ws.mount() });
    ASSERT_TRUE(id && control);
    wire::Uuid record {};
    std::copy(id->begin(), id->end(), record.begin());
    // A link with 3 uses and a one-minute expiry, sent through the overload without a timeout
    // argument; success shows the upgraded catalog can hold shares.
    auto answer = sharing::send_share_request(*control, wire::CreateLink { record, wire::Permission::View, ms_now() + 60'000, 3 });
    ASSERT_TRUE(answer) << answer.error().message_id;
    EXPECT_TRUE(std::holds_alternative<wire::LinkCreated>(*answer));
}

}
}
