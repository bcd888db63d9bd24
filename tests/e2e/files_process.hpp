// Runs the built program in a child process with its own temporary home and drives it through
// the automation channel, one JSON line per request and answer.
#pragma once

#include "support/temp_dir.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace files_e2e {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The user an unprivileged child runs as ("nobody").
constexpr uid_t unprivileged_id = 65534;

// A temporary home with the XDG folders inside it; `home` is also the default start folder.
class Sandbox {
public:
    Sandbox();
    std::filesystem::path const& root() const { return m_dir.path(); }
    std::filesystem::path home() const { return m_dir / "home"; }
    std::filesystem::path config() const { return m_dir / "config"; }
    std::filesystem::path state() const { return m_dir / "state"; }
    std::filesystem::path data() const { return m_dir / "data"; }
    // Creates a folder (and its parents) below the home folder; returns its path.
    std::filesystem::path folder(std::string_view relative) const;
    // Writes a file below the home folder; returns its path.
    std::filesystem::path file(std::string_view relative, std::string_view content = {}) const;
    // Hands the whole tree to the unprivileged user, so a child running as that user can use it.
    void give_to_unprivileged_user() const;

private:
    files_test::TempDir m_dir;
};

struct Launch {
    // Arguments after the program's own "--headless --automation SOCKET".
    std::vector<std::string> args {};
    // Variables to set (a value) or remove (nullopt), over the sandbox's defaults.
    std::map<std::string, std::optional<std::string>> env {};
    std::optional<std::filesystem::path> cwd {};
    // Standard input: /dev/null when absent, else a pipe fed with these bytes and then closed.
    std::optional<std::string> stdin_bytes {};
    // Write stdin_bytes over and over until the program ends, as an endless writer would.
    bool stdin_repeats = false;
    // Run as the unprivileged user (needs root; the test fails when that cannot be done).
    bool unprivileged = false;
    bool headless = true;
    bool automation = true;
    // Serve the channel here instead of a fresh path in the sandbox.
    std::optional<std::filesystem::path> socket {};
    // A program that starts Files itself (with the arguments above passed on by the caller's own
    // means): it runs instead of Files, and the channel is looked for at `socket`.
    std::vector<std::string> launcher {};
};

struct Exit {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

class FilesProcess {
public:
    // Starts the program; with automation, waits until the channel answers.
    FilesProcess(Sandbox const& sandbox, Launch launch);
    ~FilesProcess();
    FilesProcess(FilesProcess const&) = delete;
    FilesProcess& operator=(FilesProcess const&) = delete;

    pid_t pid() const { return m_pid; }
    // Drops the current connection and opens a new one.
    void reconnect();

    // One request and its answer; throws when the channel breaks or times out.
    json request(json request);
    // Sends a raw line (no line end) and reads one answer line.
    json request_line(std::string const& line);
    // The "result" of a request that must succeed.
    json result(json request);

    json snapshot() { return result({ { "op", "snapshot" } }); }
    json a11y() { return result({ { "op", "a11y" } }); }
    json invoke(std::string address, int kind, json payload);
    void key(std::string key, std::vector<std::string> mods = {});
    void click(double x, double y, int times = 1);
    // Polls the snapshot until `ready` holds; returns the last snapshot (throws on timeout).
    json wait_for(std::function<bool(json const&)> ready, std::chrono::milliseconds timeout = 10s);
    json wait_ready() { return wait_for([](json const& s) { return s["ready"] == true; }); }

    // Sends "quit" and reaps the child (killing it after a timeout).
    Exit finish(std::chrono::milliseconds timeout = 15s);
    // Waits for a child that ends by itself (killing it after the timeout).
    Exit wait_exit(std::chrono::milliseconds timeout = 15s);
    bool finished() const { return m_exit.has_value(); }
    std::string out() const;
    std::string err() const;

private:
    void connect(std::chrono::milliseconds timeout);
    std::string read_line(std::chrono::milliseconds timeout);
    void stop_stdin_writer();

    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_buffer;
    std::filesystem::path m_socket;
    std::filesystem::path m_out_path;
    std::filesystem::path m_err_path;
    std::thread m_stdin_writer;
    std::atomic<bool> m_stop_writer = false;
    std::optional<Exit> m_exit;
    int64_t m_next_id = 1;
};

// Problems that must fail a test: a non-zero exit or a sanitizer report.
std::string exit_problems(Exit const& exit);

// SHA-256 over (name length as 64-bit little-endian, name, folder byte) per entry, in lowercase hex.
std::string order_hash(std::vector<std::pair<std::string, bool>> const& entries);

// The first node of an accessibility tree that satisfies `match`, depth first.
json const* find_node(json const& tree, std::function<bool(json const&)> const& match);
json const* find_node(json const& tree, std::string const& id);
// The centre of a node's bounds.
std::pair<double, double> centre(json const& node);

}
