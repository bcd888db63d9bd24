/*
 * Tests streamed listing of a large folder by a worker. set_listing_seam installs a hook that the
 * worker calls with the kind of its next message; here it blocks on a Gate before the Finished
 * step. sync_until pumps controller().sync until a condition holds. The test checks the partly
 * listed state, including a sort request made meanwhile, then releases the gate and checks the
 * final order and the kept selection.
 */
#include "files_app/file_explorer_widget.hpp"
#include "model/folder_listing.hpp"
#include "support/gate.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace file_explorer;
using files_app::FileExplorerWidget;
using files_app::ListingMessage;

namespace {

using files_test::Gate;

// Runs the controller's frame work until `done` holds (or a few seconds passed).
template <class Done>
bool sync_until(FileExplorerWidget& w, Done done)
{
    // 500 rounds of 10ms give about five seconds before giving up.
    for (int i = 0; i < 500; ++i) {
        w.controller().sync(platform::ui::Clock::now());
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<std::string> names_of(std::vector<model::FileEntry> const& entries)
{
    std::vector<std::string> out;
    for (auto const& e : entries)
        out.push_back(e.name);
    return out;
}

}

// A folder above the size that counts as large is listed by a worker; the test holds the worker
// before its last step, while the rows and statuses are in but the final order is not.
TEST(LargeFolder, StreamsThenCompletesWithTheSelectionKept)
{
    setenv("ZARN_WORKSPACE_ROOTS", "", 1);
    files_test::TempDir home;
    auto const big = home.mkdir("big");
    for (int i = 0; i < 40; ++i)
        home.write("big/f" + std::to_string(100 + i) + ".txt", std::string(static_cast<std::size_t>(40 - i % 7), 'x'));
    home.mkdir("big/Folder");
    // 40 files plus Folder make 41 visible entries; .hidden only adds to hidden_count.
    home.write("big/.hidden");
    auto gate = std::make_shared<Gate>();
    FileExplorerWidget w(std::nullopt, home.path());
    w.controller().set_listing_seam(10, [gate](ListingMessage::Kind next) {
        if (next == ListingMessage::Kind::Finished)
            gate->wait();
    });
    // Releases the gate when the test leaves scope, so a failed ASSERT does not leave the worker
    // blocked.
    struct Release {
        std::shared_ptr<Gate> gate;
        ~Release() { gate->release(); }
    } release { gate };

    w.controller().navigate(big);
    EXPECT_TRUE(w.state().loading) << "the loading page until the first rows";
    EXPECT_EQ(w.controller().status_line(), "") << "no item count before any item is read";
    EXPECT_TRUE(w.state().listing_streams);
    // Waits until rows are in and no statuses remain pending, while Finished is still held.
    ASSERT_TRUE(sync_until(w, [&] { return !w.state().entries.empty() && w.state().statuses_pending == 0; }));
    EXPECT_FALSE(w.state().loading);
    EXPECT_TRUE(w.state().listing_streams) << "held before its last step";
    auto snapshot = *w.automation_snapshot();
    // Held before Finished, the snapshot reports not ready and still loading.
    EXPECT_FALSE(snapshot["ready"].get<bool>());
    EXPECT_TRUE(snapshot["is_loading"].get<bool>());
    EXPECT_EQ(snapshot["statuses_pending"], 0);
    EXPECT_EQ(snapshot["entry_count"], 41);
    EXPECT_EQ(w.state().hidden_count, 1u) << "the empty-folder page counts hidden items";

    // A selection made now, and a sort by size that waits for the worker: the rows stay put.
    auto const by_name = names_of(w.state().entries);
    w.controller().select_path(big / "f103.txt");
    // A sort during streaming only marks the order as pending; the rows keep their name order.
    w.controller().set_sort_key(model::SortKey::Size);
    EXPECT_TRUE(w.state().order_pending);
    EXPECT_TRUE((*w.automation_snapshot())["order_pending"].get<bool>());
    EXPECT_EQ(names_of(w.state().entries), by_name);

    gate->release();
    ASSERT_TRUE(sync_until(w, [&] { return !w.state().listing_streams; }));
    EXPECT_FALSE(w.state().order_pending);
    // The expected listing is sorted by name, then by size. Equality therefore requires equal
    // sizes to stay in name order.
    auto expected = *model::read_folder(big, {});
    model::filter_hidden(expected);
    model::sort_entries(expected, model::SortKey::Name, model::SortDirection::Ascending);
    model::sort_entries(expected, model::SortKey::Size, model::SortDirection::Ascending);
    EXPECT_EQ(w.state().entries, expected);
    // The selection is kept by path.
    EXPECT_EQ(w.controller().selected_paths(), std::vector<std::filesystem::path> { big / "f103.txt" })
        << "the selection follows its entry to its new place";
    EXPECT_FALSE((*w.automation_snapshot())["is_loading"].get<bool>());
}
