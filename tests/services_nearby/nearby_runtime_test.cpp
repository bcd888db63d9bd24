// Two nearby runtimes of one person on this machine, driven through the toolkit's request channel:
// devices, consent, a folder sent byte for byte, numbered names, declining and uncertified devices.
#include "platform/services/identity/device_certificate.hpp"
#include "platform/ui/hex.hpp"
#include "platform/ui/host_requests/nearby_channel.hpp"
#include "support/nearby_devices.hpp"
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

// One runtime process and the channel the test asks it through.
class Runtime : public files_test::nearby::RuntimeProcess {
public:
    // Each runtime receives into its own folder, root/<name>-downloads. seed is the device number
    // used in the identities file, and all runtimes share one identities file and one rendezvous
    // folder.
    Runtime(fs::path const& root, std::string const& name, std::uint8_t seed, fs::path const& identities, fs::path const& rendezvous)
        : RuntimeProcess(root, name, seed, identities, rendezvous, root / (name + "-downloads"))
        , destination(root / (name + "-downloads"))
    {
        // The channel opens at construction, so ask works as soon as the object exists.
        connect();
    }
    // The channel is released in the destructor body, which runs before the RuntimeProcess base is
    // destroyed.
    ~Runtime() { channel.reset(); }

    void start()
    {
        RuntimeProcess::start();
        connect();
    }
    // The channel is released before the process is signalled. start opens a new one, so after a
    // restart requests go through a fresh channel.
    void stop(int signal)
    {
        channel.reset();
        RuntimeProcess::stop(signal);
    }
    // The callback is empty because answers are collected by polling take_answers.
    void connect() { channel = std::make_unique<nearby::NearbyChannel>("so.zarn.file-explorer", socket, [] {}); }

    // Each request gets the next number from m_next so that its answer can be picked out. Answers
    // with other numbers taken in the same call are dropped. Polling runs 3000 times at 10 ms,
    // about 30 seconds, and then returns a TransportFailure instead of blocking.
    nearby::Response ask(nearby::Request request)
    {
        auto id = ++m_next;
        channel->submit({ { id, std::move(request) } });
        // Generous: under a loaded machine a runtime may take seconds to answer.
        for (int i = 0; i < 3000; ++i) {
            for (auto& [answered, response] : channel->take_answers())
                if (answered == id)
                    return response;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return nearby::TransportFailure { "test gave up" };
    }
    // A runtime just started may not answer its first request; ask again before giving up.
    nearby::Snapshot snapshot()
    {
        // Up to five tries 200 ms apart. If none brings a Snapshot, the failure is recorded and an
        // empty snapshot is returned so the test can go on.
        for (int attempt = 0; attempt < 5; ++attempt) {
            auto response = ask(nearby::SnapshotRequest {});
            if (auto* s = std::get_if<nearby::Snapshot>(&response))
                return std::move(*s);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ADD_FAILURE() << "the runtime answered no snapshot";
        return {};
    }
    // Polls until `test` holds for the snapshot, by default at most ten seconds.
    nearby::Snapshot wait_for(std::function<bool(nearby::Snapshot const&)> test, int seconds = 10)
    {
        nearby::Snapshot s;
        // seconds * 50 rounds of 20 ms, so 10 seconds gives 500 rounds. Each snapshot call also
        // takes time, so the real wait can run longer.
        for (int i = 0; i < seconds * 50; ++i) {
            s = snapshot();
            if (test(s))
                return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The last snapshot seen is returned, so callers can still read from it after the recorded
        // failure.
        ADD_FAILURE() << "the runtime never reached the state waited for";
        return s;
    }

    fs::path destination;
    std::unique_ptr<nearby::NearbyChannel> channel;

private:
    // Last request number used; incremented before each submit, so the first request is 1.
    std::uint64_t m_next = 0;
};

// Starts three runtimes that share one identities file and one rendezvous folder, each with its
// own downloads folder under the temporary directory.
class NearbyRuntimes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ana owns devices 10 and 11 and Bob owns device 12. The laptop, desktop and phone use
        // those numbers, so the laptop and desktop belong to one person and the phone to another.
        files_test::nearby::write_identities(dir / "identities.json",
            { files_test::nearby::person(1, "Ana", { { 10, "Ana's laptop" }, { 11, "Ana's desktop" } }),
                files_test::nearby::person(2, "Bob", { { 12, "Bob's phone" } }) });
        // The runtimes are held in optionals so they are built only after the identities file they
        // read has been written.
        laptop.emplace(dir.path(), "laptop", 10, dir / "identities.json", dir / "rendezvous");
        desktop.emplace(dir.path(), "desktop", 11, dir / "identities.json", dir / "rendezvous");
        phone.emplace(dir.path(), "phone", 12, dir / "identities.json", dir / "rendezvous");
    }

    // Finds a device by label in the given runtime's snapshot. If none matches, a failure is
    // recorded and a default Device is returned.
    nearby::Device device(Runtime& from, std::string const& label)
    {
        for (auto const& d : from.snapshot().devices)
            if (d.label == label)
                return d;
        ADD_FAILURE() << "no device " << label;
        return {};
    }

    // A sparse file of 256 MiB: long enough to stream that a cancel or a kill lands mid-stream.
    fs::path large_file()
    {
        auto file = dir / "large.bin";
        std::ofstream(file) << "start";
        // 256 << 20 is 268,435,456 bytes. Only the five bytes "start" are written; the rest is a
        // hole that reads as zeros.
        fs::resize_file(file, std::uintmax_t(256) << 20);
        return file;
    }

    // Sends `file` from the laptop, accepts it on the desktop and waits until bytes flow.
    nearby::Id16 start_streaming(fs::path const& file)
    {
        auto target = device(*laptop, "Ana's desktop");
        EXPECT_TRUE(std::holds_alternative<nearby::Queued>(laptop->ask(nearby::SendRequest { target.id, file.string() })));
        // Waits until the desktop's newest transfer is waiting for consent, then accepts it into
        // the first offered destination.
        auto offered = desktop->wait_for([](auto const& s) { return !s.transfers.empty() && s.transfers.back().awaiting_decision; });
        auto const id = offered.transfers.back().id;
        EXPECT_TRUE(std::holds_alternative<nearby::Ok>(desktop->ask(nearby::DecideRequest { id, offered.destinations.at(0).id, false })));
        // Returns only once the transfer is in state 3 and some bytes have moved, so a cancel or
        // kill that follows lands mid-stream.
        desktop->wait_for([&](auto const& s) { return state_of(s, id) == 3 && s.transfers.back().transferred > 0; });
        return id;
    }

    // Gives -1 when the snapshot no longer lists the transfer, which tests use to tell that it is
    // gone.
    static int state_of(nearby::Snapshot const& s, nearby::Id16 const& id)
    {
        for (auto const& t : s.transfers)
            if (t.id == id)
                return t.state;
        return -1;
    }

    // Waits until the destination folder holds nothing, not even a staging folder.
    bool destination_empties(Runtime& r)
    {
        // Up to 500 checks 20 ms apart, about ten seconds.
        for (int i = 0; i < 500; ++i) {
            if (fs::is_empty(r.destination))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    files_test::TempDir dir;
    std::optional<Runtime> laptop, desktop, phone;
};

TEST_F(NearbyRuntimes, AFolderArrivesWholeAfterConsentAndNeverReplacesAnything)
{
    auto devices = laptop->snapshot().devices;
    // The laptop lists the desktop first and Bob's phone second. Only the desktop is certified.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].label, "Ana's desktop");
    EXPECT_TRUE(devices[0].certified);
    EXPECT_FALSE(devices[1].certified); // Bob's phone is another person's

    auto source = dir / "Project";
    fs::create_directories(source / "sub");
    for (int i = 0; i < 100; ++i)
        std::ofstream(source / (i % 2 ? "sub" : ".") / ("file " + std::to_string(i) + ".txt")) << std::string(static_cast<std::size_t>(i) * 997, char('a' + i % 26));
    // A relative link. The check below compares link targets and never follows them.
    fs::create_symlink("sub/file 1.txt", source / "link");
    auto target = device(*laptop, "Ana's desktop");

    // The same folder is sent twice. Because nothing is ever replaced, the second copy lands as
    // "Project 2", while the offer still names it "Project".
    for (std::string expected : { "Project", "Project 2" }) {
        ASSERT_TRUE(std::holds_alternative<nearby::Queued>(laptop->ask(nearby::SendRequest { target.id, source.string() })));
        auto offered = desktop->wait_for([](auto const& s) { return !s.transfers.empty() && s.transfers.back().awaiting_decision; });
        auto const& offer = offered.transfers.back();
        EXPECT_EQ(offer.name, "Project");
        EXPECT_EQ(offer.device, "Ana's laptop");
        ASSERT_FALSE(offered.destinations.empty());
        EXPECT_TRUE(std::holds_alternative<nearby::Ok>(
            desktop->ask(nearby::DecideRequest { offer.id, offered.destinations[0].id, false })));
        // The destination is inspected only after the laptop's newest transfer reaches state 4.
        laptop->wait_for([](auto const& s) { return !s.transfers.empty() && s.transfers.back().state == 4; });
        auto arrived = desktop->destination / expected;
        ASSERT_TRUE(fs::is_directory(arrived)) << expected;
        for (auto const& e : fs::recursive_directory_iterator(source)) {
            auto copy = arrived / e.path().lexically_relative(source);
            // symlink_status does not follow the link, so the link itself is recognised and its
            // target is compared.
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
    // Exactly two entries, "Project" and "Project 2": no staging folder or partial item is left
    // beside them.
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
    // Deciding with no destination declines the offer. The laptop then sees state 6, and the
    // desktop has received nothing.
    EXPECT_TRUE(std::holds_alternative<nearby::Ok>(desktop->ask(nearby::DecideRequest { offered.transfers.back().id, std::nullopt, false })));
    laptop->wait_for([](auto const& s) { return !s.transfers.empty() && s.transfers.back().state == 6; });
    EXPECT_TRUE(fs::is_empty(desktop->destination));

    // A device without a certificate is labelled "device " followed by the hex of the first six
    // bytes of its public key.
    auto stranger = device(*laptop, "device " + platform::to_hex(std::span(files_test::nearby::pair_of(12).public_key.data(), 6)));
    auto refused = laptop->ask(nearby::SendRequest { stranger.id, file.string() });
    // Sending to that device fails at once instead of being queued.
    ASSERT_TRUE(std::holds_alternative<nearby::Failed>(refused));
}

// Either side may cancel while the bytes flow: nothing partial stays at the destination and the
// source is as it was.
TEST_F(NearbyRuntimes, ACancelMidStreamLeavesNoPartialItemAndTheSourceUntouched)
{
    auto const file = large_file();
    auto const written = fs::last_write_time(file);
    // The same large file is used twice, first cancelled by the sender and then by the receiver.
    for (bool by_sender : { true, false }) {
        SCOPED_TRACE(by_sender ? "the sender cancels" : "the receiver cancels");
        auto const id = start_streaming(file);
        auto& canceller = by_sender ? *laptop : *desktop;
        ASSERT_TRUE(std::holds_alternative<nearby::Ok>(canceller.ask(nearby::CancelRequest { id })));
        // The canceller reports state 6 at once. The other side only needs to reach state 5 or
        // later.
        EXPECT_EQ(state_of(canceller.snapshot(), id), 6);
        auto& other = by_sender ? *desktop : *laptop;
        other.wait_for([&](auto const& s) { return state_of(s, id) >= 5; });
        EXPECT_TRUE(destination_empties(*desktop));
        // The source keeps its size and modification time, so cancelling never writes to it.
        EXPECT_EQ(fs::file_size(file), std::uintmax_t(256) << 20);
        EXPECT_EQ(fs::last_write_time(file), written);
    }
}

// The sending runtime dies mid-stream: the receiver keeps nothing and says the transfer failed;
// the sender, back again, offers it for retry, and the retry brings the whole item.
TEST_F(NearbyRuntimes, ASenderKilledMidStreamLeavesNothingAndCanRetryWhenBack)
{
    auto const file = large_file();
    auto const id = start_streaming(file);
    // SIGKILL gives the laptop no chance to clean up, so everything after this depends on what the
    // runtimes keep across a crash.
    laptop->stop(SIGKILL);
    desktop->wait_for([&](auto const& s) { return state_of(s, id) == 5; });
    EXPECT_TRUE(destination_empties(*desktop));

    laptop->start();
    // After the restart the laptop still lists the transfer in state 5, so its record outlived the
    // killed process.
    EXPECT_EQ(state_of(laptop->snapshot(), id), 5);
    ASSERT_TRUE(std::holds_alternative<nearby::Ok>(laptop->ask(nearby::RetryRequest { id })));
    // The retry keeps the same id, and the desktop must consent again before any bytes move.
    auto offered = desktop->wait_for([&](auto const& s) { return state_of(s, id) == 0; });
    ASSERT_TRUE(std::holds_alternative<nearby::Ok>(desktop->ask(nearby::DecideRequest { id, offered.destinations.at(0).id, false })));
    // Up to 120 seconds, because the whole 256 MiB is streamed this time.
    laptop->wait_for([&](auto const& s) { return state_of(s, id) == 4; }, 120);
    auto const arrived = desktop->destination / "large.bin";
    ASSERT_TRUE(fs::exists(arrived));
    EXPECT_EQ(fs::file_size(arrived), std::uintmax_t(256) << 20);
    std::ifstream in(arrived, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "start");
    // A transfer that completed is not offered for retry after another restart.
    laptop->stop(SIGTERM);
    laptop->start();
    EXPECT_EQ(state_of(laptop->snapshot(), id), -1);
}

// A name that is not UTF-8 arrives byte for byte; the snapshot shows it readably.
TEST_F(NearbyRuntimes, ANameThatIsNotUtf8ArrivesUnchanged)
{
    // The byte \xe9 standing alone is not valid UTF-8.
    std::string const name = "caf\xe9.txt";
    auto const file = dir / name;
    std::ofstream(file) << "latin-1";
    auto target = device(*laptop, "Ana's desktop");
    ASSERT_TRUE(std::holds_alternative<nearby::Queued>(laptop->ask(nearby::SendRequest { target.id, file.string() })));
    auto offered = desktop->wait_for([](auto const& s) { return !s.transfers.empty() && s.transfers.back().awaiting_decision; });
    // The offered name shows the invalid byte in a readable replacement form, while the file on
    // disk keeps the raw name.
    EXPECT_EQ(offered.transfers.back().name, "caf\xef\xbf\xbd.txt");
    ASSERT_TRUE(std::holds_alternative<nearby::Ok>(
        desktop->ask(nearby::DecideRequest { offered.transfers.back().id, offered.destinations.at(0).id, false })));
    laptop->wait_for([](auto const& s) { return !s.transfers.empty() && s.transfers.back().state == 4; });
    std::ifstream in(desktop->destination / name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "latin-1");
}

// The identity directory is read afresh: a certificate that has expired stops counting at once.
TEST_F(NearbyRuntimes, AnExpiredCertificateStopsCountingAtOnce)
{
    namespace devices = files_test::nearby;
    // Ana's root key pair is used to sign the new certificates.
    auto const ana = devices::pair_of(1);
    auto const file = dir / "note.txt";
    std::ofstream(file) << "hello";
    auto const target = device(*laptop, "Ana's desktop");
    ASSERT_TRUE(target.certified);
    // The identities file is rewritten with only Ana: the laptop's certificate as before, and the
    // desktop's certificate made so that it has expired.
    devices::write_identities(dir / "identities.json",
        { { { "root_public_key", devices::bytes(ana.public_key) }, { "display_name", "Ana" },
            { "devices", { devices::certificate(ana, 10, "Ana's laptop"), devices::certificate(ana, 11, "Ana's desktop", 2) } } } });
    // Without any restart, the desktop is now listed under its key-derived label and is
    // uncertified.
    EXPECT_FALSE(device(*laptop, "device " + platform::to_hex(std::span(devices::pair_of(11).public_key.data(), 6))).certified);
    // A send to the target found earlier now fails.
    EXPECT_TRUE(std::holds_alternative<nearby::Failed>(laptop->ask(nearby::SendRequest { target.id, file.string() })));
}

}
