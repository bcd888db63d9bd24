// Large folders: time from exec to the first ordered rows on screen (under a private X server),
// the complete listing in process, memory per entry and idle CPU, each set against a plain
// readdir + fstatat loop over the same folder in the same run.
// FILES_BENCH_SMALL=1: 20,000 items, no idle measurement (the CI smoke run). FILES_BENCH_DIR: where
// the folders are made; an existing "listing-<count>" folder there is used as it is.
// FILES_BENCH_RUNS: measured runs of each (default 5, 2 when small).
#include "model/folder_listing.hpp"
#include "model/sort_order.hpp"
#include "model/streamed_listing.hpp"
#include "tests/window/xvfb_server.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The process's environment, read by environment() to build the child's.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace file_explorer;

// Wall time on the monotonic clock, in seconds, as a double so sub-millisecond spans keep their
// precision.
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CPU seconds of this process, every thread, user and system.
double own_cpu()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // timeval splits seconds and microseconds: {2, 500000} gives 2.5.
    auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Takes a copy, so sorting leaves the caller's samples alone; with an even count it averages the
// two middle values, e.g. {0.4, 0.1, 0.3, 0.2} gives 0.25.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    auto n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Every 50th item a folder, every 7th file a few bytes; names of mixed case and numbers.
void make_folder(fs::path const& folder, std::size_t count)
{
    // The marker is written only after the last item, so a folder whose making was cut short is
    // filled again on the next run instead of being used half made; existing files are reopened
    // without truncation and mkdirat on an existing folder just fails.
    if (fs::exists(folder / ".complete"))
        return;
    fs::create_directories(folder);
    // Items are made relative to this descriptor with mkdirat and openat, so each name needs no
    // full path lookup.
    int const dir = ::open(folder.c_str(), O_DIRECTORY | O_RDONLY);
    char name[64];
    for (std::size_t i = 0; i < count; ++i) {
        // Indexes 0, 50, 100 … become folders, 2% of the count.
        if (i % 50 == 0) {
            std::snprintf(name, sizeof name, "Folder %zu", i);
            ::mkdirat(dir, name, 0755);
            continue;
        }
        // Among the rest, multiples of 3 get "Report <i>.txt" and the others "item-<i>.dat"; e.g.
        // 21 gives "Report 21.txt" and, as a multiple of 7, gets 21 % 40 = 21 bytes.
        std::snprintf(name, sizeof name, i % 3 ? "item-%zu.dat" : "Report %zu.txt", i);
        int const fd = ::openat(dir, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (i % 7 == 0)
                (void)!::write(fd, name, i % 40);
            ::close(fd);
        }
    }
    ::close(dir);
    std::ofstream(folder / ".complete");
}

// Only directory reads and one fstatat per name, "." and ".." included, with no entries built.
double baseline_loop(fs::path const& folder)
{
    auto const start = Clock::now();
    DIR* dir = ::opendir(folder.c_str());
    int const fd = ::dirfd(dir);
    std::size_t n = 0;
    struct stat st;
    while (dirent* item = ::readdir(dir))
        n += ::fstatat(fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::closedir(dir);
    double const s = seconds_since(start);
    // n counts successful stats; zero means nothing was listed, so a time for it would mean
    // nothing and the run stops.
    if (n == 0)
        std::abort();
    return s;
}

// The listing as the window gets it: names, first rows, all rows, every status, the final order.
double streamed_listing(fs::path const& folder)
{
    auto const start = Clock::now();
    auto reader = model::FolderReader::open(folder);
    model::ListingOptions options;
    // The reader from open is dereferenced and moved in; the listing owns it from here.
    model::StreamedListing listing(folder, std::move(*reader), {}, std::move(options));
    listing.read_names();
    (void)listing.first_rows(256);
    auto rows = listing.all_rows();
    std::vector<model::RowUpdate> updates;
    bool more = true;
    // read_statuses fills updates with one batch and returns whether more remain; clearing before
    // each call keeps a batch from being applied twice.
    while (more) {
        updates.clear();
        more = listing.read_statuses(updates, { 0, 64 }, 4096);
        model::apply_updates(rows, updates);
    }
    // One default sort request; an empty order leaves the rows as they are.
    auto order = listing.final_order(std::vector<model::SortRequest> { {} });
    if (!order.empty())
        model::apply_order(rows, order);
    return seconds_since(start);
}

// The parent's variables minus display, home and the listed prefixes, then a display on the
// private server and home and XDG folders under root, so the program under test uses none of the
// user's folders.
std::vector<std::string> environment(std::string const& display, fs::path const& root)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        bool skip = false;
        for (char const* name : { "DISPLAY=", "WAYLAND_DISPLAY=", "HOME=", "XDG_", "ZARN_", "VANE_APP_ID=" })
            skip = skip || entry.starts_with(name);
        if (!skip)
            env.emplace_back(entry);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("HOME=" + (root / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
    env.push_back("XDG_STATE_HOME=" + (root / "state").string());
    env.push_back("XDG_DATA_HOME=" + (root / "data").string());
    env.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
    // Set empty so the child gets no workspace roots, since the filter above drops the parent's
    // value.
    env.push_back("ZARN_WORKSPACE_ROOTS=");
    // A leak suppression file is added only when the caller set no LSAN_OPTIONS, so the caller's
    // own options win.
    if (!std::getenv("LSAN_OPTIONS"))
        env.push_back(std::string("LSAN_OPTIONS=suppressions=") + FILES_LSAN_SUPPRESSIONS + ":print_suppressions=0");
    return env;
}

// The char* arrays point into the caller's strings, which must outlive the posix_spawn call; both
// arrays end in the null pointer exec requires.
pid_t spawn(std::vector<std::string> const& argv, std::vector<std::string> const& env)
{
    std::vector<char*> args, envp;
    for (auto const& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto const& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn, unlike posix_spawnp, does no PATH search, so argv[0] must be the program's
    // path.
    int const spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Seconds from exec to the exit of a run that quits once its first rows are drawn.
double first_rows(fs::path const& folder, std::vector<std::string> const& env)
{
    auto const start = Clock::now();
    // The clock starts before the spawn, so process creation and exec count toward the time.
    pid_t const pid = spawn({ FILES_BINARY, "--quit-after-first-frame", folder.string() }, env);
    int status = 0;
    // A spawn or wait failure, death by signal or a non-zero exit all give -1, which main treats
    // as a failed run.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return seconds_since(start);
}

double cpu_seconds(pid_t pid)
{
    // In /proc/<pid>/stat, fields 14 and 15 are user and system time in clock ticks.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Field 2, the command name, is in parentheses and may contain spaces or ')', so parsing
    // starts two characters past the last ')', at field 3.
    auto fields = text.substr(text.rfind(')') + 2);
    std::istringstream parts(fields);
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // i starts at 3 so it equals the field number; missing fields leave 0.
    for (int i = 3; i <= 15 && parts >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    // Ticks to seconds: at 100 ticks per second, 250 ticks give 2.5.
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// Returns the number after "key:" in /proc/<pid>/status, or -1 when the key is absent; atol skips
// the spaces and stops at " kB".
long status_kib(pid_t pid, std::string const& key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(key + ":"))
            return std::atol(line.c_str() + key.size() + 1);
    return -1;
}

// Both fields stay 0 when the window could not be spawned.
struct Settled {
    // CPU seconds used during the idle span only.
    double cpu = 0;
    // VmHWM, the peak resident set size in KiB.
    long peak_kib = 0;
};

// Starts the window on `folder`, waits until its listing is complete (its CPU time stops growing),
// then measures its CPU time over `idle` seconds.
Settled settled_window(fs::path const& folder, std::vector<std::string> const& env, double idle)
{
    pid_t const pid = spawn({ FILES_BINARY, folder.string() }, env);
    Settled out;
    if (pid < 0)
        return out;
    double last = -1;
    // Polls every 500 ms; a sample is quiet when CPU grew by under 10 ms, and four quiet samples
    // in a row (2 s) end the wait. last starts at -1 so the first sample is never quiet; at most
    // 600 polls, about 5 minutes.
    for (int quiet = 0, i = 0; quiet < 4 && i < 600; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        double const now = cpu_seconds(pid);
        quiet = now - last < 0.01 ? quiet + 1 : 0;
        last = now;
    }
    // Read before the idle span, so the peak covers startup and the whole listing.
    out.peak_kib = status_kib(pid, "VmHWM");
    double const before = cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(idle));
    out.cpu = cpu_seconds(pid) - before;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

}

int main()
{
    // Any value, even "0" or empty, counts as set, unlike model_bench::small_run.
    bool const small = std::getenv("FILES_BENCH_SMALL") != nullptr;
    std::string const build = FILES_BUILD_TYPE;
    if ((build != "Release" && build != "RelWithDebInfo") || FILES_SANITIZED)
        std::printf("note: this is a %s build%s; figures from it say little (build Release for real ones)\n",
            build.empty() ? "default" : build.c_str(), FILES_SANITIZED ? " with ASan/UBSan" : "");
    char const* base = std::getenv("FILES_BENCH_DIR");
    fs::path const where = base ? fs::path(base) : fs::temp_directory_path();
    std::string pattern = (where / "files-listing-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, hence the mutable string; on failure the run exits
    // with 1.
    if (!::mkdtemp(pattern.data()))
        return 1;
    fs::path const root = pattern;
    // The folders environment() points HOME and the XDG variables at.
    for (char const* sub : { "home", "config", "state", "data", "cache" })
        fs::create_directories(root / sub);
    // The large folders outlive the run when FILES_BENCH_DIR names a place: making them takes minutes.
    fs::path const folders = base ? where : root;
    std::size_t const large = small ? 20000 : 1000000;
    std::size_t const medium = small ? 5000 : 100000;
    // The count in the name keeps small and full runs apart when folders are reused under
    // FILES_BENCH_DIR.
    fs::path const large_folder = folders / ("listing-" + std::to_string(large));
    fs::path const medium_folder = folders / ("listing-" + std::to_string(medium));
    // Always under root, so made fresh and removed at the end.
    fs::path const tiny_folder = root / "home" / "tiny";
    make_folder(large_folder, large);
    make_folder(medium_folder, medium);
    make_folder(tiny_folder, 30);
    char const* runs_text = std::getenv("FILES_BENCH_RUNS");
    // atoi gives 0 for "0" or text that is no number, which max lifts to 1.
    int const runs = runs_text ? std::max(1, std::atoi(runs_text)) : small ? 2 : 5;
    int status = 0;
    try {
        // In process, alternating, after one unmeasured pass of each to fill the caches.
        baseline_loop(large_folder);
        streamed_listing(large_folder);
        std::vector<double> loop, ours, loop_cpu, ours_cpu;
        for (int i = 0; i < runs; ++i) {
            // own_cpu is read before, between and after, so each run's CPU time is charged to the
            // run that used it.
            double const before = own_cpu();
            loop.push_back(baseline_loop(large_folder));
            double const between = own_cpu();
            ours.push_back(streamed_listing(large_folder));
            loop_cpu.push_back(between - before);
            ours_cpu.push_back(own_cpu() - between);
        }
        double const loop_s = median(loop);
        std::printf("complete listing of %zu items: %.3f s, readdir + fstatat loop %.3f s, ratio %.2f (goal <= 0.8)\n",
            large, median(ours), loop_s, median(ours) / loop_s);
        // On two cores the listing is bound by its CPU time: this says whether a ratio moved with
        // our work or with the machine.
        std::printf("  CPU time: listing %.3f s, loop %.3f s\n", median(ours_cpu), median(loop_cpu));

        // The private X server lasts for the rest of the try block; every window below draws on
        // it.
        files_window::XvfbServer server;
        auto const env = environment(server.display(), root);
        // One unmeasured start so binary and folder are cached before the timed runs.
        first_rows(large_folder, env);
        std::vector<double> large_rows, medium_rows;
        // Large and medium alternate in each run; the first failure sets status 1 and ends the
        // loop.
        for (int i = 0; i < runs && status == 0; ++i) {
            double const a = first_rows(large_folder, env);
            double const b = first_rows(medium_folder, env);
            if (a < 0 || b < 0) {
                std::fprintf(stderr, "Error: files failed to start and exit cleanly\n");
                status = 1;
                break;
            }
            large_rows.push_back(a);
            medium_rows.push_back(b);
        }
        if (status == 0) {
            std::printf("first ordered rows from exec, %zu items: %.3f s (goal < 0.5 s), ratio to the loop %.2f\n", large,
                median(large_rows), median(large_rows) / loop_s);
            std::printf("first ordered rows from exec, %zu items: %.3f s (goal < 0.15 s)\n", medium, median(medium_rows));
            double const idle = small ? 2 : 60;
            // The 30-item window gives the base memory the per-entry figure subtracts; its CPU
            // figure is never printed, so 0.5 s of idle suffices.
            auto const tiny = settled_window(tiny_folder, env, 0.5);
            auto const full = settled_window(large_folder, env, idle);
            // Peak difference in bytes over the item count: 500,000 KiB against 100,000 KiB with
            // 1,000,000 items gives 409.6 bytes.
            std::printf("memory: peak %ld KiB with %zu items, %ld KiB with 30: %.0f bytes per entry (goal < 400)\n",
                full.peak_kib, large, tiny.peak_kib, double(full.peak_kib - tiny.peak_kib) * 1024.0 / double(large));
            // 0.3 s of CPU over 60 s prints 0.50 % of a core.
            std::printf("idle CPU over %.0f s with %zu items shown: %.2f %% of a core (goal < 1 %%)\n", idle, large,
                100.0 * full.cpu / idle);
        }
    } catch (std::exception const& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        status = 1;
    }
    // The error_code overload keeps a failed cleanup from throwing; only root goes, so folders
    // under FILES_BENCH_DIR stay.
    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
