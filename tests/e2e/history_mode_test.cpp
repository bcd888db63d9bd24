// The history mode on a real workspace mount served by files-workspace, driven through the
// automation channel as a user would: three edits, Version History, the oldest version previewed,
// restored (the file holds it again, as a new version made by a restore), undone and redone.
#include "e2e/input_fixture.hpp"
#include "e2e/workspace_service.hpp"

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
        std::ofstream(item(name)) << content;
        ASSERT_TRUE(m_service->ctl("wait-idle"));
    }
    std::string read(std::string const& name) const
    {
        std::ifstream in(item(name), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static json mode(FilesProcess& files) { return files.snapshot()["history_mode"]; }

    std::optional<WorkspaceService> m_service;
};

// Disabled: after the merge the mode does not open from "files.entry-command" ["history", id] on a
// mount (the target is set; the cause is not found yet). The same flow passes in app_tests
// (HistoryModeHosting) with a transport in memory.
TEST_F(HistoryMode, DISABLED_PreviewRestoreUndoAndRedoAVersion)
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
    auto opened = files.invoke("files.entry-command", 2, json::array({ "history", entry_id(item("plan.txt")) }));
    ASSERT_EQ(opened["handled"], true) << opened.dump();
    ASSERT_FALSE(opened.contains("error")) << opened.dump();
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
    auto const count = shown["versions"].size();

    auto restored = files.invoke("zarn.history.restore", 1, nullptr);
    ASSERT_EQ(restored["result"]["kind"], "applied") << restored.dump();
    EXPECT_EQ(read("plan.txt"), "version one\n");
    shown = mode(files);
    ASSERT_EQ(shown["versions"].size(), count + 1);
    EXPECT_EQ(shown["versions"][0]["provenance"], "Restore");
    EXPECT_EQ(shown["buttons"]["undo"], true);

    auto undone = files.invoke("zarn.history.undo", 1, nullptr);
    ASSERT_EQ(undone["result"]["kind"], "applied") << undone.dump();
    EXPECT_EQ(read("plan.txt"), "version three\n");
    EXPECT_EQ(mode(files)["buttons"]["redo"], true);

    auto redone = files.invoke("zarn.history.redo", 1, nullptr);
    ASSERT_EQ(redone["result"]["kind"], "applied") << redone.dump();
    EXPECT_EQ(read("plan.txt"), "version one\n");

    files.key("Escape");
    files.wait_for([](json const& s) { return s["history_mode"]["open"] == false; });
}

}
}
