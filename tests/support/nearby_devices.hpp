// The user's devices for Nearby Send tests: key pairs from a seed byte, the trusted identity
// directory that certifies them, and a runtime process per device.
#pragma once

#include "platform/services/identity/device_certificate.hpp"
#include "platform/ui/hex.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace files_test::nearby {

namespace fs = std::filesystem;
namespace pid = platform::services::identity;
using Json = nlohmann::json;

inline pid::KeyPair pair_of(std::uint8_t n)
{
    std::array<std::uint8_t, 32> seed {};
    seed.fill(n);
    return pid::key_pair_from_seed(seed);
}

inline Json bytes(auto const& b) { return Json(std::vector<int>(b.begin(), b.end())); }

// A device certificate signed by `owner` for the device whose key comes from `device`.
inline Json certificate(pid::KeyPair const& owner, std::uint8_t device, std::string label,
    std::optional<std::uint64_t> expires_at_ns = {})
{
    pid::DeviceCert c;
    c.user_public_key = owner.public_key;
    c.device_public_key = pair_of(device).public_key;
    c.device_label = std::move(label);
    c.issued_at_ns = 1;
    c.capabilities.can_own_workspaces = true;
    c.expires_at_ns = expires_at_ns;
    if (!pid::sign_certificate(c, owner.secret_key))
        throw std::runtime_error("cannot sign a device certificate");
    Json cert = { { "user_public_key", bytes(c.user_public_key) }, { "device_public_key", bytes(c.device_public_key) },
        { "device_label", c.device_label },
        { "capabilities", { { "can_own_workspaces", true }, { "can_admit_devices", false }, { "can_act_as_host", false }, { "can_read_all_workspaces", false } } },
        { "issued_at_ns", c.issued_at_ns }, { "signature", bytes(c.signature) } };
    if (expires_at_ns)
        cert["expires_at_ns"] = *expires_at_ns;
    return { { "certificate", cert } };
}

// One person, `owner`, with these devices (seed byte, label).
inline Json person(std::uint8_t owner, std::string name, std::vector<std::pair<std::uint8_t, std::string>> devices)
{
    auto const key = pair_of(owner);
    Json certs = Json::array();
    for (auto const& [seed, label] : devices)
        certs.push_back(certificate(key, seed, label));
    return { { "root_public_key", bytes(key.public_key) }, { "display_name", std::move(name) }, { "devices", certs } };
}

inline void write_identities(fs::path const& file, std::vector<Json> people)
{
    std::ofstream(file) << Json { { "schema_version", 2 }, { "humans", people } }.dump();
}

// One device's runtime process, started from the built program; it can be killed and started again.
class RuntimeProcess {
public:
    // The device key comes from `seed`; the process listens at `socket`. The program is the one
    // built in $FILES_BUILD_DIR unless `binary` names it.
    RuntimeProcess(fs::path const& root, std::string const& name, std::uint8_t seed, fs::path const& identities,
        fs::path const& rendezvous, fs::path const& destination, std::string binary = {})
        : socket((root / (name + ".sock")).string())
    {
        fs::create_directories(destination);
        auto key = root / (name + ".key");
        std::array<std::uint8_t, 32> s {};
        s.fill(seed);
        std::ofstream(key) << platform::to_hex(s);
        if (binary.empty())
            binary = std::string(std::getenv("FILES_BUILD_DIR")) + "/services/nearby/files-nearby";
        m_args = { binary, "serve", "--device-key", key.string(), "--identities", identities.string(),
            "--rendezvous", rendezvous.string(), "--socket", socket, "--destination", destination.string(),
            "--state", (root / (name + ".state")).string() };
        start();
    }
    ~RuntimeProcess() { stop(SIGTERM); }
    RuntimeProcess(RuntimeProcess const&) = delete;
    RuntimeProcess& operator=(RuntimeProcess const&) = delete;

    void start()
    {
        fs::remove(socket);
        m_pid = ::fork();
        if (m_pid == 0) {
            std::vector<char*> argv;
            for (auto& a : m_args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        for (int i = 0; i < 500 && !fs::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void stop(int signal)
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, signal);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    std::string socket;

private:
    std::vector<std::string> m_args;
    pid_t m_pid = -1;
};

}
