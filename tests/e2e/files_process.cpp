/*
 * Runs the program under test inside a Sandbox of fresh home and XDG folders. The program gets a
 * filtered environment, its standard output and error go to files, and its standard input can be
 * fed from a writer thread. When automation is on, the constructor connects to a Unix socket and
 * exchanges newline-delimited JSON. request numbers each message and checks that the answer echoes
 * the number; result also requires ok, and invoke, key, click and wait_for build on result. finish
 * asks the program to quit and wait_exit reaps it, killing it after a timeout. The Exit is stored,
 * so later finish calls and the destructor neither wait nor kill again.
 */
#include "e2e/files_process.hpp"

#include <sodium.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// The parent's environment, which child_environment copies before filtering.
extern char** environ;

namespace files_e2e {

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes, used for the child's captured output and error.
std::string read_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Variables of the test's own environment that would leak the real user's setup into the child.
bool inherited_away(std::string_view name)
{
    // Besides these names, any variable starting with ZARN_ is dropped.
    static constexpr std::string_view dropped[] = { "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME",
        "XDG_CACHE_HOME", "XDG_TEMPLATES_DIR", "VANE_APP_ID", "LC_ALL", "LANGUAGE", "LANG", "DISPLAY",
        "WAYLAND_DISPLAY" };
    for (auto d : dropped) {
        if (name == d)
            return true;
    }
    return name.starts_with("ZARN_");
}

// Builds the child environment in layers, each able to override the one before. First comes the
// parent's environment minus the dropped names, then the sandbox folders and fixed values, then
// launch.env. A launch entry without a value removes the variable, even one set here. The terminal
// test, for example, replaces PATH this way.
std::map<std::string, std::string> child_environment(Sandbox const& sandbox, Launch const& launch)
{
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        // Entries without '=' are skipped.
        if (eq == std::string_view::npos || inherited_away(entry.substr(0, eq)))
            continue;
        env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    env["HOME"] = sandbox.home().string();
    env["XDG_CONFIG_HOME"] = sandbox.config().string();
    env["XDG_STATE_HOME"] = sandbox.state().string();
    env["XDG_DATA_HOME"] = sandbox.data().string();
    env["XDG_CACHE_HOME"] = (sandbox.root() / "cache").string();
    env["ZARN_WORKSPACE_ROOTS"] = "";
    env["LANG"] = "en_US.UTF-8";
    // A leak-checker setting already in the parent's environment is kept rather than replaced.
    if (!env.contains("LSAN_OPTIONS"))
        env["LSAN_OPTIONS"] = std::string("suppressions=") + FILES_LSAN_SUPPRESSIONS + ":print_suppressions=0";
    for (auto const& [name, value] : launch.env) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    return env;
}

int open_output(fs::path const& path)
{
    // O_CLOEXEC keeps this descriptor out of the executed program. The dup2 copies made in the
    // child become its standard streams without that flag.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
    return fd;
}

// Reports a failure between fork and exec using only write and _exit. _exit leaves the parent's
// copied stdio buffers and exit handlers alone. The message goes to the redirected standard error,
// if that was set up, and the status is 126.
[[noreturn]] void child_fail(char const* what)
{
    char const prefix[] = "e2e child: ";
    (void)!::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!::write(STDERR_FILENO, what, std::strlen(what));
    (void)!::write(STDERR_FILENO, "\n", 1);
    _exit(126);
}

// Numbers the socket and output files, so several processes started in one sandbox never share a
// path.
std::atomic<int> socket_counter = 0;

}

// ---- Sandbox -----------------------------------------------------------------------------

Sandbox::Sandbox()
{
    for (auto const& p : { home(), config(), state(), data() })
        fs::create_directories(p);
}

fs::path Sandbox::folder(std::string_view relative) const
{
    auto p = home() / relative;
    fs::create_directories(p);
    return p;
}

// Creates any missing parent folders and writes the content in binary, replacing an existing file.
fs::path Sandbox::file(std::string_view relative, std::string_view content) const
{
    auto p = home() / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

// Gives the whole sandbox tree, root included, to unprivileged_id. This happens only when running
// as root. lchown changes symlinks themselves, not their targets, and the first failure throws.
void Sandbox::give_to_unprivileged_user() const
{
    if (::geteuid() != 0)
        return; // the test already runs unprivileged and owns the tree
    auto hand_over = [](fs::path const& p) {
        if (::lchown(p.c_str(), unprivileged_id, unprivileged_id) != 0)
            throw std::runtime_error("cannot hand " + p.string() + " to the unprivileged user: " + std::strerror(errno));
    };
    hand_over(root());
    for (auto const& entry : fs::recursive_directory_iterator(root()))
        hand_over(entry.path());
}

// ---- FilesProcess ------------------------------------------------------------------------

FilesProcess::FilesProcess(Sandbox const& sandbox, Launch launch)
{
    // With SIGPIPE ignored, writing to a pipe or socket whose reader has gone returns EPIPE
    // instead of ending the test process.
    std::signal(SIGPIPE, SIG_IGN);
    int n = ++socket_counter;
    m_socket = launch.socket ? *launch.socket : sandbox.root() / ("files-" + std::to_string(n) + ".sock");
    m_out_path = sandbox.root() / ("out-" + std::to_string(n) + ".txt");
    m_err_path = sandbox.root() / ("err-" + std::to_string(n) + ".txt");

    std::vector<std::string> args { FILES_BINARY };
    if (launch.headless)
        args.push_back("--headless");
    if (launch.automation) {
        args.push_back("--automation");
        args.push_back(m_socket.string());
    }
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    // A launcher replaces the whole command line, including the binary and the automation flags.
    if (!launch.launcher.empty())
        args = launch.launcher;
    std::vector<std::string> env_lines;
    for (auto const& [name, value] : child_environment(sandbox, launch))
        env_lines.push_back(name + "=" + value);
    // argv and envp point into args and env_lines. Those strings stay alive up to execve in the
    // child.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_lines)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string cwd = launch.cwd ? launch.cwd->string() : sandbox.home().string();

    int out_fd = open_output(m_out_path);
    int err_fd = open_output(m_err_path);
    int stdin_fd = -1;
    int writer_fd = -1;
    if (launch.stdin_bytes) {
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        stdin_fd = pipe_fds[0];
        // The write end is non-blocking, so a full pipe makes write return instead of stalling.
        // That lets the writer thread keep checking its stop flag.
        writer_fd = pipe_fds[1];
        ::fcntl(writer_fd, F_SETFL, O_NONBLOCK);
    } else {
        stdin_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    bool drop_privileges = launch.unprivileged && ::geteuid() == 0;

    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        if (::dup2(stdin_fd, STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 || ::dup2(err_fd, STDERR_FILENO) < 0)
            child_fail("cannot set up standard streams");
        if (::chdir(cwd.c_str()) != 0)
            child_fail("cannot enter the working folder");
        if (drop_privileges) {
            // Supplementary groups and the group are dropped before the user id, because after
            // setuid the process could no longer change them. The check that follows requires
            // setuid(0) to fail, which shows root cannot be regained.
            if (::setgroups(0, nullptr) != 0 || ::setgid(unprivileged_id) != 0 || ::setuid(unprivileged_id) != 0)
                child_fail("cannot become the unprivileged user");
            if (::getuid() != unprivileged_id || ::geteuid() != unprivileged_id || ::setuid(0) == 0)
                child_fail("privileges were not dropped");
        }
        ::execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails.
        child_fail("cannot run the program");
    }
    ::close(out_fd);
    ::close(err_fd);
    ::close(stdin_fd);
    if (writer_fd >= 0) {
        // Writes the bytes, resuming after partial writes: if 100 bytes get 64 written, the next
        // write sends the other 36. With stdin_repeats it starts over at the end. Each poll waits
        // at most 50 ms, so a stop request is seen within that time.
        m_stdin_writer = std::thread([this, writer_fd, repeats = launch.stdin_repeats, bytes = std::move(*launch.stdin_bytes)] {
            std::size_t done = 0;
            while (!m_stop_writer) {
                if (done == bytes.size()) {
                    // Repeating an empty buffer would spin without writing anything, so it stops
                    // instead.
                    if (!repeats || bytes.empty())
                        break;
                    done = 0;
                }
                pollfd p { writer_fd, POLLOUT, 0 };
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                ssize_t w = ::write(writer_fd, bytes.data() + done, bytes.size() - done);
                if (w > 0)
                    done += static_cast<std::size_t>(w);
                else if (w < 0 && errno != EAGAIN && errno != EINTR)
                    break; // the reader has gone
            }
            ::close(writer_fd);
        });
    }
    // Without automation there is no channel to open. The caller only waits for the exit.
    if (!launch.automation)
        return;
    try {
        connect(30s);
    } catch (...) {
        // The destructor does not run for a half-built object: leave no child or thread behind.
        if (!m_exit) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        stop_stdin_writer();
        throw;
    }
}

FilesProcess::~FilesProcess()
{
    // The child is killed only if it has not already been reaped.
    if (!m_exit && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    stop_stdin_writer();
    if (m_fd >= 0)
        ::close(m_fd);
}

void FilesProcess::stop_stdin_writer()
{
    // The flag is set before join, so the writer leaves its loop at the next poll timeout at the
    // latest.
    m_stop_writer = true;
    if (m_stdin_writer.joinable())
        m_stdin_writer.join();
}

void FilesProcess::reconnect()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // Bytes left over from the old connection are discarded so they cannot be read as an answer on
    // the new one.
    m_buffer.clear();
    connect(10s);
}

// Retries every 10 ms until the program's socket accepts, so the program has time to create it. If
// the program exits first, the Exit is stored, so finish later returns it without waiting. Its
// status is the exit code, or 128 plus the signal number, for example 137 for SIGKILL.
void FilesProcess::connect(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_socket.c_str(), sizeof address.sun_path - 1);
    while (true) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            m_fd = fd;
            return;
        }
        ::close(fd);
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exit = Exit { WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), out(), err() };
            throw std::runtime_error("files ended (status " + std::to_string(m_exit->status)
                + ") before its automation channel opened; stderr:\n" + m_exit->err);
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the automation channel did not open in time; stderr:\n" + err());
        std::this_thread::sleep_for(10ms);
    }
}

// Returns one line without its newline and keeps any bytes after it for the next call. Each poll
// waits only for the time left before the deadline. A read of 0 bytes means the program closed the
// channel.
std::string FilesProcess::read_line(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (auto nl = m_buffer.find('\n'); nl != std::string::npos) {
            auto line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("no answer from files in time");
        pollfd p { m_fd, POLLIN, 0 };
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[65536];
        ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n == 0)
            throw std::runtime_error("files closed the automation channel; stderr:\n" + err());
        if (n < 0 && errno != EINTR)
            throw std::runtime_error(std::string("reading the channel failed: ") + std::strerror(errno));
        if (n > 0)
            m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

json FilesProcess::request_line(std::string const& line)
{
    if (m_fd < 0)
        throw std::runtime_error("no automation channel");
    std::string out = line + "\n";
    std::size_t done = 0;
    while (done < out.size()) {
        // send stops on partial writes only to resume. MSG_NOSIGNAL keeps a closed socket from
        // raising SIGPIPE during this call.
        ssize_t w = ::send(m_fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        // The program may drop a client mid-line; its answer can still be waiting to be read.
        if (w < 0 && (errno == EPIPE || errno == ECONNRESET))
            break;
        if (w <= 0)
            throw std::runtime_error(std::string("writing the channel failed: ") + std::strerror(errno));
        done += static_cast<std::size_t>(w);
    }
    auto answer = read_line(20s);
    // Parsing without exceptions lets a malformed answer be reported together with its text.
    auto parsed = json::parse(answer, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        throw std::runtime_error("an answer is not a JSON object: " + answer);
    return parsed;
}

json FilesProcess::request(json request)
{
    // A caller-supplied id is kept. Otherwise ids count up per process, and the answer must carry
    // the same one.
    if (!request.contains("id"))
        request["id"] = m_next_id++;
    auto answer = request_line(request.dump());
    if (answer["id"] != request["id"])
        throw std::runtime_error("answer " + answer.dump() + " does not echo the id of " + request.dump());
    return answer;
}

json FilesProcess::result(json req)
{
    auto answer = request(req);
    // A request that the program answered but failed throws, with both the request and the answer
    // in the message.
    if (answer["ok"] != true)
        throw std::runtime_error("request " + req.dump() + " failed: " + answer.dump());
    return answer["result"];
}

json FilesProcess::invoke(std::string address, int kind, json payload)
{
    return result({ { "op", "invoke" }, { "address", std::move(address) }, { "kind", kind }, { "payload", std::move(payload) } });
}

void FilesProcess::key(std::string key, std::vector<std::string> mods)
{
    result({ { "op", "input" }, { "event", { { "type", "key" }, { "key", std::move(key) }, { "mods", mods } } } });
}

void FilesProcess::click(double x, double y, int times)
{
    // Each of the given number of clicks is a press followed by a release at the same point;
    // double_click_row passes 2.
    for (int i = 0; i < times; ++i) {
        for (char const* type : { "pointer_down", "pointer_up" })
            result({ { "op", "input" }, { "event", { { "type", type }, { "button", "primary" }, { "x", x }, { "y", y } } } });
    }
}

// Polls a fresh snapshot every 20 ms and returns the first one that satisfies the predicate. On
// timeout it throws with the last snapshot.
json FilesProcess::wait_for(std::function<bool(json const&)> ready, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto s = snapshot();
        if (ready(s))
            return s;
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the awaited state did not come; last snapshot: " + s.dump());
        std::this_thread::sleep_for(20ms);
    }
}

Exit FilesProcess::finish(std::chrono::milliseconds timeout)
{
    if (m_exit)
        return *m_exit;
    if (m_fd >= 0) {
        try {
            // Errors from the quit request are ignored. The exit status and standard error
            // collected by wait_exit show how the program ended.
            request({ { "op", "quit" } });
        } catch (std::exception const&) {
            // The exit status and standard error tell what happened.
        }
    }
    return wait_exit(timeout);
}

Exit FilesProcess::wait_exit(std::chrono::milliseconds timeout)
{
    if (m_exit)
        return *m_exit;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    bool killed = false;
    // Polls every 10 ms. After the timeout the child is killed and reaped, and a note saying so is
    // appended to its standard error.
    while (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    // The writer thread is stopped only after the child has ended, so the child's input is not cut
    // off while it still runs.
    stop_stdin_writer();
    Exit exit { WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), out(), err() };
    if (killed)
        exit.err += "\n[e2e: killed after waiting " + std::to_string(timeout.count()) + " ms]";
    m_exit = exit;
    return exit;
}

std::string FilesProcess::out() const { return read_file(m_out_path); }

std::string FilesProcess::err() const { return read_file(m_err_path); }

// ---- Helpers -----------------------------------------------------------------------------

std::string exit_problems(Exit const& exit)
{
    // An empty string means the program exited with 0 and no sanitizer marker appears in its
    // standard error. Only the first marker found is named, and the full standard error follows.
    std::string problems;
    if (exit.status != 0)
        problems += "exit status " + std::to_string(exit.status) + "; ";
    for (char const* marker : { "AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:" }) {
        if (exit.err.find(marker) != std::string::npos) {
            problems += std::string("sanitizer report (") + marker + "); ";
            break;
        }
    }
    if (!problems.empty())
        problems += "stderr:\n" + exit.err;
    return problems;
}

// Hashes each entry as an 8-byte little-endian name length, then the name bytes, then a folder
// flag byte. The length prefix keeps ("ab", "c") distinct from ("a", "bc"). For example, the file
// "a.txt" contributes 05 00 00 00 00 00 00 00, the five name bytes, and 00. The result is the
// SHA-256 digest as 64 hex characters.
std::string order_hash(std::vector<std::pair<std::string, bool>> const& entries)
{
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    for (auto const& [name, is_dir] : entries) {
        unsigned char length[8];
        uint64_t n = name.size();
        for (int i = 0; i < 8; ++i)
            length[i] = static_cast<unsigned char>(n >> (8 * i));
        unsigned char flag = is_dir ? 1 : 0;
        crypto_hash_sha256_update(&state, length, sizeof length);
        crypto_hash_sha256_update(&state, reinterpret_cast<unsigned char const*>(name.data()), name.size());
        crypto_hash_sha256_update(&state, &flag, 1);
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// Searches depth first, checking a node before its children, and returns the first match. The
// pointer refers into the given tree and is valid only while that tree exists.
json const* find_node(json const& tree, std::function<bool(json const&)> const& match)
{
    if (match(tree))
        return &tree;
    if (auto it = tree.find("children"); it != tree.end() && it->is_array()) {
        for (auto const& child : *it) {
            if (auto const* found = find_node(child, match))
                return found;
        }
    }
    return nullptr;
}

json const* find_node(json const& tree, std::string const& id)
{
    return find_node(tree, [&](json const& n) { return n.value("id", "") == id; });
}

// Bounds are read as [left, top, right, bottom]; for example, [10, 20, 110, 40] has its centre at
// (60, 30).
std::pair<double, double> centre(json const& node)
{
    auto const& b = node.at("bounds");
    return { (b[0].get<double>() + b[2].get<double>()) / 2, (b[1].get<double>() + b[3].get<double>()) / 2 };
}

}
