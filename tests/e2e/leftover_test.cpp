// A crash between retiring a moved source and placing its copy leaves the only copy in a hidden
// staging folder, and a killed extraction its partial output: opening that folder must say where.
#include "e2e/e2e_fixture.hpp"

#include <sys/wait.h>
#include <unistd.h>

namespace files_e2e {
namespace {

TEST_F(E2E, LeftoverTransferHoldingAnItemIsPointedOut)
{
    auto folder = sandbox.folder("inbox");
    auto staging = std::string(".zarn-transfer-") + "0b7d1c8e-5a8f-4f0e-9d9a-2a3c4b5d6e7f";
    sandbox.file("inbox/" + staging + "/payload", "the only copy");
    sandbox.file("inbox/visible.txt", "v");

    auto& files = start_ready({ folder.string() });
    auto const text = status_text(files);
    EXPECT_NE(text.find(staging), std::string::npos) << text;
    // The private folder itself stays hidden from the rows.
    EXPECT_EQ(files.snapshot()["entry_count"], 1);
    quit(files);
}

TEST_F(E2E, EmptyLeftoverAndLookAlikeNamesStayQuiet)
{
    auto folder = sandbox.folder("quiet");
    sandbox.folder("quiet/.zarn-transfer-0b7d1c8e-5a8f-4f0e-9d9a-2a3c4b5d6e7f");
    sandbox.file("quiet/.zarn-transfer-notes/payload", "mine");
    auto& files = start_ready({ folder.string() });
    EXPECT_EQ(status_text(files), "");
    quit(files);
}

TEST_F(E2E, LeftoverExtractionOfAProcessThatIsGoneIsPointedOut)
{
    pid_t const gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    auto folder = sandbox.folder("downloads");
    auto const left = ".photos.extracting-" + std::to_string(gone) + "-0";
    sandbox.file("downloads/" + left + "/IMG_0001.jpg", "half");
    // This test's own process is running: its extraction folder is at work, not left over.
    sandbox.file("downloads/.music.extracting-" + std::to_string(::getpid()) + "-0/a.ogg", "busy");
    sandbox.file("downloads/photos.zip", "PK");

    auto& files = start_ready({ folder.string() });
    auto const text = status_text(files);
    EXPECT_NE(text.find(left), std::string::npos) << text;
    EXPECT_EQ(text.find(".music.extracting-"), std::string::npos) << text;
    EXPECT_EQ(files.snapshot()["entry_count"], 1);
    quit(files);
}

}
}
