// Folders that cannot be shown: missing, unreadable; and names that are not valid text.
#include "e2e/e2e_fixture.hpp"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace files_e2e {
namespace {

// Predicate for wait_for: it is true once the snapshot reports has_error.
bool failed(json const& s) { return s["has_error"] == true; }

// One way to retry a failed load, named for the test label.
struct RetryCase {
    char const* name;
    std::function<void(FilesProcess&)> retry;
};

void PrintTo(RetryCase const& c, std::ostream* os) { *os << c.name; }

class TryAgain : public E2E, public ::testing::WithParamInterface<RetryCase> { };

TEST_P(TryAgain, RecoversOnceTheMissingFolderExists)
{
    auto missing = sandbox.home() / "later";
    auto& files = start({ .args = { missing.string() } });
    // The missing folder fails the load. It is not ready, not loading, shows no entries and keeps
    // the requested path as its directory.
    auto s = files.wait_for(failed);
    EXPECT_EQ(s["ready"], false);
    EXPECT_EQ(s["is_loading"], false);
    EXPECT_EQ(s["entry_count"], 0);
    EXPECT_EQ(s["directory"], missing.string());
    auto tree = files.a11y();
    EXPECT_NE(find_node(tree, "files.retry"), nullptr) << tree.dump();
    EXPECT_NE(find_node(tree, [](json const& n) { return n.value("label", "") == "Could not load folder"; }), nullptr)
        << tree.dump();

    // The folder is created with one file only after the failure, so the retry alone brings the
    // listing back and removes the retry control.
    sandbox.file("later/found.txt");
    GetParam().retry(files);
    s = files.wait_ready();
    EXPECT_EQ(s["has_error"], false);
    EXPECT_EQ(s["entry_count"], 1);
    EXPECT_EQ(s["directory"], missing.string());
    EXPECT_EQ(find_node(files.a11y(), "files.retry"), nullptr);
}

// The retry is triggered either by invoking the files.retry control through automation or by
// pressing Enter.
INSTANTIATE_TEST_SUITE_P(E2E, TryAgain,
    ::testing::Values(
        RetryCase { "button", [](FilesProcess& f) {
                       EXPECT_EQ(f.invoke("zarn.ui.control.invoke", 2, "files.retry")["handled"], true);
                   } },
        RetryCase { "enter", [](FilesProcess& f) { f.key("Enter"); } }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(E2E, UnreadableFolderShowsPermissionDenied)
{
    auto locked = sandbox.folder("locked");
    sandbox.file("locked/secret.txt", "s");
    // The sandbox is handed to the unprivileged user before the folder's mode is set to 0, which
    // removes every permission.
    sandbox.give_to_unprivileged_user();
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);

    auto& files = start({ .args = { locked.string() }, .unprivileged = true });
    // Under root the test checks /proc/<pid>/status. On the Uid line it requires that no
    // tab-separated id is 0 and that unprivileged_id appears.
    if (::geteuid() == 0) {
        // Root reads any folder: the test means nothing unless the program really runs as another user.
        std::ifstream status("/proc/" + std::to_string(files.pid()) + "/status");
        std::string line;
        bool dropped = false;
        while (std::getline(status, line)) {
            if (line.starts_with("Uid:"))
                dropped = line.find("\t0\t") == std::string::npos && line.find(std::to_string(unprivileged_id)) != std::string::npos;
        }
        ASSERT_TRUE(dropped) << "the program still runs as root; this test cannot show a permission failure";
    }
    auto s = files.wait_for(failed);
    EXPECT_EQ(s["ready"], false);
    EXPECT_EQ(s["entry_count"], 0);
    EXPECT_EQ(s["directory"], locked.string());
    auto tree = files.a11y();
    // The error page is found as any node whose description contains Permission denied.
    auto const* page = find_node(tree, [](json const& n) {
        return n.value("description", "").find("Permission denied") != std::string::npos;
    });
    EXPECT_NE(page, nullptr) << tree.dump();
}

TEST_F(E2E, NamesThatAreNotTextAreShownReplacedAndCanBeOpened)
{
    // The bytes 0xff and 0xfe are not valid UTF-8 in file names.
    sandbox.folder("odd/bad\xff");
    sandbox.file("odd/bad\xff/inner.txt");
    sandbox.file("odd/note\xfe.txt");
    // The UTF-8 encoding of U+FFFD, the replacement character that stands in for each invalid byte
    // in the displayed names.
    std::string const replacement = "\xEF\xBF\xBD";

    auto& files = start_ready({ home("odd") });
    auto s = files.snapshot();
    EXPECT_EQ(s["entry_count"], 2);
    // Both entries are listed with the replaced names, the folder first and marked as a folder.
    EXPECT_EQ(s["order_hash"], order_hash({ { "bad" + replacement, true }, { "note" + replacement + ".txt", false } }));

    double_click_row(files, "bad" + replacement);
    // The wait ends on ready or on error, so a failure to open shows up as has_error rather than
    // as a timeout.
    s = files.wait_for([](json const& s) { return s["ready"] == true || s["has_error"] == true; });
    EXPECT_EQ(s["has_error"], false);
    // Opening by its displayed name reaches the real folder, which lists its one file, and the
    // directory is reported with the replacement character.
    EXPECT_EQ(s["directory"], home("odd/bad" + replacement));
    EXPECT_EQ(s["entry_count"], 1);
    EXPECT_EQ(s["order_hash"], order_hash({ { "inner.txt", false } }));
}

}
}
