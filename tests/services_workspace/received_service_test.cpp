// The received-file service on a real mount: admitting links the way Files does, and
// `files-workspace open-link` handing a link and the service's socket to a stand-in for Files.
#include "shared_file.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

// The test's own environment, copied after the variables open_link sets for its child.
extern char** environ;

namespace workspace_test {
namespace {

namespace fs = std::filesystem;
namespace model = file_explorer::model;

TEST_F(SharedFile, ALinkOfTwoUsesIsAdmittedTwiceThenRefused)
{
    // A link that allows two uses; the loop expects the first admission under "plan.md" in
    // Received and the second under "plan 2.md" beside it.
    std::string const text = link(2);
    for (char const* name : { "plan.md", "plan 2.md" }) {
        auto outcome = admit(text);
        auto const* admitted = std::get_if<received::LinkAdmitted>(&outcome);
        ASSERT_TRUE(admitted) << refusal(outcome);
        EXPECT_TRUE(admitted->ready);
        ASSERT_TRUE(admitted->local_path);
        EXPECT_EQ(*admitted->local_path, m_ws.path("Received") / name);
        EXPECT_EQ(read_file(*admitted->local_path), "the plan\n");
        struct stat st {};
        ASSERT_EQ(::stat(admitted->local_path->c_str(), &st), 0);
        // Compares the permission bits only: 0444, so no one can write.
        EXPECT_EQ(st.st_mode & 0777, 0444u) << "received copies are read-only";
    }
    // A third use exceeds the two allowed.
    EXPECT_EQ(refusal(admit(text)), "LimitReached");
    auto p = projection();
    // One grant for the one link, redeemed twice and so both used and exhausted.
    ASSERT_TRUE(p && p->grants.size() == 1);
    auto const& g = p->grants[0];
    EXPECT_EQ(g.subject, model::ShareSubject(model::ShareSubjectBearerLink {}));
    EXPECT_EQ(g.redemptions, 2u);
    EXPECT_EQ(g.max_redemptions, 2u);
    EXPECT_TRUE(g.used && g.exhausted);
    EXPECT_EQ(g.status, model::ShareGrantStatus::Exhausted);
}

TEST_F(SharedFile, RevokedExpiredAndForgedLinksAreRefused)
{
    std::string const revoked = link(5);
    // The grant id is the 36 characters after the scheme; it is copied into the wire's UUID type
    // to revoke that grant.
    auto const grant = model::parse_uuid(revoked.substr(std::string_view("zarn-share://").size(), 36));
    ASSERT_TRUE(grant);
    wire::Uuid id {};
    std::copy(grant->begin(), grant->end(), id.begin());
    ASSERT_TRUE(ask(wire::Revoke { id }));

    // Expires 1.5 s from now and is admitted once while still valid, which is why it counts as
    // used below.
    std::string const expiring = link(5, ms_now() + 1500);
    EXPECT_EQ(refusal(admit(expiring)), "admitted");
    std::string forged = link(5);
    // Changing only the last character keeps the link's shape but makes its secret wrong.
    forged.back() = forged.back() == '0' ? '1' : '0';
    // Sleeps past the 1.5 s expiry before the cases run.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));

    struct Case {
        char const* what;
        std::string link;
        char const* answer;
    } const cases[] = {
        { "revoked", revoked, "NotFound" },
        { "expired", expiring, "InvalidLink" },
        { "a wrong secret", forged, "InvalidLink" },
        { "not a link of ours", "https://example.org/plan.md", "InvalidLink" },
        { "an unknown grant", "zarn-share://00000000-0000-4000-8000-000000000000/" + std::string(64, 'a'), "NotFound" },
    };
    // A revoked grant answers NotFound, as does a well-formed link to a grant that was never made.
    // An expired link, a wrong secret or text of another scheme answers InvalidLink.
    for (auto const& c : cases)
        EXPECT_EQ(refusal(admit(c.link)), c.answer) << c.what;
    auto p = projection();
    // Three grants, one per link(5) call; the foreign and unknown links created none.
    ASSERT_TRUE(p && p->grants.size() == 3);
    EXPECT_EQ(p->grants[0].status, model::ShareGrantStatus::Revoked);
    EXPECT_EQ(p->grants[1].status, model::ShareGrantStatus::Expired);
    EXPECT_TRUE(p->grants[1].expired && p->grants[1].used);
}

// The refusal the received-file service gives a raw request of `size` bytes (an admission padded
// with link text), or "closed".
std::string raw_admission(fs::path const& socket, std::size_t size)
{
    // Answers "no connection" when the socket cannot be reached.
    int fd = connect_unix(socket);
    if (fd < 0)
        return "no connection";
    auto body = wire::encode_received_request(wire::AdmitLink { std::string(size - 4, 'x') });
    body.resize(size, 'x'); // the text's length prefix takes 3 bytes at these sizes
    auto framed = wire::frame(body);
    (void)::send(fd, framed.data(), framed.size(), MSG_NOSIGNAL);
    std::uint8_t header[4];
    std::string result = "closed";
    // MSG_WAITALL waits for the whole header and answer; a connection closed without a full answer
    // leaves "closed".
    if (::recv(fd, header, 4, MSG_WAITALL) == 4) {
        wire::Bytes answer(wire::frame_length(std::span<std::uint8_t const, 4>(header, 4)));
        if (::recv(fd, answer.data(), answer.size(), MSG_WAITALL) == ssize_t(answer.size())) {
            auto decoded = wire::decode_received_response(answer);
            // An answer that decodes but is not a refusal reads as "another answer".
            auto const* refused = decoded ? std::get_if<wire::ReceivedRefused>(&*decoded) : nullptr;
            result = refused ? std::string(wire::refusal_name(refused->code)) : "another answer";
        }
    }
    ::close(fd);
    return result;
}

TEST_F(SharedFile, AdmissionFramesAreBounded)
{
    auto const socket = m_socket.parent_path() / "received.sock";
    // A 131072-byte body is still read in full and fails only on its content, while one byte more
    // is refused for its size.
    EXPECT_EQ(raw_admission(socket, 131072), "InvalidRequest") << "read whole, its text's length does not match";
    EXPECT_EQ(raw_admission(socket, 131073), "FrameTooLarge");
}

// Runs `files-workspace open-link ARGS` with `input` on its standard input and Files played by a
// script that records what it was handed and admits the link twice over descriptor 3.
class OpenLink : public SharedFile {
protected:
    // The stub goes in the test's scratch folder. It reads the link from standard input and treats
    // descriptor 3 as the service. It sends STUB_ADMISSIONS frames, each a 4-byte big-endian
    // length and a body. It then writes the answers in hex, with its pid, arguments, input and
    // LISTEN_ variables, to STUB_OUT.
    void SetUp() override
    {
        SharedFile::SetUp();
        m_stub = m_ws.scratch("files-stub");
        std::ofstream(m_stub) << R"(#!/usr/bin/env python3
import json, os, socket, struct, sys

def varint(v):
    out = b""
    while True:
        byte = v & 0x7f
        v >>= 7
        out += bytes([byte | (0x80 if v else 0)])
        if not v:
            return out

def exact(s, n):
    data = b""
    while len(data) < n:
        part = s.recv(n - len(data))
        if not part:
            break
        data += part
    return data

link = sys.stdin.read()
text = link.rstrip("\r\n").encode()
service = socket.socket(fileno=3)
answers = []
for _ in range(int(os.environ["STUB_ADMISSIONS"])):
    body = varint(1) + varint(0) + varint(len(text)) + text
    service.sendall(struct.pack(">I", len(body)) + body)
    length = struct.unpack(">I", exact(service, 4))[0]
    answers.append(exact(service, length).hex())
seen = {k: os.environ.get(k) for k in ("LISTEN_FDS", "LISTEN_PID", "LISTEN_FDNAMES")}
seen.update(pid=os.getpid(), argv=sys.argv[1:], stdin=link, answers=answers)
json.dump(seen, open(os.environ["STUB_OUT"], "w"))
)";
        // Owner read, write and execute, so the script can run through its shebang line.
        fs::permissions(m_stub, fs::perms::owner_all);
    }

    // The exit status of open-link; what the stub saw is in `seen()`.
    int open_link(std::vector<std::string> const& args, std::string const& input, int admissions)
    {
        // The input goes through a file so it can become the child's standard input.
        auto const in_file = m_ws.scratch("stdin");
        std::ofstream(in_file) << input;
        std::vector<std::string> argv_text { FILES_WORKSPACE_BINARY, "open-link" };
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        // FILES_BIN makes open-link start the stub. The stray LISTEN_FDS=7 lets the test check
        // that Files receives open-link's own value of 1 instead.
        std::vector<std::string> env_text { "FILES_BIN=" + m_stub.string(), "STUB_OUT=" + m_ws.scratch("seen.json").string(),
            "STUB_ADMISSIONS=" + std::to_string(admissions), "LISTEN_FDS=7" };
        for (char** e = environ; *e; ++e)
            env_text.emplace_back(*e);
        std::vector<char*> argv, envp;
        for (auto& a : argv_text)
            argv.push_back(a.data());
        for (auto& e : env_text)
            envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        // The descriptor is opened close-on-exec, but dup2 onto 0 clears that flag on the copy, so
        // only standard input reaches the new program.
        int fd = ::open(in_file.c_str(), O_RDONLY | O_CLOEXEC);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fd, 0);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(126);
        }
        ::close(fd);
        int status = -1;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    nlohmann::json seen() const
    {
        std::ifstream in(m_ws.scratch("seen.json"));
        // Parses without exceptions: a missing or broken file gives a discarded value, which
        // callers check with is_discarded.
        return nlohmann::json::parse(in, nullptr, false);
    }
    static wire::ReceivedResponse decoded(nlohmann::json const& hex)
    {
        std::string const text = hex.get<std::string>();
        wire::Bytes bytes;
        // Two hex digits per byte; a stray last digit is dropped.
        for (std::size_t i = 0; i + 1 < text.size(); i += 2)
            bytes.push_back(std::uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
        auto response = wire::decode_received_response(bytes);
        EXPECT_TRUE(response) << text;
        // A failed decode is recorded, and an empty refusal is returned so the test can go on.
        return response ? *response : wire::ReceivedResponse(wire::ReceivedRefused {});
    }

    fs::path m_stub;
};

TEST_F(OpenLink, FilesGetsTheLinkAndTheServiceByTheSocketActivationConvention)
{
    std::string const text = link(2);
    ASSERT_EQ(open_link({ "--mount", m_ws.mount().string(), text }, "", 2), 0);
    auto s = seen();
    ASSERT_FALSE(s.is_discarded());
    // Files is started with only --open-share-stdin, and the link given as an argument reaches it
    // on standard input with a newline.
    EXPECT_EQ(s["argv"], nlohmann::json::array({ "--open-share-stdin" }));
    // Under the socket activation convention the one passed descriptor is 3 and carries a name,
    // and LISTEN_PID must equal the receiving process, here the stub's own pid.
    EXPECT_EQ(s["LISTEN_FDS"], "1");
    EXPECT_EQ(s["LISTEN_FDNAMES"], "zarn-fs");
    EXPECT_EQ(s["LISTEN_PID"], std::to_string(s["pid"].get<int>()));
    EXPECT_EQ(s["stdin"], text + "\n");
    ASSERT_EQ(s["answers"].size(), 2u);
    // The stub's two admissions produce the two copies in Received, the second under the new name.
    for (auto const& [answer, name] : { std::pair { s["answers"][0], "plan.md" }, std::pair { s["answers"][1], "plan 2.md" } }) {
        auto const response = decoded(answer);
        auto const* admitted = std::get_if<wire::Admitted>(&response);
        ASSERT_TRUE(admitted);
        ASSERT_TRUE(admitted->record.local_mount);
        EXPECT_EQ(admitted->record.local_mount->path, (m_ws.path("Received") / name).string());
        EXPECT_TRUE(admitted->record.local_mount->ready);
    }

    // The link on standard input, the service found from the store: the third use is refused.
    ASSERT_EQ(open_link({ "--store", m_ws.store().string() }, text + "\r\n", 1), 0);
    // The "\r\n" of the input arrives as "\n", and with both uses spent the one admission is
    // refused.
    s = seen();
    EXPECT_EQ(s["stdin"], text + "\n");
    ASSERT_EQ(s["answers"].size(), 1u);
    EXPECT_EQ(decoded(s["answers"][0]), wire::ReceivedResponse(wire::ReceivedRefused { wire::ReceivedRefusal::LimitReached }));
}

TEST_F(OpenLink, AServiceThatCannotBeReachedIsAnsweredForIt)
{
    // No daemon serves this store, yet open-link still runs Files, answers its admission with an
    // Internal refusal and exits with 0.
    ASSERT_EQ(open_link({ "--store", m_ws.scratch("no-daemon").string(), link(1) }, "", 1), 0);
    auto s = seen();
    ASSERT_EQ(s["answers"].size(), 1u);
    EXPECT_EQ(decoded(s["answers"][0]), wire::ReceivedResponse(wire::ReceivedRefused { wire::ReceivedRefusal::Internal }));
}

TEST_F(OpenLink, AMissingFilesProgramIsReported)
{
    std::string const text = link(1);
    fs::remove(m_stub);
    // Without the Files program, open-link exits with 1, and nothing runs that could write
    // seen.json.
    EXPECT_EQ(open_link({ "--mount", m_ws.mount().string(), text }, "", 1), 1);
    EXPECT_FALSE(fs::exists(m_ws.scratch("seen.json")));
}

}
}
