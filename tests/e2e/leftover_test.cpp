// A crash between retiring a moved source and placing its copy leaves the only copy in a hidden
// staging folder: opening that folder must say where it is.
#include "e2e/e2e_fixture.hpp"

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

}
}
