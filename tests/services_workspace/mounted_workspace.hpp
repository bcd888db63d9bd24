// A files-workspace daemon serving a temporary store at a temporary mount, for one test; it is always
// stopped and the mount always taken away, however the test ends.
#pragma once

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace workspace_test {

struct DaemonOptions {
    bool replica = true;
    // A WebDAV collection to use as the replica instead of the folder (credentials from the environment).
    std::string replica_url;
    std::string device = "test-device";
    std::string record_index = "v3";
    std::optional<std::string> identity; // --identity FILE
    bool fsync = true;
    // Another folder as the replica (two daemons sharing one), and more options for `serve`.
    std::optional<std::filesystem::path> replica_folder;
    std::vector<std::string> extra;
};

struct Finished {
    int status = -1; // exit status, or 128 + signal
    std::string log;
};

// Runs `files-workspace ARGS` to its end (for the refusals), with a deadline.
Finished run_to_end(std::vector<std::string> const& args);

class MountedWorkspace {
public:
    explicit MountedWorkspace(DaemonOptions options = {});
    ~MountedWorkspace();
    MountedWorkspace(MountedWorkspace const&) = delete;
    MountedWorkspace& operator=(MountedWorkspace const&) = delete;

    // Starts the daemon and waits until the mount answers; false (with the log) when it did not.
    [[nodiscard]] bool start();
    // Ends the daemon with the signal and waits for it; answers its exit status (128 + signal when killed).
    int stop(int signal = SIGTERM);

    std::filesystem::path const& mount() const { return m_mount; }
    std::filesystem::path const& store() const { return m_store; }
    std::filesystem::path const& replica() const { return m_replica; }
    std::filesystem::path path(std::string_view relative) const { return m_mount / relative; }
    std::filesystem::path scratch(std::string_view name) const { return m_dir / name; }
    std::string log() const;
    pid_t pid() const { return m_pid; }

    // One control request through the daemon's socket; the answer, or "error: …".
    std::string control(std::string const& request) const;
    // A file written with `content`, uploaded and then evicted: its bytes only in the replica.
    std::filesystem::path evicted(std::string const& name, std::string const& content) const;

private:
    files_test::TempDir m_dir;
    DaemonOptions m_options;
    std::filesystem::path m_store, m_mount, m_replica, m_log;
    pid_t m_pid = -1;
};

// A test with one workspace, mounted before the test runs.
class OneWorkspace : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_ws.start()); }
    std::filesystem::path evicted(std::string const& name, std::string const& content) { return m_ws.evicted(name, content); }
    MountedWorkspace m_ws;
};

// Bytes that change from one position to the next (and with the seed), so a misplaced piece shows.
std::string pattern(std::size_t size, unsigned seed);

// Makes a stopped store's catalog look as the program of schema `version` left it: the tables of
// later schema steps dropped and the version set back.
[[nodiscard]] bool downgrade_catalog(std::filesystem::path const& store, int version);

bool is_fuse_mount(std::filesystem::path const& path);
void lazy_unmount(std::filesystem::path const& path);

// Whole-file helpers through the mount; errno is kept for the caller on failure.
bool write_file(std::filesystem::path const& path, std::string_view content);
std::optional<std::string> read_file(std::filesystem::path const& path);
// Value of an attribute, or nothing (errno tells why).
std::optional<std::string> attribute(std::filesystem::path const& path, char const* name);
// 0 or the errno of the write.
int set_attribute(std::filesystem::path const& path, char const* name, std::string_view value);
std::vector<std::string> attribute_names(std::filesystem::path const& path);
// The same on an open descriptor, as the checked-history attributes are read and written.
std::optional<std::string> fd_attribute(int fd, std::string const& name);
int fd_set_attribute(int fd, std::string const& name, std::string_view value);

}
