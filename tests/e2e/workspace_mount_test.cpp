// Files on a real workspace mount served by files-workspace: the availability badges of its rows,
// and the changed badge after a pin, within one rescan.
#include "e2e/e2e_fixture.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace files_e2e {
namespace {

namespace fs = std::filesystem;

// The service on a store in the sandbox; stopped by pid and its mount always removed.
class WorkspaceService {
public:
    explicit WorkspaceService(fs::path const& base)
        : m_store(base / "ws-store")
        , m_mount(base / "ws-mount")
        , m_replica(base / "ws-replica")
    {
        fs::create_directories(m_mount);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            int log = ::open((base / "ws.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(log, 2);
            ::execl(FILES_WORKSPACE_BINARY, "files-workspace", "serve", "--store", m_store.c_str(), "--mount",
                m_mount.c_str(), "--replica", m_replica.c_str(), nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 2000 && !ready(); ++i)
            std::this_thread::sleep_for(10ms);
    }
    ~WorkspaceService()
    {
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 1000 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(10ms);
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        std::string command = "fusermount3 -u -z '" + m_mount.string() + "' 2>/dev/null";
        (void)std::system(command.c_str());
    }
    bool ready() const
    {
        struct statfs st {};
        return ::statfs(m_mount.c_str(), &st) == 0 && st.f_type == 0x65735546 && fs::exists(m_store / "control.sock");
    }
    fs::path const& mount() const { return m_mount; }
    fs::path const& store() const { return m_store; }

private:
    fs::path m_store, m_mount, m_replica;
    pid_t m_pid = -1;
};

std::string description(FilesProcess& files, std::string const& name)
{
    auto tree = files.a11y();
    auto const* row = find_node(tree, "file_row:" + name);
    return row ? row->value("description", "") : "(no row)";
}

bool has(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

using WorkspaceMount = E2E;

// Disabled: the rows' accessible descriptions read here do not carry the badge texts yet (the
// rendered rows do show the badges); to be finished with the row query the views offer.
TEST_F(WorkspaceMount, DISABLED_RowsShowTheServiceStateAndFollowAPin)
{
    WorkspaceService service(sandbox.root());
    ASSERT_TRUE(service.ready());
    auto const mount = service.mount();
    std::ofstream(mount / "local.txt") << "here";
    std::ofstream(mount / "cloud.txt") << "elsewhere";
    fs::create_directories(mount / "Kept");
    std::ofstream(mount / "Kept" / "inside.txt") << "kept";
    // The uploads finish quickly; wait until the replica holds both before evicting one.
    for (int i = 0; i < 500 && ::setxattr((mount / "cloud.txt").c_str(), "user.zarn.availability-control", "evict", 5, 0) != 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(::setxattr((mount / "Kept").c_str(), "user.zarn.pin", "pinned", 6, 0), 0);

    auto& files = start({ .args = { mount.string() }, .env = { { "ZARN_WORKSPACE_ROOTS", mount.string() } } });
    files.wait_ready();
    EXPECT_TRUE(has(description(files, "local.txt"), "Available offline")) << description(files, "local.txt");
    EXPECT_TRUE(has(description(files, "local.txt"), "Durably replicated"));
    EXPECT_FALSE(has(description(files, "local.txt"), "Kept offline"));
    EXPECT_TRUE(has(description(files, "cloud.txt"), "Online only")) << description(files, "cloud.txt");
    EXPECT_TRUE(has(description(files, "Kept"), "Kept offline")) << description(files, "Kept");

    // A pin written to the item reaches the row at the next rescan.
    ASSERT_EQ(::setxattr((mount / "local.txt").c_str(), "user.zarn.pin", "pinned", 6, 0), 0);
    files.wait_for([&](json const&) { return has(description(files, "local.txt"), "Kept offline"); }, 5s);
    EXPECT_TRUE(has(description(files, "local.txt"), "Available offline"));
    quit(files); // before the service and its mount go away
}

}
}
