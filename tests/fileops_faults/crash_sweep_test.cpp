// Kills the transfer probe at every creating, writing, renaming and deleting call it makes (strace
// fault injection) and checks after each kill that no partial item is visible and no data is lost.
#include "fault_fixture.hpp"

#include "fileops/transfer.hpp"
#include "support/temp_dir.hpp"

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#ifndef TRANSFER_PROBE
#error "TRANSFER_PROBE must name the transfer_probe program"
#endif

namespace fileops_faults {
namespace {

using file_explorer::fileops::quarantine_prefix;
using file_explorer::fileops::staging_prefix;

// Every call that can change what is on disk; a kill just before each of them reaches every
// intermediate state the engine can leave behind.
constexpr char const* swept_calls[] = { "openat", "mkdirat", "mkdir", "write", "copy_file_range", "sendfile",
    "fchmod", "fchmodat", "symlinkat", "renameat2", "renameat", "rename", "linkat", "unlinkat", "unlink", "rmdir" };

// The probe under strace: LeakSanitizer cannot run under a tracer, and a leak is not what is tested.
std::vector<std::string> const probe_env = { "ASAN_OPTIONS=detect_leaks=0" };

struct SweepCase {
    char const* name;
    char const* op;   // transfer_probe operation
    bool other_fs;    // destination on a file system of its own, so a move has to copy
    friend void PrintTo(SweepCase const& c, std::ostream* os) { *os << c.name; }
};

class CrashSweep : public ::testing::TestWithParam<SweepCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(command_works({ "strace", "-V" })) << "strace is missing; scripts/install-deps installs it";
        fs::create_directories(m_tmp / "outside");
        if (GetParam().other_fs) {
            m_mount = ScratchMount::create(m_tmp / "other", 16 * 1024);
            ASSERT_TRUE(m_mount) << "no second file system could be mounted; a move would not copy";
            m_dest = m_mount->path() / "dest";
        } else {
            m_dest = m_tmp / "dest";
        }
        m_source_parent = m_tmp / "s" / "from";
        m_source = m_source_parent / "tree";
        reset();
        auto tree = snapshot(m_source);
        ASSERT_TRUE(tree);
        m_original = *tree;
    }

    void reset()
    {
        fs::remove_all(m_tmp / "s");
        fs::remove_all(m_dest);
        fs::create_directories(m_source_parent);
        fs::create_directories(m_dest);
        make_small_tree(m_source);
    }

    ProcessResult run_probe(std::vector<std::string> strace_args)
    {
        std::vector<std::string> argv = { "strace", "-f", "-qq" };
        argv.insert(argv.end(), strace_args.begin(), strace_args.end());
        argv.insert(argv.end(), { TRANSFER_PROBE, GetParam().op, m_source.string(), m_dest.string() });
        return run_process(argv, probe_env);
    }

    // For each swept call: how many the probe makes before it first touches the fixture (start-up
    // of the program), and how many in all. Kills before the first are skipped: nothing is on
    // disk yet to damage.
    std::map<std::string, std::pair<int, int>> count_calls()
    {
        auto const log = m_tmp / "trace.log";
        auto r = run_probe({ "-o", log.string(), "-e", "trace=all" });
        EXPECT_TRUE(r.exited && r.exit_code == 0) << "traced probe failed: " << r.output;
        std::ifstream in(log);
        std::string line;
        std::regex const call(R"(^\d+\s+(\w+)\()");
        std::map<std::string, std::pair<int, int>> counts;
        bool engine_started = false;
        while (std::getline(in, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, call))
                continue;
            // execve names the fixture in its arguments long before the engine starts.
            if (m[1] != "execve" && line.find(m_tmp.path().string()) != std::string::npos)
                engine_started = true;
            auto& [before, total] = counts[m[1]];
            if (!engine_started)
                ++before;
            ++total;
        }
        return counts;
    }

    // After a kill: nothing visible but the whole item, and all of the data whole somewhere.
    void check_after_kill(std::string const& at)
    {
        bool const move = std::string_view(GetParam().op) == "move";
        std::vector<fs::path> hidden_copies;
        for (auto const& n : names_in(m_dest)) {
            if (starts_with(n, staging_prefix))
                hidden_copies.push_back(m_dest / n / "payload");
            else
                EXPECT_EQ(n, "tree") << at << ": visible partial name in the destination";
        }
        for (auto const& n : names_in(m_source_parent)) {
            if (starts_with(n, quarantine_prefix))
                hidden_copies.push_back(m_source_parent / n);
            else
                EXPECT_EQ(n, "tree") << at << ": unexpected item beside the source";
        }
        auto const source = snapshot(m_source);
        auto placed = snapshot(m_dest / "tree");
        // A folder's own mode is applied right after its rename into place (a read-only folder
        // could not be renamed across folders); a kill in between leaves it owner-only.
        if (placed && placed->at("").perm == 0700 && m_original.at("").perm != 0700) {
            (*placed)[""].perm = m_original.at("").perm;
            ++m_owner_only_placed;
        }
        if (!move || exists_nofollow(m_source)) {
            EXPECT_EQ(source, m_original) << at << ": the source is not whole";
        }
        if (exists_nofollow(m_dest / "tree")) {
            EXPECT_EQ(placed, m_original) << at << ": a partial item carries the final name";
        }
        if (source == m_original || placed == m_original)
            return;
        bool whole_hidden = false;
        for (auto const& p : hidden_copies) {
            auto copy = snapshot(p);
            if (copy)
                (*copy)[""].perm = m_original.at("").perm; // staged folders stay owner-only until placed
            whole_hidden = whole_hidden || copy == m_original;
        }
        EXPECT_TRUE(whole_hidden) << at << ": no whole copy of the data is left anywhere";
        EXPECT_TRUE(move) << at << ": a copy left its only whole data hidden";
    }

    void check_completed(ProcessResult const& r, std::string const& at)
    {
        ASSERT_TRUE(r.exited && r.exit_code == 0) << at << ": probe failed: " << r.output;
        EXPECT_TRUE(starts_with(r.output, "ok ")) << at << ": " << r.output;
        bool const move = std::string_view(GetParam().op) == "move";
        EXPECT_EQ(names_in(m_dest), std::vector<std::string> { "tree" }) << at;
        EXPECT_EQ(snapshot(m_dest / "tree"), m_original) << at;
        EXPECT_EQ(names_in(m_source_parent), move ? std::vector<std::string> {} : std::vector<std::string> { "tree" }) << at;
        if (!move) {
            EXPECT_EQ(snapshot(m_source), m_original) << at;
        }
    }

    files_test::TempDir m_tmp;
    std::unique_ptr<ScratchMount> m_mount;
    fs::path m_source_parent, m_source, m_dest;
    Tree m_original;
    int m_owner_only_placed = 0;
};

TEST_P(CrashSweep, EveryKillLeavesDataWholeAndNoPartialName)
{
    auto const started = std::chrono::steady_clock::now();
    auto const counts = count_calls();
    check_completed(ProcessResult { true, 0, 0, "ok (traced run)" }, "traced run");
    if (HasFailure())
        return;

    int kills = 0;
    std::ostringstream summary;
    for (char const* call : swept_calls) {
        auto it = counts.find(call);
        if (it == counts.end() || it->second.second == it->second.first)
            continue;
        auto const [before, total] = it->second;
        summary << " " << call << "×" << (total - before);
        // A few calls of slack at the start in case start-up varies a little from run to run.
        for (int n = std::max(1, before - 2);; ++n) {
            ASSERT_LE(n, total + 3) << call << ": still killed beyond the calls the traced run made";
            reset();
            std::string const at = std::string(call) + " #" + std::to_string(n);
            auto r = run_probe({ "-o", "/dev/null", "-e", std::string("trace=") + call, "-e",
                std::string("inject=") + call + ":signal=SIGKILL:when=" + std::to_string(n) });
            if (r.signal == SIGKILL || (r.exited && r.exit_code == 128 + SIGKILL)) {
                ++kills;
                check_after_kill(at);
            } else {
                check_completed(r, at);
                break;
            }
            if (HasFailure())
                return;
        }
    }
    auto const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "[ sweep    ] " << GetParam().name << ": " << kills << " kills in " << seconds << " s; engine calls:"
              << summary.str() << "\n";
    if (m_owner_only_placed)
        std::cout << "[ sweep    ] " << m_owner_only_placed << " kill(s) left the placed folder owner-only (0700)\n";
    // The sweep must have reached the engine's own work, or it proved nothing.
    for (auto const* needed : { "openat", "unlinkat" })
        EXPECT_TRUE(counts.contains(needed) && counts.at(needed).second > counts.at(needed).first) << needed;
    EXPECT_GT(kills, 20);
}

INSTANTIATE_TEST_SUITE_P(Faults, CrashSweep,
    ::testing::Values(SweepCase { "copy_same_fs", "copy", false }, SweepCase { "move_other_fs", "move", true }),
    [](auto const& info) { return std::string(info.param.name); });

}
}
