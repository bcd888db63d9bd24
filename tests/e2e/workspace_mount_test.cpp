// Files on a real workspace mount served by files-workspace: the availability badges of its rows,
// the changed badge after a pin within one rescan, and the storage actions of the menu acted on
// by the service itself (keep offline, free local space with and without a reachable replica,
// retry after a failed download). FILES_E2E_SHOTS names a folder for pictures of the badges and sheets.
#include "e2e/input_fixture.hpp"
#include "e2e/workspace_service.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace files_e2e {
namespace {

namespace fs = std::filesystem;

bool has(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

// Files' own process is quit by the fixture's teardown before the service member goes away.
class WorkspaceMount : public InputE2E {
protected:
    WorkspaceService& serve()
    {
        m_service.emplace(sandbox.root());
        EXPECT_TRUE(m_service->ready());
        return *m_service;
    }
    fs::path item(std::string const& name) const { return m_service->mount() / name; }
    // Writes a file through the mount and waits until its version is in the replica.
    void write(std::string const& name, std::string const& content)
    {
        std::ofstream(item(name)) << content;
        ASSERT_TRUE(m_service->ctl("wait-idle"));
    }
    int request(std::string const& name, char const* attribute, std::string const& value) const
    {
        return ::setxattr(item(name).c_str(), attribute, value.data(), value.size(), 0) == 0 ? 0 : errno;
    }
    // The bytes read through the mount, or the error of the read.
    std::string read(std::string const& name) const
    {
        std::ifstream in(item(name), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return in.bad() || !in.is_open() ? "(unreadable)" : out.str();
    }
    // Pictures are taken at twice the scale, so the small badges can be read.
    FilesProcess& start_files()
    {
        auto const root = m_service->mount().string();
        std::vector<std::string> args { root };
        if (std::getenv("FILES_E2E_SHOTS"))
            args.insert(args.begin(), { "--scale", "2" });
        auto& files = start({ .args = args, .env = { { "ZARN_WORKSPACE_ROOTS", root } } });
        files.wait_ready();
        return files;
    }
    static std::string label(FilesProcess& files, std::string const& name)
    {
        auto tree = files.a11y();
        auto const* row = find_node(tree, "file_row:" + name);
        return row ? row->value("label", "") : "(no row)";
    }
    static void wait_label(FilesProcess& files, std::string const& name, std::string const& part)
    {
        files.wait_for([&](json const&) { return has(label(files, name), part); });
    }
    static void menu_on(FilesProcess& files, std::string const& name, std::string const& entry, std::string const& picture = {})
    {
        auto [x, y] = row_centre(files, name);
        pointer(files, "pointer_move", x, y);
        press(files, x, y, "secondary");
        if (!picture.empty())
            shot(files, picture);
        choose(files, entry);
    }
    static json const* dialog(json const& tree)
    {
        return find_node(tree, [](json const& n) { return n.value("role", "") == "dialog"; });
    }
    static void shot(FilesProcess& files, std::string const& name)
    {
        if (char const* folder = std::getenv("FILES_E2E_SHOTS")) {
            fs::create_directories(folder);
            files.result({ { "op", "render" }, { "path", (fs::path(folder) / (name + ".png")).string() } });
        }
    }

    std::optional<WorkspaceService> m_service;
};

TEST_F(WorkspaceMount, RowsShowTheServiceStateAndFollowAPin)
{
    serve();
    write("local.txt", "here");
    write("cloud.txt", "elsewhere");
    fs::create_directories(item("Kept"));
    write("Kept/inside.txt", "kept");
    ASSERT_EQ(request("cloud.txt", "user.zarn.availability-control", "evict"), 0);
    ASSERT_EQ(request("Kept", "user.zarn.pin", "pinned"), 0);

    auto& files = start_files();
    EXPECT_TRUE(has(label(files, "local.txt"), "Available offline")) << label(files, "local.txt");
    EXPECT_TRUE(has(label(files, "local.txt"), "Durably replicated"));
    EXPECT_FALSE(has(label(files, "local.txt"), "Kept offline"));
    EXPECT_TRUE(has(label(files, "cloud.txt"), "Online only")) << label(files, "cloud.txt");
    EXPECT_TRUE(has(label(files, "Kept"), "Kept offline")) << label(files, "Kept");

    // A pin written to the item reaches the row at the next rescan.
    ASSERT_EQ(request("local.txt", "user.zarn.pin", "pinned"), 0);
    wait_label(files, "local.txt", "Kept offline");
    EXPECT_TRUE(has(label(files, "local.txt"), "Available offline"));
}

// Every state the service produces in one folder, transfers held half-way by the service so the
// rows show their progress; released, they end where the service leaves them.
TEST_F(WorkspaceMount, EveryStateOfTheServiceHasItsBadge)
{
    serve();
    std::string const big(10'000'000, 'x');
    fs::create_directories(item("Kept folder"));
    write("Kept folder/inside.txt", "kept by the folder");
    write("Available offline.txt", "resident");
    write("Kept offline.txt", "pinned");
    write("Online only.bin", std::string(300'000, 'o'));
    write("Failed download.bin", std::string(300'000, 'f'));
    write("Downloading.bin", big);
    ASSERT_EQ(request("Kept folder", "user.zarn.pin", "pinned"), 0);
    ASSERT_EQ(request("Kept offline.txt", "user.zarn.pin", "pinned"), 0);
    for (auto name : { "Online only.bin", "Failed download.bin", "Downloading.bin" })
        ASSERT_EQ(request(name, "user.zarn.availability-control", "evict"), 0) << name;
    ASSERT_TRUE(m_service->ctl("fail-next-fetch"));
    EXPECT_EQ(read("Failed download.bin"), "(unreadable)");

    ASSERT_TRUE(m_service->ctl("hold-transfers"));
    struct Release {
        WorkspaceService& service;
        ~Release() { (void)service.ctl("release-transfers"); }
    };
    std::jthread reader([this] { (void)read("Downloading.bin"); });
    Release release { *m_service }; // before the reader is joined
    std::ofstream(item("Uploading.bin")) << std::string(big.size(), 'u');
    auto phase = [&](char const* name) {
        char value[2048];
        ssize_t n = ::getxattr(item(name).c_str(), "user.zarn.availability", value, sizeof value);
        return n > 0 ? json::parse(std::string(value, std::size_t(n)))["transfer"]["phase"].get<std::string>() : "";
    };
    for (int i = 0; i < 500 && (phase("Downloading.bin") != "downloading" || phase("Uploading.bin") != "uploading"); ++i)
        std::this_thread::sleep_for(10ms);
    // Written while the replica cannot be reached: queued behind the held upload.
    ASSERT_TRUE(m_service->ctl("replica-unreachable"));
    std::ofstream(item("Waiting to upload.txt")) << "queued";

    auto& files = start_files();
    struct Expected {
        char const* name;
        char const* state;
    };
    for (auto [name, state] : std::initializer_list<Expected> {
             { "Kept folder", "Folder. Available offline. Kept offline" },
             { "Available offline.txt", "Available offline. Durably replicated" },
             { "Kept offline.txt", "Available offline. Kept offline" },
             { "Online only.bin", "Online only" },
             { "Failed download.bin", "Transfer failed" },
             { "Downloading.bin", "Downloading. 5" },
             { "Uploading.bin", "Uploading. 5" },
             { "Waiting to upload.txt", "Transfer queued" },
         })
        EXPECT_TRUE(has(label(files, name), state)) << name << ": " << label(files, name);
    shot(files, "workspace-badges");
    if (std::getenv("FILES_E2E_SHOTS")) {
        folder_command(files, "grid");
        shot(files, "workspace-badges-grid");
        folder_command(files, "list");
    }

    ASSERT_TRUE(m_service->ctl("replica-reachable"));
    ASSERT_TRUE(m_service->ctl("release-transfers"));
    wait_label(files, "Downloading.bin", "Available offline. Durably replicated");
    wait_label(files, "Uploading.bin", "Available offline. Durably replicated");
    wait_label(files, "Waiting to upload.txt", "Available offline. Durably replicated");

    // Inside a pinned folder, the items say who keeps them.
    double_click_row(files, "Kept folder");
    wait_label(files, "inside.txt", "Kept offline by a parent folder");
}

TEST_F(WorkspaceMount, KeepOfflineAndFreeLocalSpaceAreCarriedOutByTheService)
{
    serve();
    write("report.pdf", "%PDF-1.4 report");
    write("notes.txt", "some notes");
    ASSERT_EQ(request("report.pdf", "user.zarn.availability-control", "evict"), 0);
    auto& files = start_files();
    EXPECT_TRUE(has(label(files, "report.pdf"), "Online only")) << label(files, "report.pdf");

    // The pin makes the service download the item; the status says so once the row shows it.
    click_row(files, "report.pdf");
    menu_on(files, "report.pdf", "Keep Offline", "workspace-storage-menu");
    files.wait_for([&](json const&) { return status_text(files) == "report.pdf is now available offline"; });
    EXPECT_TRUE(has(label(files, "report.pdf"), "Available offline. Kept offline")) << label(files, "report.pdf");

    // With the replica holding the content, freeing space evicts at once: the item stays listed
    // with its size and opening it brings the same bytes back.
    click_row(files, "notes.txt");
    menu_on(files, "notes.txt", "Free Local Space");
    EXPECT_EQ(dialog(files.a11y()), nullptr);
    files.wait_for([&](json const&) { return status_text(files) == "notes.txt no longer takes space on this device"; });
    wait_label(files, "notes.txt", "Online only");
    EXPECT_TRUE(has(label(files, "notes.txt"), "10\u00A0B")) << label(files, "notes.txt");
    EXPECT_EQ(fs::file_size(item("notes.txt")), 10u);
    EXPECT_EQ(read("notes.txt"), "some notes");
    wait_label(files, "notes.txt", "Available offline");
}

TEST_F(WorkspaceMount, WithoutAReachableReplicaFreeingSpaceAsksFirst)
{
    serve();
    write("a.txt", "first");
    write("b.txt", "second");
    write("kept.txt", "pinned");
    ASSERT_EQ(request("kept.txt", "user.zarn.pin", "pinned"), 0);
    ASSERT_TRUE(m_service->ctl("replica-unreachable"));
    auto& files = start_files();

    files.key("a", { "ctrl" });
    files.key("ContextMenu");
    choose(files, "Free Local Space");
    auto tree = files.a11y();
    auto const* sheet = dialog(tree);
    ASSERT_NE(sheet, nullptr) << tree.dump();
    EXPECT_EQ(sheet->value("label", ""), "Remove an unverified local copy?");
    EXPECT_TRUE(has(sheet->value("description", ""), "2 items")) << sheet->dump();
    EXPECT_TRUE(has(label(files, "a.txt"), "Available offline"));
    shot(files, "workspace-destructive-eviction-sheet");

    files.key("Enter");
    files.wait_for([&](json const&) { return status_text(files) == "The local copies of 2 items were removed"; });
    wait_label(files, "a.txt", "Online only");
    wait_label(files, "b.txt", "Online only");
    EXPECT_TRUE(has(label(files, "kept.txt"), "Available offline. Kept offline")) << label(files, "kept.txt");

    // Dismissing the sheet drops the request: nothing is evicted.
    write("c.txt", "third");
    ASSERT_TRUE(m_service->ctl("replica-reachable"));
    ASSERT_TRUE(m_service->ctl("wait-idle"));
    ASSERT_TRUE(m_service->ctl("replica-unreachable"));
    files.invoke("files.refresh", 1, nullptr);
    wait_label(files, "c.txt", "Available offline");
    click_row(files, "c.txt");
    menu_on(files, "c.txt", "Free Local Space");
    ASSERT_NE(dialog(files.a11y()), nullptr);
    files.key("Escape");
    EXPECT_EQ(dialog(files.a11y()), nullptr);
    files.invoke("files.refresh", 1, nullptr);
    EXPECT_TRUE(has(label(files, "c.txt"), "Available offline")) << label(files, "c.txt");

    // The copies were uploaded before: back on the replica, they come back byte for byte.
    ASSERT_TRUE(m_service->ctl("replica-reachable"));
    EXPECT_EQ(read("a.txt"), "first");
    EXPECT_EQ(read("b.txt"), "second");
}

TEST_F(WorkspaceMount, AFailedDownloadShowsItsErrorAndRetryBringsTheContent)
{
    serve();
    write("photo.raw", "raw bytes");
    ASSERT_EQ(request("photo.raw", "user.zarn.availability-control", "evict"), 0);
    ASSERT_TRUE(m_service->ctl("fail-next-fetch"));
    EXPECT_EQ(read("photo.raw"), "(unreadable)");
    auto& files = start_files();
    EXPECT_TRUE(has(label(files, "photo.raw"), "Transfer failed")) << label(files, "photo.raw");

    click_row(files, "photo.raw");
    menu_on(files, "photo.raw", "Availability…");
    auto tree = files.a11y();
    auto const* sheet = dialog(tree);
    ASSERT_NE(sheet, nullptr) << tree.dump();
    EXPECT_EQ(sheet->value("label", ""), "Availability — photo.raw");
    EXPECT_EQ(sheet->value("value", ""),
        "Not stored on this device. Automatic storage. Replicas: 1 reachable, 1 durable. "
        "the download failed (injected by the control command)");
    shot(files, "workspace-availability-sheet");
    files.key("Escape");

    menu_on(files, "photo.raw", "Retry Download");
    files.wait_for([&](json const&) { return status_text(files) == "photo.raw has finished downloading"; });
    wait_label(files, "photo.raw", "Available offline");
    EXPECT_FALSE(has(label(files, "photo.raw"), "Transfer failed"));
    EXPECT_EQ(read("photo.raw"), "raw bytes");
}

}
}
