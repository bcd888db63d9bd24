/*
 * Runs the files-workspace binary as a child for tests and drives it. spawn forks with the child's
 * output in a log, wait_for reaps with a deadline, and lazy_unmount detaches a mount even while
 * busy. MountedWorkspace turns DaemonOptions into `serve` arguments, then polls until the mount
 * directory is a FUSE mount and the control socket exists. stop signals and reaps the daemon; the
 * destructor stops it and then unmounts, so a killed or crashed daemon leaves no mount. The other
 * helpers edit a stopped store's catalog and read or write files and extended attributes through
 * the mount, keeping errno on failure.
 */
#include "mounted_workspace.hpp"

#include "workspace/control_channel.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace workspace_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The f_type that statfs reports for FUSE filesystems.
constexpr long fuse_super_magic = 0x65735546;

// The parent gets the child's pid, or -1 if fork failed. The child never returns: it either
// becomes the program or exits with 127.
pid_t spawn(std::vector<std::string> const& args, fs::path const& log)
{
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // The daemon ends with the test process, even when that one crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Appending keeps earlier output when several runs log to one file. O_CLOEXEC closes only this
    // descriptor at exec; its copies on 1 and 2 stay open.
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
    }
    std::vector<char*> argv;
    std::string program = FILES_WORKSPACE_BINARY;
    argv.push_back(program.data());
    for (auto const& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// The exit status, 128 + signal, or -1 when it did not end in time.
int wait_for(pid_t pid, std::chrono::milliseconds deadline)
{
    auto const until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // waitpid fails for a pid that is not an unreaped child, and this is reported like a
        // timeout.
        if (r < 0)
            return -1;
        if (std::chrono::steady_clock::now() > until)
            return -1;
        std::this_thread::sleep_for(5ms);
    }
}

// A file that cannot be opened reads as an empty string.
std::string slurp(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}

bool is_fuse_mount(fs::path const& path)
{
    struct statfs st {};
    return ::statfs(path.c_str(), &st) == 0 && st.f_type == fuse_super_magic;
}

void lazy_unmount(fs::path const& path)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        // The helper's complaints, for example when the path is not mounted, go to /dev/null
        // rather than to the test output.
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::execlp("fusermount3", "fusermount3", "-u", "-z", path.c_str(), nullptr);
        ::_exit(127);
    }
    // If fusermount3 hangs for 10 s, it is killed and reaped so no zombie remains.
    if (wait_for(pid, 10s) < 0)
        ::kill(pid, SIGKILL), (void)wait_for(pid, 1s);
}

// The log lives in its own temporary folder and is read before that folder goes. A run past 20 s
// is killed, and its status then reads 137, or -1 if even that does not end it.
Finished run_to_end(std::vector<std::string> const& args)
{
    files_test::TempDir dir;
    auto log = dir / "log";
    pid_t pid = spawn(args, log);
    int status = wait_for(pid, 20s);
    if (status < 0) {
        ::kill(pid, SIGKILL);
        status = wait_for(pid, 5s);
    }
    return { status, slurp(log) };
}

// Members start in declaration order, so m_dir exists before the paths below are built from it;
// the replica defaults to a folder inside it.
MountedWorkspace::MountedWorkspace(DaemonOptions options)
    : m_options(std::move(options))
    , m_store(m_dir / "store")
    , m_mount(m_dir / "mount")
    , m_replica(m_options.replica_folder.value_or(m_dir / "replica"))
    , m_log(m_dir / "daemon.log")
{
    // Only the mount point is made here; the store folder is left for the daemon.
    fs::create_directories(m_mount);
}

MountedWorkspace::~MountedWorkspace()
{
    // stop does nothing if the daemon never started or was already reaped. The unmount runs either
    // way, covering a daemon that died with its mount in place.
    stop();
    lazy_unmount(m_mount);
}

bool MountedWorkspace::start()
{
    // Every daemon gets these fixed arguments; optional ones follow in a fixed order, and `extra`
    // goes last.
    std::vector<std::string> args { "serve", "--store", m_store.string(), "--mount", m_mount.string(), "--device",
        m_options.device, "--record-index", m_options.record_index };
    if (m_options.identity) {
        args.push_back("--identity");
        args.push_back(*m_options.identity);
    }
    if (!m_options.fsync)
        args.push_back("--no-fsync");
    if (m_options.replica) {
        args.push_back("--replica");
        // A WebDAV URL, when given, takes the place of the replica folder.
        args.push_back(m_options.replica_url.empty() ? m_replica.string() : m_options.replica_url);
    }
    args.insert(args.end(), m_options.extra.begin(), m_options.extra.end());
    m_pid = spawn(args, m_log);
    auto const until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
        // Ready only when both exist: the mount answers file calls, and the socket is what
        // control() needs.
        if (is_fuse_mount(m_mount) && fs::exists(workspace::control_socket_path(m_store)))
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The pid is cleared once reaped, so neither stop() nor the destructor signals it
            // again.
            m_pid = -1;
            ADD_FAILURE() << "the daemon ended at start:\n" << log();
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    // On a timeout the pid is kept, so the destructor still stops the daemon.
    ADD_FAILURE() << "the mount did not appear:\n" << log();
    return false;
}

int MountedWorkspace::stop(int signal)
{
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, signal);
    // A daemon that ignores the signal for 15 s counts as a test failure and is killed; the status
    // of that kill is returned.
    int status = wait_for(m_pid, 15s);
    if (status < 0) {
        ADD_FAILURE() << "the daemon did not end after signal " << signal;
        ::kill(m_pid, SIGKILL);
        status = wait_for(m_pid, 5s);
    }
    m_pid = -1;
    // A killed daemon cannot take its mount away, so it is detached here.
    if (signal == SIGKILL)
        lazy_unmount(m_mount);
    return status;
}

std::string MountedWorkspace::log() const { return slurp(m_log); }

// The undo statements run in ascending step order for every step above `version`, then
// user_version is set. For example, downgrading to 2 drops the grants and sync tables but keeps
// conflicts.
bool downgrade_catalog(std::filesystem::path const& store, int version)
{
    // What each schema step added.
    static constexpr std::pair<int, char const*> steps[] = {
        { 2, "DROP TABLE conflicts; DROP TABLE restore_intents;" },
        { 3, "DROP TABLE grants;" },
        { 4, "DROP TABLE sync_outbox; DROP TABLE sync_cursors; DELETE FROM settings WHERE key = 'sync-log-id';" },
    };
    std::string sql;
    for (auto const& [step, undo] : steps)
        if (step > version)
            sql += undo;
    sql += "PRAGMA user_version=" + std::to_string(version);
    sqlite3* db = nullptr;
    bool ok = sqlite3_open((store / "catalog.sqlite").c_str(), &db) == SQLITE_OK
        && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // sqlite3_open can hand back a handle even when it fails, so the handle is closed on every
    // path; closing a null handle does nothing.
    sqlite3_close(db);
    return ok;
}

// Uses EXPECT rather than ASSERT, so the path is returned even when a step fails, and the caller's
// own checks report what follows.
std::filesystem::path MountedWorkspace::evicted(std::string const& name, std::string const& content) const
{
    auto const file = path(name);
    EXPECT_TRUE(write_file(file, content));
    // Waiting for idle lets the upload finish before eviction is asked for.
    EXPECT_EQ(control("wait-idle"), "idle");
    EXPECT_EQ(set_attribute(file, "user.zarn.availability-control", "evict"), 0);
    return file;
}

std::string MountedWorkspace::control(std::string const& request) const
{
    auto answer = workspace::send_control(m_store, request);
    // A failure is turned into text with the prefix, so callers compare every outcome as a plain
    // string.
    return answer ? *answer : "error: " + answer.error();
}

// Each byte is the index times a large odd constant, plus the seed, shifted right by 13, keeping
// the low eight bits. At index 1 with seed 0 that is 324027, so the byte is 0xBB.
std::string pattern(std::size_t size, unsigned seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = char((i * 2654435761u + seed) >> 13);
    return s;
}

bool write_file(fs::path const& path, std::string_view content)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        // A write of 0 bytes is treated as an error so the loop cannot spin. errno is saved around
        // close so the caller sees the write's error, not the close's.
        if (n <= 0) {
            int const err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        done += std::size_t(n);
    }
    // An error reported only at close, such as a failing flush on the mount, makes the whole write
    // fail.
    return ::close(fd) == 0;
}

std::optional<std::string> read_file(fs::path const& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    // Reads in 64 KiB pieces until read answers 0.
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            int const err = errno;
            ::close(fd);
            errno = err;
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return out;
}

std::optional<std::string> attribute(fs::path const& path, char const* name)
{
    // A value longer than 64 KiB makes the call fail with ERANGE and answers nothing, like a
    // missing attribute. The l-calls act on a symbolic link itself, not its target.
    std::string value(65536, '\0');
    ssize_t n = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0)
        return std::nullopt;
    value.resize(std::size_t(n));
    return value;
}

int set_attribute(fs::path const& path, char const* name, std::string_view value)
{
    return ::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0 ? 0 : errno;
}

std::optional<std::string> fd_attribute(int fd, std::string const& name)
{
    std::string value(65536, '\0');
    ssize_t n = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (n < 0)
        return std::nullopt;
    value.resize(std::size_t(n));
    return value;
}

int fd_set_attribute(int fd, std::string const& name, std::string_view value)
{
    return ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

std::vector<std::string> attribute_names(fs::path const& path)
{
    std::string list(65536, '\0');
    ssize_t n = ::llistxattr(path.c_str(), list.data(), list.size());
    std::vector<std::string> names;
    // An error and an empty list both answer no names.
    if (n <= 0)
        return names;
    std::string_view all(list.data(), std::size_t(n));
    while (!all.empty()) {
        auto end = all.find('\0');
        names.emplace_back(all.substr(0, end));
        // The list is a run of NUL-terminated names; a last name without its NUL still ends the
        // loop.
        all.remove_prefix(end == std::string_view::npos ? all.size() : end + 1);
    }
    return names;
}

}
