// The program in a real X window: real key and pointer input through the X server, a screenshot of the
// screen, and the processor time it takes while nothing happens.
#include "e2e/files_process.hpp"
#include "window/xvfb_server.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace files_window {
namespace {

using files_e2e::json;
using namespace std::chrono_literals;

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a shell command line on the test's display; output holds stdout and stderr.
CommandResult run(std::string const& display, std::string const& command)
{
    std::string line = "DISPLAY=" + display + " " + command + " 2>&1";
    CommandResult result;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe)
        return result;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        result.output.append(buf, n);
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// User plus system processor time of a process, in seconds.
double cpu_seconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The command name may hold blanks; the fields after it are fixed.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

TEST(Window, RealInputMovesThroughFoldersAndIdleCostsNothing)
{
    for (char const* tool : { "Xvfb", "xdotool", "import", "identify" })
        ASSERT_TRUE(on_path(tool)) << tool << " is missing; scripts/install-deps installs xvfb, xdotool and imagemagick";
    XvfbServer server;
    files_e2e::Sandbox sandbox;
    auto inner = sandbox.folder("inner");
    sandbox.folder("docs");
    sandbox.file("notes.txt", "some notes");
    sandbox.file("inner/a.txt");

    files_e2e::FilesProcess files(sandbox,
        { .args = { inner.string() }, .env = { { "DISPLAY", server.display() } }, .headless = false });
    auto s = files.wait_ready();
    ASSERT_EQ(s["directory"], inner.string());

    // The title names the shown folder, then the program.
    auto found = run(server.display(), "timeout 20 xdotool search --sync --onlyvisible --name '^inner .* Files$'");
    ASSERT_EQ(found.status, 0) << found.output;
    std::string window = found.output.substr(0, found.output.find('\n'));
    ASSERT_FALSE(window.empty());

    // No window manager runs here, so the window is focused directly; the key goes through XTEST.
    auto focused = run(server.display(), "timeout 20 xdotool windowfocus --sync " + window);
    ASSERT_EQ(focused.status, 0) << focused.output;
    auto pressed = run(server.display(), "xdotool key --clearmodifiers BackSpace");
    ASSERT_EQ(pressed.status, 0) << pressed.output;
    s = files.wait_for([&](json const& s) { return s["directory"] == sandbox.home().string() && s["ready"] == true; });
    EXPECT_EQ(s["entry_count"], 3);

    auto shot = sandbox.root() / "screen.png";
    auto imported = run(server.display(), "import -window root " + shot.string());
    ASSERT_EQ(imported.status, 0) << imported.output;
    auto colours = run(server.display(), "identify -format '%w %h %k' " + shot.string());
    ASSERT_EQ(colours.status, 0) << colours.output;
    int width = 0, height = 0, count = 0;
    std::istringstream(colours.output) >> width >> height >> count;
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 800);
    // A blank or single-colour screen has a handful of colours; drawn text and icons have many.
    EXPECT_GT(count, 32) << "the screenshot looks blank: " << colours.output;

    // A real double click on a folder's row opens it.
    auto tree = files.result({ { "op", "a11y" } });
    auto const* row = files_e2e::find_node(tree, "file_row:docs");
    ASSERT_NE(row, nullptr) << tree.dump();
    auto [x, y] = files_e2e::centre(*row);
    auto clicked = run(server.display(),
        "xdotool mousemove --window " + window + " " + std::to_string(int(x)) + " " + std::to_string(int(y))
            + " click --repeat 2 --delay 80 1");
    ASSERT_EQ(clicked.status, 0) << clicked.output;
    files.wait_for([&](json const& s) { return s["directory"] == (sandbox.home() / "docs").string() && s["ready"] == true; });

    // Let the last input's feedback settle (the status pill holds for 3 s, then fades), then
    // measure without sending anything: a request wakes the program.
    std::this_thread::sleep_for(5s);
    double before = cpu_seconds(files.pid());
    std::this_thread::sleep_for(5s);
    double used = cpu_seconds(files.pid()) - before;
    EXPECT_LT(used / 5.0, 0.02) << "idle processor use " << used << " s in 5 s";

    auto exit = files.finish();
    EXPECT_EQ(files_e2e::exit_problems(exit), "");
}

}
}
