// Two nearby runtimes of one person on this machine, driven through the toolkit's request channel:
// devices, consent, a folder sent byte for byte, numbered names, declining and uncertified devices.
#include "platform/services/identity/device_certificate.hpp"
#include "platform/ui/hex.hpp"
#include "platform/ui/host_requests/nearby_channel.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace pid = platform::services::identity;
namespace nearby = platform::ui::nearby;
using Json = nlohmann::json;

pid::KeyPair pair_of(std::uint8_t n)
{
    std::array<std::uint8_t, 32> seed {};
    seed.fill(n);
    return pid::key_pair_from_seed(seed);
}

Json bytes(auto const& b) { return Json(std::vector<int>(b.begin(), b.end())); }

Json certificate(pid::KeyPair const& owner, std::uint8_t device, std::string label)
{
    pid::DeviceCert c;
    c.user_public_key = owner.public_key;
    c.device_public_key = pair_of(device).public_key;
    c.device_label = std::move(label);
    c.issued_at_ns = 1;
    c.capabilities.can_own_workspaces = true;
    EXPECT_TRUE(pid::sign_certificate(c, owner.secret_key));
    return { { "certificate",
        { { "user_public_key", bytes(c.user_public_key) }, { "device_public_key", bytes(c.device_public_key) },
            { "device_label", c.device_label },
            { "capabilities", { { "can_own_workspaces", true }, { "can_admit_devices", false }, { "can_act_as_host", false }, { "can_read_all_workspaces", false } } },
            { "issued_at_ns", c.issued_at_ns }, { "signature", bytes(c.signature) } } } };
}

// One runtime process, ended by its process id.
class Runtime {
public:
    Runtime(fs::path const& root, std::string const& name, std::uint8_t seed, fs::path const& identities, fs::path const& rendezvous)
        : socket((root / (name + ".sock")).string())
        , destination(root / (name + "-downloads"))
    {
        fs::create_directories(destination);
        auto key = root / (name + ".key");
        std::array<std::uint8_t, 32> s {};
        s.fill(seed);
        std::ofstream(key) << platform::to_hex(s);
        std::string binary = std::string(std::getenv("FILES_BUILD_DIR")) + "/services/nearby/files-nearby";
        std::vector<std::string> args = { binary, "serve", "--device-key", key.string(), "--identities", identities.string(),
            "--rendezvous", rendezvous.string(), "--socket", socket, "--destination", destination.string() };
        m_pid = ::fork();
        if (m_pid == 0) {
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        for (int i = 0; i < 200 && !fs::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        channel = std::make_unique<nearby::NearbyChannel>("so.zarn.file-explorer", socket, [] {});
    }
    ~Runtime()
    {
        channel.reset();
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }

    nearby::Response ask(nearby::Request request)
    {
        auto id = ++m_next;
        channel->submit({ { id, std::move(request) } });
        for (int i = 0; i < 500; ++i) {
            for (auto& [answered, response] : channel->take_answers())
                if (answered == id)
                    return response;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return nearby::TransportFailure { "test gave up" };
    }
    nearby::Snapshot snapshot() { return std::get<nearby::Snapshot>(ask(nearby::SnapshotRequest {})); }
    // Polls until `test` holds for the snapshot, at most ten seconds.
    nearby::Snapshot wait_for(std::function<bool(nearby::Snapshot const&)> test)
    {
        nearby::Snapshot s;
        for (int i = 0; i < 500; ++i) {
            s = snapshot();
            if (test(s))
                return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the runtime never reached the state waited for";
        return s;
    }

    std::string socket;
    fs::path destination;
    std::unique_ptr<nearby::NearbyChannel> channel;

private:
    pid_t m_pid = -1;
    std::uint64_t m_next = 0;
};

class NearbyRuntimes : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto ana = pair_of(1), bob = pair_of(2);
        Json doc = { { "schema_version", 2 },
            { "humans",
                { { { "root_public_key", bytes(ana.public_key) }, { "display_name", "Ana" },
                      { "devices", { certificate(ana, 10, "Ana's laptop"), certificate(ana, 11, "Ana's desktop") } } },
                    { { "root_public_key", bytes(bob.public_key) }, { "display_name", "Bob" }, { "devices", { certificate(bob, 12, "Bob's phone") } } } } } };
        std::ofstream(dir / "identities.json") << doc.dump();
        laptop.emplace(dir.path(), "laptop", 10, dir / "identities.json", dir / "rendezvous");
        desktop.emplace(dir.path(), "desktop", 11, dir / "identities.json", dir / "rendezvous");
        phone.emplace(dir.path(), "phone", 12, dir / "identities.json", dir / "rendezvous");
    }

    nearby::Device device(Runtime& from, std::string const& label)
    {
        for (auto const& d : from.snapshot().devices)
            if (d.label == label)
                return d;
        ADD_FAILURE() << "no device " << label;
        return {};
    }

    files_test::TempDir dir;
    std::optional<Runtime> laptop, desktop, phone;
};

TEST_F(NearbyRuntimes, AFolderArrivesWholeAfterConsentAndNeverReplacesAnything)
{
    auto devices = laptop->snapshot().devices;
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].label, "Ana's desktop");
    EXPECT_TRUE(devices[0].certified);
    EXPECT_FALSE(devices[1].certified); // Bob's phone is another person's

    auto source = dir / "Project";
    fs::create_directories(source / "sub");
    for (int i = 0; i < 100; ++i)
        std::ofstream(source / (i % 2 ? "sub" : ".") / ("file " + std::to_string(i) + ".txt")) << std::string(static_cast<std::size_t>(i) * 997, char('a' + i % 26));
    fs::create_symlink("sub/file 1.txt", source / "link");
    auto target = device(*laptop, "Ana's desktop");

    for (std::string expected : { "Project", "Project 2" }) {
        ASSERT_TRUE(std::holds_alternative<nearby::Queued>(laptop->ask(nearby::SendRequest { target.id, source.string() })));
        auto offered = desktop->wait_for([](auto const& s) { return !s.transfers.empty() && s.transfers.back().awaiting_decision; });
        auto const& offer = offered.transfers.back();
        EXPECT_EQ(offer.name, "Project");
        EXPECT_EQ(offer.device, "Ana's laptop");
        ASSERT_FALSE(offered.destinations.empty());
        EXPECT_TRUE(std::holds_alternative<nearby::Ok>(
            desktop->ask(nearby::DecideRequest { offer.id, offered.destinations[0].id, false })));
        laptop->wait_for([](auto const& s) { return !s.transfers.empty() && s.transfers.back().state == 4; });
        auto arrived = desktop->destination / expected;
        ASSERT_TRUE(fs::is_directory(arrived)) << expected;
        for (auto const& e : fs::recursive_directory_iterator(source)) {
            auto copy = arrived / e.path().lexically_relative(source);
            if (fs::is_symlink(fs::symlink_status(e.path()))) {
                EXPECT_EQ(fs::read_symlink(copy), fs::read_symlink(e.path()));
            } else if (e.is_regular_file()) {
                std::ifstream a(e.path(), std::ios::binary), b(copy, std::ios::binary);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {})) << copy;
            }
        }
    }
    // Nothing half-made is left beside the items.
    std::size_t entries = 0;
    for ([[maybe_unused]] auto const& e : fs::directory_iterator(desktop->destination))
        ++entries;
    EXPECT_EQ(entries, 2u);
}

TEST_F(NearbyRuntimes, DecliningLeavesNothingAndOtherPeoplesDevicesAreRefused)
{
    auto file = dir / "note.txt";
    std::ofstream(file) << "hello";
    auto target = device(*laptop, "Ana's desktop");
    ASSERT_TRUE(std::holds_alternative<nearby::Queued>(laptop->ask(nearby::SendRequest { target.id, file.string() })));
    auto offered = desktop->wait_for([](auto const& s) { return !s.transfers.empty() && s.transfers.back().awaiting_decision; });
    EXPECT_TRUE(std::holds_alternative<nearby::Ok>(desktop->ask(nearby::DecideRequest { offered.transfers.back().id, std::nullopt, false })));
    laptop->wait_for([](auto const& s) { return !s.transfers.empty() && s.transfers.back().state == 6; });
    EXPECT_TRUE(fs::is_empty(desktop->destination));

    auto stranger = device(*laptop, "device " + platform::to_hex(std::span(pair_of(12).public_key.data(), 6)));
    auto refused = laptop->ask(nearby::SendRequest { stranger.id, file.string() });
    ASSERT_TRUE(std::holds_alternative<nearby::Failed>(refused));
}

}
