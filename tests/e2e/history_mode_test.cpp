// The history mode on a real workspace mount served by files-workspace, driven through the
// automation channel as a user would: three edits, Version History, the oldest version previewed,
// restored (the file holds it again, as a new version made by a restore), undone and redone.
#include "e2e/input_fixture.hpp"
#include "e2e/workspace_service.hpp"

#include <sys/xattr.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace files_e2e {
namespace {

namespace fs = std::filesystem;

class HistoryMode : public InputE2E {
protected:
    fs::path item(std::string const& name) const { return m_service->mount() / name; }
    void write(std::string const& name, std::string const& content)
    {
        // The service must go idle after each of the three writes, so the history lists at least
        // three versions, as asserted below.
        std::ofstream(item(name)) << content;
        ASSERT_TRUE(m_service->ctl("wait-idle"));
    }
    std::string read(std::string const& name) const
    {
        // No fallback here: a file that cannot be opened reads as an empty string.
        std::ifstream in(item(name), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static json mode(FilesProcess& files) { return files.snapshot()["history_mode"]; }
    // With FILES_E2E_SHOTS set, keeps a picture of the window as it is.
    static void shot(FilesProcess& files, std::string const& name)
    {
        if (char const* folder = std::getenv("FILES_E2E_SHOTS")) {
            fs::create_directories(folder);
            files.result({ { "op", "render" }, { "path", (fs::path(folder) / (name + ".png")).string() } });
        }
    }
    // A workspace item's resource is named by its record id.
    std::string record_resource(std::string const& name) const
    {
        unsigned char id[16] {};
        // Anything but exactly 16 bytes, including the -1 of a missing attribute, yields an empty
        // id.
        if (::getxattr(item(name).c_str(), "user.zarn.record-id", id, sizeof id) != sizeof id)
            return {};
        char text[37];
        // The 16 bytes print as 8-4-4-4-12 lowercase hex groups: 32 digits plus four dashes make
        // 36 characters, and the terminator fills the 37th.
        std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", id[0],
            id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11], id[12], id[13], id[14], id[15]);
        return std::string("files.record:") + text;
    }

    std::optional<WorkspaceService> m_service;
};

TEST_F(HistoryMode, PreviewRestoreUndoAndRedoAVersion)
{
    m_service.emplace(sandbox.root());
    ASSERT_TRUE(m_service->ready());
    write("plan.txt", "version one\n");
    write("plan.txt", "version two\n");
    write("plan.txt", "version three\n");
    auto const root = m_service->mount().string();
    auto& files = start({ .args = { root }, .env = { { "ZARN_WORKSPACE_ROOTS", root } } });
    files.wait_ready();

    click_row(files, "plan.txt");
    // Kind 2 with the array ["history", resource] asks the entry command to open Version History
    // for the file's record.
    auto opened = files.invoke("files.entry-command", 2, json::array({ "history", record_resource("plan.txt") }));
    ASSERT_EQ(opened["handled"], true) << opened.dump();
    ASSERT_FALSE(opened.contains("error")) << opened.dump();
    // One frame runs before polling; wait_for then reads snapshots until the mode reports open.
    files.result({ { "op", "frame" }, { "count", 1 } });
    files.wait_for([](json const& s) { return s["history_mode"]["open"] == true; });
    auto shown = mode(files);
    ASSERT_GE(shown["versions"].size(), 3u) << shown.dump();
    EXPECT_EQ(shown["target_path"], item("plan.txt").string());

    // The oldest version is the last listed.
    auto const oldest = shown["versions"].size() - 1;
    ASSERT_EQ(files.invoke("zarn.history.select", 2, oldest)["handled"], true);
    shown = mode(files);
    EXPECT_EQ(shown["preview_body"], "version one\n");
    shot(files, "workspace-history-mode");
    // Kept to check that the restore adds exactly one version instead of replacing one.
    auto const count = shown["versions"].size();

    auto restored = files.invoke("zarn.history.restore", 1, nullptr);
    ASSERT_EQ(restored["result"]["kind"], "applied") << restored.dump();
    EXPECT_EQ(read("plan.txt"), "version one\n");
    shown = mode(files);
    ASSERT_EQ(shown["versions"].size(), count + 1);
    // The version made by the restore takes index 0, the newest place.
    EXPECT_EQ(shown["versions"][0]["provenance"], "Restore");
    EXPECT_EQ(shown["buttons"]["undo"], true);
    shot(files, "workspace-history-mode-restored");

    auto undone = files.invoke("zarn.history.undo", 1, nullptr);
    ASSERT_EQ(undone["result"]["kind"], "applied") << undone.dump();
    // Undo returns the file to its newest content from before the restore.
    EXPECT_EQ(read("plan.txt"), "version three\n");
    EXPECT_EQ(mode(files)["buttons"]["redo"], true);

    auto redone = files.invoke("zarn.history.redo", 1, nullptr);
    ASSERT_EQ(redone["result"]["kind"], "applied") << redone.dump();
    // Redo carries out the restore again.
    EXPECT_EQ(read("plan.txt"), "version one\n");

    files.key("Escape");
    // Escape closes the mode; the poll waits until the snapshot reports it closed.
    files.wait_for([](json const& s) { return s["history_mode"]["open"] == false; });
}

}
}
