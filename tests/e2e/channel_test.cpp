// The automation channel under bad input: a socket path that is taken, broken request lines.
#include "e2e/e2e_fixture.hpp"

#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace files_e2e {
namespace {

// A Unix socket bound at `path`; listening when `listen` is set, else left behind as stale.
int bind_socket(std::filesystem::path const& path, bool listen)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Binding creates the socket file at path, which stays on disk after close.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (listen) {
        // A listening socket stands for another running instance; the caller closes it.
        EXPECT_EQ(::listen(fd, 4), 0);
        return fd;
    }
    ::close(fd);
    // Closed without listening: the file remains with nothing behind it, a stale socket.
    return -1;
}

TEST_F(E2E, SocketPathThatIsARegularFileStopsTheLaunch)
{
    auto taken = sandbox.root() / "taken";
    std::ofstream(taken) << "keep me";
    // The path must be left alone: launch exits with status 1, and the file keeps its content.
    auto exit = run_to_exit({ .args = { "--automation", taken.string() } });
    EXPECT_EQ(exit.status, 1);
    EXPECT_NE(exit.err.find("Error: automation socket path " + taken.string() + " exists and is not a socket"),
        std::string::npos) << exit.err;
    std::ifstream in(taken);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "keep me");
}

TEST_F(E2E, SocketInUseStopsTheLaunch)
{
    auto busy = sandbox.root() / "busy.sock";
    int listener = bind_socket(busy, true);
    auto exit = run_to_exit({ .args = { "--automation", busy.string() } });
    ::close(listener);
    EXPECT_EQ(exit.status, 1);
    EXPECT_NE(exit.err.find("Error: "), std::string::npos) << exit.err;
    // The program must not remove a socket that another process is listening on.
    EXPECT_TRUE(std::filesystem::is_socket(busy));
}

TEST_F(E2E, StaleSocketIsReplaced)
{
    auto stale = sandbox.root() / "stale.sock";
    bind_socket(stale, false);
    ASSERT_TRUE(std::filesystem::is_socket(stale));
    // Launching over the stale file replaces it; the program comes up in the home folder.
    auto& files = start({ .socket = stale });
    EXPECT_EQ(files.wait_ready()["directory"], home());
    quit(files);
    // After quit the socket file is removed, not left stale in turn.
    EXPECT_FALSE(std::filesystem::exists(stale)) << "the socket is removed at exit";
}

TEST_F(E2E, MalformedRequestsAreAnsweredAndTheProgramGoesOn)
{
    auto& files = start_ready();
    struct Case {
        char const* line;
        json id;
        char const* error_part;
    };
    // The answer echoes the request's id whatever its JSON type, e.g. [1]. It is null when the
    // line is not a JSON object at all.
    Case const cases[] = {
        { "this is not json", nullptr, "JSON object" },
        { "[1, 2, 3]", nullptr, "JSON object" },
        { "\"snapshot\"", nullptr, "JSON object" },
        { R"({"id": 1})", 1, "op" },
        { R"({"id": "a", "op": "fly"})", "a", "unknown operation" },
        { R"({"id": 2, "op": 7})", 2, "op" },
        { R"({"id": 3, "op": "input"})", 3, "event" },
        { R"({"id": 4, "op": "input", "event": {"type": "wiggle"}})", 4, "wiggle" },
        { R"({"id": 5, "op": "input", "event": {"type": "key"}})", 5, "key" },
        { R"({"id": 6, "op": "input", "event": {"type": "key", "key": "a", "mods": ["hyper"]}})", 6, "hyper" },
        { R"({"id": 7, "op": "input", "event": {"type": "pointer_down", "x": "left"}})", 7, "x" },
        { R"({"id": 8, "op": "frame", "count": 0})", 8, "count" },
        { R"({"id": 9, "op": "invoke", "address": 5, "kind": 2})", 9, "address" },
        { R"({"id": 10, "op": "invoke", "address": "files.refresh", "kind": "one"})", 10, "kind" },
        { R"({"id": [1], "op": "render"})", json::array({ 1 }), "path" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        auto answer = files.request_line(c.line);
        EXPECT_EQ(answer["ok"], false);
        EXPECT_EQ(answer["id"], c.id);
        ASSERT_TRUE(answer["error"].is_string()) << answer.dump();
        EXPECT_NE(answer["error"].get<std::string>().find(c.error_part), std::string::npos) << answer.dump();
    }
    // After all the refused lines the program still answers normally.
    EXPECT_EQ(files.snapshot()["ready"], true);
    // An unknown address is not handled, which is not a failure of the request.
    EXPECT_EQ(files.invoke("files.no-such-thing", 2, nullptr), json({ { "handled", false } }));
}

TEST_F(E2E, OverlongRequestLineIsRefusedAndOnlyThatClientDropped)
{
    auto& files = start_ready();
    // Just over the 4 MiB bound, so the excess and the line end arrive in the same read.
    std::string line = R"({"id": 1, "op": "snapshot", "pad": ")" + std::string(4 << 20, 'x') + "\"}";
    auto answer = files.request_line(line);
    EXPECT_EQ(answer["ok"], false);
    // Only this client's connection was dropped, so a new connection is opened before checking the
    // program is still alive.
    files.reconnect();
    EXPECT_EQ(files.snapshot()["ready"], true);
}

TEST_F(E2E, QuitAnswersAndEndsCleanly)
{
    auto& files = start_ready();
    // Quit is answered with an empty object before the process exits. exit_problems then returns
    // "" when nothing went wrong at exit.
    EXPECT_EQ(files.result({ { "op", "quit" } }), json::object());
    auto exit = files.wait_exit();
    EXPECT_EQ(exit_problems(exit), "");
}

}
}
