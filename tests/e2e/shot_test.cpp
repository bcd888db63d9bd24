// The screenshot mode from the command line: the line it prints, and the input it refuses with a
// clear message and exit status 1 instead of drawing or writing nonsense.
#include "e2e/e2e_fixture.hpp"

namespace files_e2e {
namespace {

TEST_F(E2E, ShotIsWrittenAndNamed)
{
    auto out = sandbox.root() / "shots" / "menu.png";
    auto exit = run_to_exit({ .args = { "--shot", out.string(), "--scene", "menu", "--size", "320x240" } });
    EXPECT_EQ(exit.status, 0) << exit.err;
    EXPECT_NE(exit.out.find("file-explorer: wrote shot to " + out.string() + "\n"), std::string::npos) << exit.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(out));
    // Written beside its place and renamed over it: no temporary file stays.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.parent_path()), {}), 1);
}

TEST_F(E2E, ShotRefusesBadInput)
{
    sandbox.file("not-a-folder");
    auto const blocked = (sandbox.home() / "not-a-folder" / "x.png").string();
    auto const out = (sandbox.root() / "x.png").string();
    struct Case {
        std::vector<std::string> args;
        char const* message;
    } const cases[] = {
        { { "--shot", out, "--scene", "sunrise" }, "unknown scene \"sunrise\"; the scenes are archive, " },
        { { "--shot", out, "--size", "0x0" }, "--size 0x0 is empty" },
        { { "--shot", out, "--size", "100000x100000" }, "--size 100000x100000 is too large" },
        { { "--shot", blocked }, "cannot create folder" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args.back());
        auto exit = run_to_exit({ .args = c.args });
        EXPECT_EQ(exit.status, 1);
        EXPECT_NE(exit.err.find(std::string("Error: ") + c.message), std::string::npos) << exit.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}
}
