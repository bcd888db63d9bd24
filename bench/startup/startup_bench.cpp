// Start-up time: from exec to the end of a process that exits right after its first frame is on
// screen, for Files on a folder of 30 items against a minimal SDL + Cairo + Pango window, in one
// run on a private X server, alternating the two.
#include "tests/window/xvfb_server.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Subject {
    char const* name;
    std::vector<std::string> argv;
    std::vector<double> millis;
};

std::vector<std::string> environment(std::string const& display, fs::path const& root)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        for (char const* name : { "DISPLAY=", "WAYLAND_DISPLAY=", "HOME=", "XDG_", "ZARN_", "VANE_APP_ID=" }) {
            if (entry.starts_with(name))
                goto skip;
        }
        env.emplace_back(entry);
    skip:;
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("HOME=" + (root / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
    env.push_back("XDG_STATE_HOME=" + (root / "state").string());
    env.push_back("XDG_DATA_HOME=" + (root / "data").string());
    env.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
    env.push_back("ZARN_WORKSPACE_ROOTS=");
    if (!std::getenv("LSAN_OPTIONS"))
        env.push_back(std::string("LSAN_OPTIONS=suppressions=") + FILES_LSAN_SUPPRESSIONS + ":print_suppressions=0");
    return env;
}

// Milliseconds from spawn to exit, or a negative number when the program failed.
double time_run(std::vector<std::string> const& argv, std::vector<std::string> const& env)
{
    std::vector<char*> args, envp;
    for (auto const& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto const& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Both programs write their output nowhere, so the terminal costs neither of them time.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    auto start = Clock::now();
    pid_t pid = 0;
    int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    // A run that has not ended after a minute is stuck: kill it and count it as failed, so a hang
    // shows as a message rather than as the test runner's timeout.
    int status = 0;
    auto deadline = start + std::chrono::seconds(60);
    pid_t waited = 0;
    while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        ::usleep(1000);
    if (waited == 0) {
        std::fprintf(stderr, "warning: %s did not exit within 60 s; killed\n", args[0]);
        ::kill(pid, SIGKILL);
        for (int i = 0; i < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
            ::usleep(10000);
        return -1;
    }
    auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    auto n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int run_count(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--runs")
            return std::max(1, std::atoi(argv[i + 1]));
    }
    char const* small = std::getenv("FILES_BENCH_SMALL");
    return small && *small && std::string(small) != "0" ? 3 : 20;
}

}

int main(int argc, char** argv)
{
    int runs = run_count(argc, argv);
    std::string build = FILES_BUILD_TYPE;
    bool release = (build == "Release" || build == "RelWithDebInfo") && !FILES_SANITIZED;
    if (!release)
        std::printf("note: this is a %s build%s; figures from it say little (build Release for real ones)\n",
            build.empty() ? "default" : build.c_str(), FILES_SANITIZED ? " with ASan/UBSan" : "");
    std::fflush(stdout);

    std::string pattern = (fs::temp_directory_path() / "files-startup-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "Error: cannot make a temporary folder\n");
        return 1;
    }
    fs::path root = pattern;
    for (char const* sub : { "home", "config", "state", "data", "cache" })
        fs::create_directories(root / sub);
    fs::path folder = root / "home" / "thirty";
    for (int i = 0; i < 30; ++i) {
        if (i < 6)
            fs::create_directories(folder / ("folder " + std::to_string(i)));
        else
            std::ofstream(folder / ("file " + std::to_string(i) + ".txt")) << std::string(static_cast<size_t>(i) * 100, 'x');
    }

    // A large folder: the first frame must show its rows quickly too.
    bool small = std::getenv("FILES_BENCH_SMALL") != nullptr;
    std::size_t const large_count = small ? 2000 : 100000;
    fs::path large = root / "home" / "large";
    fs::create_directories(large);
    for (std::size_t i = 0; i < large_count; ++i)
        std::ofstream(large / ("item-" + std::to_string(i) + ".dat"));

    int status = 0;
    try {
        files_window::XvfbServer server;
        auto env = environment(server.display(), root);
        Subject subjects[] = {
            { "files", { FILES_BINARY, "--quit-after-first-frame", folder.string() }, {} },
            { "minimal_window", { MINIMAL_WINDOW_BINARY }, {} },
            { "files_large", { FILES_BINARY, "--quit-after-first-frame", large.string() }, {} },
        };
        // One unmeasured run each fills the file and font caches.
        for (auto& s : subjects)
            time_run(s.argv, env);
        for (int i = 0; i < runs && status == 0; ++i) {
            for (auto& s : subjects) {
                double ms = time_run(s.argv, env);
                if (ms < 0) {
                    // One retry: a loaded machine can starve a single start, a real fault repeats.
                    std::fprintf(stderr, "warning: %s failed once; trying again\n", s.name);
                    ms = time_run(s.argv, env);
                }
                if (ms < 0) {
                    std::fprintf(stderr, "Error: %s failed to start and exit cleanly\n", s.name);
                    status = 1;
                    break;
                }
                s.millis.push_back(ms);
            }
        }
        if (status == 0) {
            std::printf("startup, exec to exit after the first frame, %d runs each, display %s\n", runs, server.display().c_str());
            for (auto const& s : subjects)
                std::printf("  %-15s median %8.1f ms  (min %.1f, max %.1f)\n", s.name, median(s.millis),
                    *std::min_element(s.millis.begin(), s.millis.end()), *std::max_element(s.millis.begin(), s.millis.end()));
            double ratio = median(subjects[0].millis) / median(subjects[1].millis);
            std::printf("ratio files/minimal_window: %.2f (goal <= 1.5)\n", ratio);
            std::printf("files on %zu items: median %.1f ms to the first frame with rows (goal < 500 ms)\n",
                large_count, median(subjects[2].millis));
        }
    } catch (std::exception const& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        status = 1;
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
