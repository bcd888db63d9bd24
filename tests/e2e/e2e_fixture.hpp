// The fixture of the end-to-end tests: a sandbox, the programs started in it, and a check at
// teardown that each one quits cleanly (exit status 0, no sanitizer report).
#pragma once

#include "e2e/files_process.hpp"

#include <gtest/gtest.h>

#include <list>

namespace files_e2e {

class E2E : public ::testing::Test {
protected:
    Sandbox sandbox;

    // Starts the program; teardown quits it and checks how it ended.
    FilesProcess& start(Launch launch = {})
    {
        return m_running.emplace_back(sandbox, std::move(launch));
    }
    // Starts the program with these arguments and waits until its folder is shown.
    FilesProcess& start_ready(std::vector<std::string> args = {})
    {
        auto& files = start({ .args = std::move(args) });
        files.wait_for([](json const& s) { return s["ready"] == true || s["has_error"] == true; });
        return files;
    }
    // Runs the program until it ends by itself; a sanitizer report fails the test.
    Exit run_to_exit(Launch launch)
    {
        launch.automation = false;
        FilesProcess files(sandbox, std::move(launch));
        auto exit = files.wait_exit();
        EXPECT_EQ(exit.err.find("Sanitizer"), std::string::npos) << exit.err;
        return exit;
    }
    // Quits one program now (for tests that start the next one in the same sandbox).
    void quit(FilesProcess& files)
    {
        auto exit = files.finish();
        EXPECT_EQ(exit_problems(exit), "");
    }

    void TearDown() override
    {
        for (auto& files : m_running) {
            if (!files.finished())
                quit(files);
        }
    }

    std::string home(std::string_view relative = {}) const
    {
        return relative.empty() ? sandbox.home().string() : (sandbox.home() / relative).string();
    }

    static std::string directory(FilesProcess& files) { return files.snapshot()["directory"]; }

    // Double-clicks the row of a shown entry, found in the accessibility tree.
    static void double_click_row(FilesProcess& files, std::string const& name)
    {
        auto tree = files.a11y();
        auto const* row = find_node(tree, "file_row:" + name);
        ASSERT_NE(row, nullptr) << "no row for " << name << " in " << tree.dump();
        auto [x, y] = centre(*row);
        files.click(x, y, 2);
    }

    // Waits until no file operation runs: a paste goes on in the background after its key.
    static json wait_idle(FilesProcess& files)
    {
        return files.wait_for([](json const& s) { return s["file_operation_running"] == false; });
    }

    static json folder_command(FilesProcess& files, std::string const& command, int kind = 2)
    {
        return files.invoke("files.folder-command", kind, command);
    }

    // Whether a toolbar button (back, forward, up) is enabled.
    static bool toolbar_enabled(FilesProcess& files, std::string const& button)
    {
        auto tree = files.a11y();
        auto const* node = find_node(tree, "files." + button);
        EXPECT_NE(node, nullptr) << tree.dump();
        return node && !node->value("disabled", false);
    }

    // The status line's text, or empty when none shows.
    static std::string status_text(FilesProcess& files)
    {
        auto tree = files.a11y();
        auto const* node = find_node(tree, "files.status");
        return node ? node->value("label", "") : "";
    }

private:
    std::list<FilesProcess> m_running;
};

}
