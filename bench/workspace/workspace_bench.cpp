// The workspace mount against plain folders: listing a large folder with every projection, and
// reading an evicted file against copying it from the replica with `cp`.
#include "bench/support/bench_support.hpp"
#include "model/folder_listing.hpp"
#include "workspace/control_channel.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// 10000 items and a 100 MiB file (100 << 20 bytes) by default; main lowers both to 200 and 4 MiB
// in small mode before anything is created.
std::size_t g_items = 10000;
std::size_t g_big = std::size_t(100) << 20;
fs::path g_root, g_store, g_mount, g_replica, g_plain, g_copy_target;
// Stays -1 until start_daemon forks; stop_daemon signals this pid and pin walks its threads.
pid_t g_daemon = -1;

// A failed control request aborts the whole run, so callers always get an answer string.
std::string control(std::string const& request)
{
    auto answer = workspace::send_control(g_store, request);
    if (!answer) {
        std::fprintf(stderr, "control %s: %s\n", request.c_str(), answer.error().c_str());
        std::abort();
    }
    return *answer;
}

void start_daemon()
{
    g_daemon = ::fork();
    if (g_daemon == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The daemon's stderr goes to daemon.log under the scratch root, which main removes at the
        // end.
        int log = ::open((g_root / "daemon.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(log, 2);
        ::execl(FILES_WORKSPACE_BINARY, "files-workspace", "serve", "--store", g_store.c_str(), "--mount",
            g_mount.c_str(), "--replica", g_replica.c_str(), "--no-fsync", nullptr);
        ::_exit(127);
    }
    // Polls every 10 ms, up to 2000 times (about 20 s), until the mount point reports the expected
    // filesystem type and the control socket exists; only both together mean requests can be sent.
    for (int i = 0; i < 2000; ++i) {
        struct statfs st {};
        if (::statfs(g_mount.c_str(), &st) == 0 && st.f_type == 0x65735546 && fs::exists(g_store / "control.sock"))
            return;
        std::this_thread::sleep_for(10ms);
    }
    std::fprintf(stderr, "the daemon did not mount\n");
    std::abort();
}

void stop_daemon()
{
    ::kill(g_daemon, SIGTERM);
    ::waitpid(g_daemon, nullptr, 0);
    // A lazy unmount after the daemon has exited, so no mount left behind blocks removing the
    // scratch root; its errors are discarded.
    std::string command = "fusermount3 -u -z " + g_mount.string() + " 2>/dev/null";
    (void)std::system(command.c_str());
}

void write_file(fs::path const& path, std::string const& content)
{
    // Any failure to open, a short write or a failed close aborts.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, content.data(), content.size()) != ssize_t(content.size()) || ::close(fd) != 0)
        std::abort();
}

// The folder in the workspace, and a plain folder whose items carry the very same attributes.
void make_folders()
{
    fs::create_directories(g_mount / "items");
    fs::create_directories(g_plain);
    for (std::size_t i = 0; i < g_items; ++i) {
        std::string const name = "item-" + std::to_string(i) + (i % 3 ? ".txt" : ".md");
        // Every 50th item is a folder, so 10000 items give 200 folders; i % 3 == 0 gives a .md
        // name, the rest .txt.
        if (i % 50 == 0) {
            fs::create_directory(g_mount / "items" / name);
            fs::create_directory(g_plain / name);
        } else {
            write_file(g_mount / "items" / name, "content of " + name);
            write_file(g_plain / name, "content of " + name);
        }
    }
    // Waits until the daemon has processed the new items, so their attributes exist before they
    // are copied.
    control("wait-idle");
    char names[4096], value[65536];
    for (auto const& e : fs::directory_iterator(g_mount / "items")) {
        ssize_t n = ::llistxattr(e.path().c_str(), names, sizeof names);
        // llistxattr returns NUL-separated names, walked by each name's length plus one; a
        // negative n skips the loop.
        for (ssize_t at = 0; at < n; at += ssize_t(std::strlen(names + at)) + 1) {
            ssize_t v = ::lgetxattr(e.path().c_str(), names + at, value, sizeof value);
            // Copies each attribute onto the plain item of the same name, so both listings read
            // the same attributes; any failure aborts.
            if (v < 0 || ::lsetxattr((g_plain / e.path().filename()).c_str(), names + at, value, std::size_t(v), 0) != 0)
                std::abort();
        }
    }
}

void list(benchmark::State& state, fs::path const& folder)
{
    std::vector<fs::path> const roots { folder };
    std::size_t entries = 0;
    for (auto _ : state) {
        auto listed = file_explorer::model::read_folder(folder, roots);
        // A failed listing or a count other than g_items aborts, so each timed iteration has read
        // every item.
        if (!listed || listed->size() != g_items)
            std::abort();
        entries = listed->size();
        benchmark::DoNotOptimize(listed->data());
    }
    state.counters["items"] = double(entries);
}

double g_plain_listing = 0, g_mount_listing = 0;

void BM_list_plain_folder(benchmark::State& state)
{
    list(state, g_plain);
    // One more timed listing outside the loop is stored for the ratio that
    // BM_list_workspace_folder reports, so that benchmark needs this one to run first.
    g_plain_listing = files_bench::timed([] { (void)file_explorer::model::read_folder(g_plain, { g_plain }); });
}

void BM_list_workspace_folder(benchmark::State& state)
{
    list(state, g_mount / "items");
    auto const before = std::stoull(control("requests"));
    g_mount_listing = files_bench::timed([] { (void)file_explorer::model::read_folder(g_mount / "items", { g_mount / "items" }); });
    // The daemon's counter is read around one listing, and one request is taken off for a counter
    // query. If the two reads differ by 30001 over 10000 items, this gives 30000, which is 3.00
    // per item.
    auto const requests = std::stoull(control("requests")) - before - 1;
    state.counters["round_trips_per_item"] = double(requests) / double(g_items);
    std::printf("round trips per item: %.2f\n", double(requests) / double(g_items));
    files_bench::report_ratio(state, "list_workspace", "list_plain", g_mount_listing, g_plain_listing);
}

// One round trip: an attribute read that the daemon answers from memory, against the same read on ext4.
void BM_one_round_trip(benchmark::State& state)
{
    fs::path const item = g_mount / "items" / "item-1.txt";
    fs::path const plain = g_plain / "item-1.txt";
    char value[64];
    double ours = 0, theirs = 0;
    int const reads = 2000;
    for (auto _ : state) {
        ours += files_bench::timed([&] {
            for (int i = 0; i < reads; ++i)
                benchmark::DoNotOptimize(::lgetxattr(item.c_str(), "user.zarn.record-id", value, sizeof value));
        });
        theirs += files_bench::timed([&] {
            for (int i = 0; i < reads; ++i)
                benchmark::DoNotOptimize(::lgetxattr(plain.c_str(), "user.zarn.record-id", value, sizeof value));
        });
    }
    // Timings are in seconds, as the 1e6 to microseconds shows: 0.06 s over 3 iterations of 2000
    // reads gives 0.06 / 3 / 2000 * 1e6 = 10 us.
    double const per = ours / double(state.iterations()) / reads * 1e6;
    state.counters["fuse_getxattr_us"] = per;
    state.counters["ext4_getxattr_us"] = theirs / double(state.iterations()) / reads * 1e6;
    std::printf("one getxattr round trip: %.1f us (ext4: %.1f us)\n", per, theirs / double(state.iterations()) / reads * 1e6);
}

// Puts this thread and every thread of the service on the CPUs of `cpus`.
void pin(cpu_set_t const& cpus)
{
    ::sched_setaffinity(0, sizeof cpus, &cpus);
    // Each entry under /proc/<pid>/task is one thread id of the daemon, so every one of its
    // current threads is moved, not only the main one.
    for (auto const& task : fs::directory_iterator("/proc/" + std::to_string(g_daemon) + "/task"))
        ::sched_setaffinity(pid_t(std::stoi(task.path().filename().string())), sizeof cpus, &cpus);
}

// The listings and a round trip again with the lister and the service on one CPU, so no request
// waits for another CPU to wake: what the round trips cost without that wait.
void BM_list_on_one_cpu(benchmark::State& state)
{
    // Keeps the allowed set to restore later; one gets only the lowest-numbered CPU in it.
    cpu_set_t all, one;
    ::sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    pin(one);
    double listing = 0, plain = 0, trip = 0;
    fs::path const item = g_mount / "items" / "item-1.txt";
    char value[64];
    int const reads = 2000;
    for (auto _ : state) {
        // The three measurements alternate inside each iteration, so all of them run under the
        // same pinning.
        listing += files_bench::timed([] { (void)file_explorer::model::read_folder(g_mount / "items", { g_mount / "items" }); });
        plain += files_bench::timed([] { (void)file_explorer::model::read_folder(g_plain, { g_plain }); });
        trip += files_bench::timed([&] {
            for (int i = 0; i < reads; ++i)
                benchmark::DoNotOptimize(::lgetxattr(item.c_str(), "user.zarn.record-id", value, sizeof value));
        });
    }
    // Restores the set read at the start for this thread and the daemon's threads before the later
    // benchmarks run.
    pin(all);
    double const runs = double(state.iterations());
    state.counters["fuse_getxattr_us"] = trip / runs / reads * 1e6;
    std::printf("on one CPU: one getxattr round trip %.1f us; the listing against the plain one there:\n", trip / runs / reads * 1e6);
    files_bench::report_ratio(state, "list_workspace_one_cpu", "list_plain_one_cpu", listing, plain);
}

// Reads the whole file through the mount, 1 MiB at a time.
void read_whole(fs::path const& file, std::vector<char>& buffer)
{
    int fd = ::open(file.c_str(), O_RDONLY);
    std::size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
        total += std::size_t(n);
    ::close(fd);
    // A total other than g_big, from a short read or a failed open, aborts.
    if (total != g_big)
        std::abort();
}

bool resident(fs::path const& file)
{
    char value[32];
    ssize_t n = ::getxattr(file.c_str(), "user.zarn.sync", value, sizeof value);
    // The file counts as resident only when the attribute is exactly the 5 bytes "local".
    return n == 5 && std::string_view(value, 5) == "local";
}

void evict(fs::path const& file)
{
    // Writing "evict" to this attribute asks the daemon to drop the local content; a non-zero
    // return aborts.
    if (::setxattr(file.c_str(), "user.zarn.availability-control", "evict", 5, 0) != 0)
        std::abort();
}

// The reader gets the bytes as chunks are verified. Beside it, under the same load: the same read with
// the chunk list taken away (the whole content fetched and verified before the first byte), the read
// of the file once resident (what the mount's reads alone cost) and `cp` from the replica folder.
void BM_read_evicted_file(benchmark::State& state)
{
    fs::path const file = g_mount / "big.bin";
    std::vector<char> buffer(std::size_t(1) << 20);
    double ours = 0, whole = 0, resident_read = 0, cp = 0;
    fs::path object;
    // The replica object is found by size alone: the last file in objects whose size equals g_big.
    for (auto const& e : fs::directory_iterator(g_replica / "objects"))
        if (fs::file_size(e.path()) == g_big)
            object = e.path();
    // The chunk list is named after that object's file name under the store's chunks folder.
    fs::path const chunk_list = g_store / "chunks" / object.filename();
    fs::path const kept = g_root / "chunk-list";
    for (auto _ : state) {
        // Each iteration evicts and reads through the mount, checks the file is resident, reads it
        // again, evicts it and reads with the chunk list hidden, then restores the list before the
        // next iteration's streamed read needs it.
        evict(file);
        ours += files_bench::timed([&] { read_whole(file, buffer); });
        if (!resident(file))
            std::abort();
        resident_read += files_bench::timed([&] { read_whole(file, buffer); });
        evict(file);
        fs::rename(chunk_list, kept);
        whole += files_bench::timed([&] { read_whole(file, buffer); });
        fs::rename(kept, chunk_list);
        // The target is removed first so cp writes a new file each time.
        fs::remove(g_copy_target);
        cp += files_bench::timed_command({ "cp", object.string(), g_copy_target.string() });
    }
    double const runs = double(state.iterations());
    state.counters["read_ms"] = ours / runs * 1e3;
    state.counters["whole_fetch_read_ms"] = whole / runs * 1e3;
    state.counters["resident_read_ms"] = resident_read / runs * 1e3;
    state.counters["cp_ms"] = cp / runs * 1e3;
    std::printf("evicted read %.0f ms (fetched whole first: %.0f ms), resident read %.0f ms, cp %.0f ms\n",
        ours / runs * 1e3, whole / runs * 1e3, resident_read / runs * 1e3, cp / runs * 1e3);
    files_bench::report_ratio(state, "read_evicted", "cp_from_replica", ours, cp);
}

}

// Without a filter or shuffling these run in the order registered, which the listing ratio needs;
// each runs exactly 3 iterations.
BENCHMARK(BM_list_plain_folder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_list_workspace_folder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_one_round_trip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_list_on_one_cpu)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_read_evicted_file)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (files_bench::small()) {
        g_items = 200;
        g_big = std::size_t(4) << 20;
    }
    g_root = files_bench::scratch_root("files-bench-workspace");
    g_store = g_root / "store";
    g_mount = g_root / "mount";
    g_replica = g_root / "replica";
    g_plain = g_root / "plain";
    g_copy_target = g_root / "copy.bin";
    fs::create_directories(g_mount);
    start_daemon();
    make_folders();
    std::string big(g_big, '\0');
    // Fills the big file with a pattern computed from each byte's index, so the content varies
    // along its whole length.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char((i * 2654435761u) >> 11);
    write_file(g_mount / "big.bin", big);
    // Waits again so the big file is processed before sync-now publishes it.
    control("wait-idle");
    // The new items' versions go to the replica's log once: the listing is measured after that.
    auto const published = std::chrono::steady_clock::now();
    std::printf("sync: %s in %.1f s\n", control("sync-now").c_str(),
        std::chrono::duration<double>(std::chrono::steady_clock::now() - published).count());
    std::printf("%zu items, a %zu MB file\n", g_items, g_big >> 20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The daemon is stopped and its mount removed before the scratch root is deleted; remove_all
    // errors go to ec and are ignored.
    stop_daemon();
    std::error_code ec;
    fs::remove_all(g_root, ec);
    return 0;
}
