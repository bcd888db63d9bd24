// Revealing a collaborative record whose folder is large: the folder's rows arrive after the
// reveal has answered, and the record's row is selected once it is shown.
#include "files_app/file_explorer_widget.hpp"
#include "support/gate.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/xattr.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace file_explorer;
using files_app::FileExplorerWidget;
using files_app::ListingMessage;

namespace {

using files_test::Gate;

TEST(RevealLargeFolder, SelectsTheRowOnceItArrives)
{
    files_test::TempDir home;
    auto const root = home.mkdir("workspace");
    home.mkdir("workspace/big");
    for (int i = 0; i < 40; ++i)
        home.write("workspace/big/f" + std::to_string(100 + i) + ".txt", "x");
    auto const item = root / "big" / "f120.txt";
    // The 16-byte id goes on the file and the JSON index naming the record's path goes on the
    // workspace root, both as user extended attributes; a file system that refuses them skips the
    // test.
    std::uint8_t const id[16] = { 0x3f, 0x6c, 0x1a, 0x90, 0x5d, 0x2b, 0x4e, 0x81, 0x9a, 0x07, 0x52, 0xc4, 0x18, 0xe3, 0, 1 };
    auto const index = nlohmann::json { { "schema_version", 1 }, { "truncated", false },
        { "records", { { { "record_id", "3f6c1a90-5d2b-4e81-9a07-52c418e30001" }, { "path", "/big/f120.txt" }, { "is_dir", false } } } } }
                           .dump();
    if (::setxattr(item.c_str(), "user.zarn.record-id", id, 16, 0) != 0
        || ::setxattr(root.c_str(), "user.zarn.record-index", index.data(), index.size(), 0) != 0)
        GTEST_SKIP() << "no user attributes here";
    // The variable is set only while the widget is constructed, so the workspace roots are read
    // during construction.
    setenv("ZARN_WORKSPACE_ROOTS", root.c_str(), 1);
    FileExplorerWidget w(std::nullopt, home.path());
    unsetenv("ZARN_WORKSPACE_ROOTS");
    auto gate = std::make_shared<Gate>();
    // Every listing message waits on the gate until it is released, which holds the folder's rows
    // back while the reveal answers.
    w.controller().set_listing_seam(10, [gate](ListingMessage::Kind) { gate->wait(); });
    // Releases the gate even when an assertion returns early, so a listing blocked on it is not
    // left waiting when the widget is destroyed.
    struct Release {
        std::shared_ptr<Gate> gate;
        ~Release() { gate->release(); }
    } release { gate };

    // The reveal has already moved to the record's folder and answered Handled while no rows are
    // shown.
    auto answer = w.invoke("files.reveal-record", 2, "3f6c1a90-5d2b-4e81-9a07-52c418e30001", {});
    EXPECT_EQ(answer.kind, platform::ui::InvokeAnswer::Kind::Handled) << answer.error;
    EXPECT_EQ(w.state().location, root / "big");
    EXPECT_TRUE(w.state().entries.empty()) << "the rows are held back";

    gate->release();
    // Polls sync for up to 500 rounds of 10 ms, about five seconds, until the listing stops
    // streaming; the selection is checked only after that.
    for (int i = 0; i < 500 && w.state().listing_streams; ++i) {
        w.controller().sync(platform::ui::Clock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(w.state().listing_streams);
    EXPECT_EQ(w.controller().selected_paths(), std::vector<std::filesystem::path> { item });
}

}
