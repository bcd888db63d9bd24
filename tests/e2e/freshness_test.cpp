// The shown folder follows changes on disk by itself, without any input.
#include "e2e/e2e_fixture.hpp"

#include <thread>

namespace files_e2e {
namespace {

TEST_F(E2E, ChangesOnDiskAppearWithoutInput)
{
    auto watched = sandbox.folder("watched");
    sandbox.file("watched/a.txt");
    auto& files = start_ready({ watched.string() });
    ASSERT_EQ(files.snapshot()["entry_count"], 1);

    struct Step {
        char const* what;
        std::function<void()> change;
        int expected_count;
    };
    Step const steps[] = {
        { "file created", [&] { sandbox.file("watched/b.txt"); }, 2 },
        { "file deleted", [&] { std::filesystem::remove(watched / "a.txt"); }, 1 },
        // Rescans of a folder that is gone fail quietly and keep what was shown.
        { "folder removed", [&] { std::filesystem::remove_all(watched); }, 1 },
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // No request until the check: a request wakes the program, and the rescan must not need that.
        std::this_thread::sleep_for(1500ms);
        auto s = files.snapshot();
        EXPECT_EQ(s["entry_count"], step.expected_count);
        EXPECT_EQ(s["has_error"], false);
        EXPECT_EQ(s["directory"], watched.string());
    }
    EXPECT_EQ(files.snapshot()["order_hash"], order_hash({ { "b.txt", false } }));
}

}
}
