// Starting the program: the positional folder, a shared-file link on standard input, and the
// actor line of the persisted state.
#include "e2e/e2e_fixture.hpp"

#include <regex>

namespace files_e2e {
namespace {

TEST_F(E2E, EmptyFolderArgumentFailsTheLaunch)
{
    // An empty positional folder makes the launch exit with status 1 and an error on standard
    // error.
    auto exit = run_to_exit({ .args = { "" } });
    EXPECT_EQ(exit.status, 1);
    EXPECT_NE(exit.err.find("Error: cannot make an empty path absolute"), std::string::npos) << exit.err;
}

TEST_F(E2E, HelpPrintsEveryOptionWithoutADisplay)
{
    // Both spellings must exit 0 and print the usage text on standard output, naming each listed
    // option.
    for (char const* flag : { "--help", "-h" }) {
        auto exit = run_to_exit({ .args = { flag } });
        EXPECT_EQ(exit.status, 0) << exit.err;
        EXPECT_TRUE(exit.out.starts_with("Usage: files")) << exit.out;
        for (char const* option : { "--headless", "--automation", "--shot", "--scene", "--size", "--path",
                 "--open-share-stdin", "--scale" })
            EXPECT_NE(exit.out.find(option), std::string::npos) << option;
    }
}

TEST_F(E2E, RelativeFolderIsTakenFromTheWorkingFolderKeepingDotDot)
{
    sandbox.folder("a");
    sandbox.folder("b");
    sandbox.file("b/x.txt");
    // The program starts in sandbox/a. It keeps ../b as written, appended to that folder, without
    // folding the dot-dot, and still lists b's one file.
    auto& files = start({ .args = { "../b" }, .cwd = sandbox.home() / "a" });
    auto s = files.wait_ready();
    EXPECT_EQ(s["directory"], home("a") + "/../b");
    EXPECT_EQ(s["entry_count"], 1);
}

// One standard-input case. The name labels the test, input is the bytes written, status is the
// expected status text, and endless asks for the input to be written repeatedly.
struct LinkCase {
    char const* name;
    std::optional<std::string> input; // nullopt: standard input is /dev/null
    char const* status;
    bool endless = false;
};

// Makes the test framework print a case as its name.
void PrintTo(LinkCase const& c, std::ostream* os) { *os << c.name; }

class ShareLinkOnStdin : public E2E, public ::testing::WithParamInterface<LinkCase> { };

// With --open-share-stdin the positional folder is ignored: each case opens home and shows the
// link's outcome in the status.
TEST_P(ShareLinkOnStdin, ShowsItsOutcomeAndIgnoresTheFolderArgument)
{
    sandbox.folder("elsewhere");
    // The input is passed to the fixture as stdin_bytes, and endless becomes stdin_repeats.
    auto& files = start({ .args = { "--open-share-stdin", home("elsewhere") },
        .stdin_bytes = GetParam().input,
        .stdin_repeats = GetParam().endless });
    auto s = files.wait_ready();
    EXPECT_EQ(s["directory"], home());
    EXPECT_EQ(status_text(files), GetParam().status);
}

// Both strings live for the whole program and are defined above the instantiation, so the c_str
// pointers stored in the cases are valid.
std::string const not_available = "Shared files cannot be received on this system";
std::string const too_large = "Shared-file link exceeds its bound";

// 16384 bytes is within the bound, while 16385 bytes and 10 << 20 (10485760) bytes are over it.
// The endless writer repeats 4096 bytes and hits the same bound. Input of only line ends counts as
// empty. The last case shows that surrounding spaces and line ends are accepted around a link.
INSTANTIATE_TEST_SUITE_P(E2E, ShareLinkOnStdin,
    ::testing::Values(
        LinkCase { "exactly_at_the_bound", std::string(16384, 'a'), not_available.c_str() },
        LinkCase { "one_byte_over", std::string(16385, 'a'), too_large.c_str() },
        LinkCase { "ten_megabytes", std::string(10 << 20, 'a'), too_large.c_str() },
        LinkCase { "endless_writer", std::string(4096, 'a'), too_large.c_str(), true },
        LinkCase { "line_ends_only", "\r\n\r\n\n\r", "Shared-file link is empty" },
        LinkCase { "nothing", std::nullopt, "Shared-file link is empty" },
        LinkCase { "not_utf8", "https://x.example/\xff\xfe", "Shared-file link is not valid text" },
        LinkCase { "link_with_line_ends", "  https://x.example/s/1\r\n\r\n", not_available.c_str() }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(E2E, FlagWithAValueIsNotTheShareFlag)
{
    sandbox.folder("elsewhere");
    // A flag carrying =x is not the share flag: the folder argument is used and the status stays
    // empty.
    auto& files = start({ .args = { "--open-share-stdin=x", home("elsewhere") }, .stdin_bytes = "" });
    EXPECT_EQ(files.wait_ready()["directory"], home("elsewhere"));
    EXPECT_EQ(status_text(files), "");
}

// ---- The actor line ----------------------------------------------------------------------

std::string actor_line(std::string const& out)
{
    // Takes the text after the actor prefix up to the line end on standard output. When the line
    // is missing it returns a placeholder, so a failure shows that plainly.
    std::smatch m;
    static std::regex const line("file-explorer: automerge actor ([^\n]*)\n");
    return std::regex_search(out, m, line) ? m[1].str() : "<no actor line>";
}

TEST_F(E2E, ActorSeedComesFromTheEnvironment)
{
    struct Case {
        std::optional<std::string> app_id;
        std::optional<std::string> user_id;
        std::string expected;
    };
    // VANE_APP_ID is used as-is when set and non-empty. Otherwise the seed is files- followed by
    // ZARN_USER_ID, and an empty app id falls back the same way.
    Case const cases[] = {
        { "so.example.app-7", std::nullopt, "so.example.app-7" },
        { std::nullopt, "u42", "files-u42" },
        { "app", "u42", "app" },
        { "", "u42", "files-u42" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        // Each case starts its own process with the two variables, quits it, and reads the actor
        // line from its output.
        auto& files = start({ .env = { { "VANE_APP_ID", c.app_id }, { "ZARN_USER_ID", c.user_id } } });
        files.wait_ready();
        quit(files);
        EXPECT_EQ(actor_line(files.out()), c.expected);
    }
}

// With neither variable set, the seed is files- plus 12 lowercase hex digits. It must come out the
// same on two launches over the same sandbox.
TEST_F(E2E, ActorSeedWithoutVariablesStaysTheSameForTheSameState)
{
    std::string seeds[2];
    for (auto& seed : seeds) {
        auto& files = start_ready();
        quit(files);
        seed = actor_line(files.out());
    }
    EXPECT_TRUE(std::regex_match(seeds[0], std::regex("files-[0-9a-f]{12}"))) << seeds[0];
    EXPECT_EQ(seeds[0], seeds[1]);
}

}
}
