// Shared set-up for the fault tests: scratch mounts, child processes and whole-tree snapshots.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fileops_faults {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Child processes

struct ProcessResult {
    bool exited = false;
    int exit_code = -1;
    int signal = 0;
    std::string output; // stdout and stderr, interleaved
};

// Runs argv[0] (looked up in PATH) with `env` added to the environment and waits for it.
inline ProcessResult run_process(std::vector<std::string> const& argv, std::vector<std::string> const& env = {})
{
    ProcessResult result;
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return result;
    pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        dup2(pipe_fds[1], 1);
        dup2(pipe_fds[1], 2);
        for (auto const& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (auto const& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    char buffer[4096];
    for (;;) {
        ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0)
            result.output.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

inline bool command_works(std::vector<std::string> const& argv)
{
    auto r = run_process(argv);
    return r.exited && r.exit_code == 0;
}

// ---------------------------------------------------------------------------------------------
// Mounts

// Mounts made by the tests live in a private mount namespace when one can be had, so a crashed
// test cannot leave them behind on the machine; unmounting in teardown still runs either way.
inline void enter_private_mount_namespace_once()
{
    static bool const done = [] {
        if (unshare(CLONE_NEWNS) != 0) {
            std::cout << "[ mounts   ] no private mount namespace (" << std::strerror(errno)
                      << "); mounts are shared and removed in teardown\n";
            return false;
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            std::cout << "[ mounts   ] could not make mounts private: " << std::strerror(errno) << "\n";
        return true;
    }();
    (void)done;
}

// A small file system of its own: tmpfs when the kernel lets us, else a loop-mounted ext4 image.
// FILES_FAULTS_FORCE_LOOP=1 skips tmpfs so the fallback can be exercised by hand.
class ScratchMount {
public:
    // Returns nullptr after printing why when neither file system can be mounted.
    static std::unique_ptr<ScratchMount> create(fs::path const& where, unsigned size_kib)
    {
        enter_private_mount_namespace_once();
        fs::create_directories(where);
        auto m = std::unique_ptr<ScratchMount>(new ScratchMount(where));
        bool const force_loop = std::getenv("FILES_FAULTS_FORCE_LOOP") != nullptr;
        std::string const opts = "size=" + std::to_string(size_kib) + "k,mode=0755";
        if (!force_loop && mount("faults-tmpfs", where.c_str(), "tmpfs", 0, opts.c_str()) == 0) {
            m->m_kind = "tmpfs " + std::to_string(size_kib) + " KiB";
        } else {
            std::string why = force_loop ? "forced" : std::strerror(errno);
            m->m_image = where.string() + ".img";
            // ext4 keeps some room for its journal and tables; give it a little more than asked.
            std::string const image_kib = std::to_string(size_kib + 1024);
            if (!command_works({ "truncate", "-s", image_kib + "K", m->m_image.string() })
                || !command_works({ "mkfs.ext4", "-q", "-F", "-m", "0", "-O", "^has_journal", m->m_image.string() })
                || !command_works({ "mount", "-o", "loop", m->m_image.string(), where.string() })) {
                std::cout << "[ mounts   ] tmpfs failed (" << why << ") and loop-mounted ext4 failed too\n";
                m->m_image.clear();
                return nullptr;
            }
            m->m_kind = "loop ext4 image (fallback; tmpfs: " + why + ")";
            std::error_code ec;
            fs::remove(where / "lost+found", ec); // tests expect an empty file system
        }
        m->m_mounted = true;
        std::cout << "[ mounts   ] " << m->m_kind << " at " << where << "\n";
        return m;
    }
    ~ScratchMount()
    {
        if (m_mounted && umount2(m_where.c_str(), 0) != 0)
            umount2(m_where.c_str(), MNT_DETACH);
        if (!m_image.empty())
            fs::remove(m_image);
    }
    fs::path const& path() const { return m_where; }
    std::string const& kind() const { return m_kind; }

private:
    explicit ScratchMount(fs::path where)
        : m_where(std::move(where))
    {
    }
    fs::path m_where;
    fs::path m_image;
    std::string m_kind;
    bool m_mounted = false;
};

// ---------------------------------------------------------------------------------------------
// Tree snapshots: type, permission bits, size and a content checksum per item, links not followed.

struct Node {
    char type = '?'; // f file, d folder, l link
    unsigned perm = 0;
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;
    std::string link;
    bool operator==(Node const&) const = default;
};
inline void PrintTo(Node const& n, std::ostream* os)
{
    char perm[8];
    std::snprintf(perm, sizeof perm, "%04o", n.perm);
    *os << n.type << " " << perm << " " << n.size << " bytes #" << std::hex << n.checksum << std::dec;
    if (n.type == 'l')
        *os << " -> " << n.link;
}
using Tree = std::map<std::string, Node>; // relative path ("" is the root item itself) → node

inline std::uint64_t fnv1a(int fd, std::uint64_t& size)
{
    std::uint64_t h = 1469598103934665603ull;
    char buffer[65536];
    size = 0;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += std::uint64_t(n);
        for (ssize_t i = 0; i < n; ++i)
            h = (h ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
    }
    return h;
}

inline bool snapshot_into(fs::path const& path, std::string const& rel, Tree& out)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    Node node;
    node.perm = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
        node.type = 'l';
        node.perm = 0;
        char target[4096];
        ssize_t n = readlink(path.c_str(), target, sizeof target);
        node.link.assign(target, n > 0 ? size_t(n) : 0);
    } else if (S_ISREG(st.st_mode)) {
        node.type = 'f';
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        node.checksum = fnv1a(fd, node.size);
        close(fd);
    } else if (S_ISDIR(st.st_mode)) {
        node.type = 'd';
        DIR* dir = opendir(path.c_str());
        if (!dir)
            return false;
        std::vector<std::string> children;
        while (dirent* e = readdir(dir)) {
            std::string_view n = e->d_name;
            if (n != "." && n != "..")
                children.emplace_back(n);
        }
        closedir(dir);
        for (auto const& c : children)
            if (!snapshot_into(path / c, rel.empty() ? c : rel + "/" + c, out))
                return false;
    }
    out[rel] = node;
    return true;
}

// The whole tree under `path`, or nothing when it is missing or cannot be read completely.
inline std::optional<Tree> snapshot(fs::path const& path)
{
    Tree t;
    if (!snapshot_into(path, "", t))
        return std::nullopt;
    return t;
}

inline bool exists_nofollow(fs::path const& p)
{
    struct stat st {};
    return lstat(p.c_str(), &st) == 0;
}

inline std::vector<std::string> names_in(fs::path const& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto const& e : fs::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

inline void write_file(fs::path const& p, std::string_view content, unsigned mode = 0644)
{
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0) << p << ": " << std::strerror(errno);
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        ASSERT_GT(n, 0) << p << ": " << std::strerror(errno);
        done += size_t(n);
    }
    fchmod(fd, mode);
    close(fd);
}

// Content that differs from file to file, so a mixed-up copy cannot pass the checksums.
inline std::string pattern(size_t size, unsigned seed)
{
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return s;
}

// A small tree: files, a subfolder with a nested folder, an empty folder, a read-only file and
// a symbolic link that points out of the tree.
inline void make_small_tree(fs::path const& root)
{
    fs::create_directories(root / "sub" / "deeper");
    fs::create_directories(root / "empty");
    write_file(root / "a.txt", "alpha\n");
    write_file(root / "b.bin", pattern(70000, 1));
    write_file(root / "secret", pattern(3000, 2), 0600);
    write_file(root / "sub" / "c.txt", pattern(5000, 3), 0444);
    write_file(root / "sub" / "deeper" / "d.dat", pattern(12345, 4));
    fs::create_symlink("../../outside/target", root / "sub" / "link");
}

}
