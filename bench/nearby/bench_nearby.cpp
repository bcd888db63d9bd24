// Nearby Send's streaming between two runtimes of one person on this machine against `cp` of the
// same file, measured alternately in the same run. The transfer is timed from the receiver's
// consent until the sender hears that the item is in place (written and flushed to disk).
// FILES_BENCH_SMALL=1: a 4 MB file; otherwise 1 GB. FILES_BENCH_DIR chooses the scratch folder.
#include "bench/support/bench_support.hpp"
#include "platform/ui/host_requests/nearby_channel.hpp"
#include "support/nearby_devices.hpp"

#include <fstream>
#include <thread>

namespace {

namespace stdfs = std::filesystem;
namespace nb = platform::ui::nearby;
namespace devices = files_test::nearby;
using files_bench::small;
using files_bench::write_file;

stdfs::path scratch_root() { return files_bench::scratch_root("bench-nearby"); }

// Asks one runtime through the toolkit's channel, as Files does.
class Client {
public:
    // The callback does nothing; answers are fetched by polling in ask.
    explicit Client(std::string const& socket)
        : m_channel("so.zarn.file-explorer", socket, [] {})
    {
    }
    // Each request gets the next id, from 1; ask polls every 200 µs until the answer with that id
    // comes and returns it. Answers for other ids taken meanwhile are dropped, and there is no
    // time limit.
    nb::Response ask(nb::Request request)
    {
        auto const id = ++m_next;
        m_channel.submit({ { id, std::move(request) } });
        while (true) {
            for (auto& [answered, response] : m_channel.take_answers())
                if (answered == id)
                    return response;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    nb::Snapshot snapshot()
    {
        auto answer = ask(nb::SnapshotRequest {});
        // Any answer other than a snapshot ends the bench.
        if (!std::holds_alternative<nb::Snapshot>(answer)) {
            std::fprintf(stderr, "the runtime did not answer with a snapshot\n");
            std::abort();
        }
        return std::get<nb::Snapshot>(answer);
    }
    // Polls a fresh snapshot every 500 µs and returns the first one test accepts.
    nb::Snapshot wait_for(std::function<bool(nb::Snapshot const&)> test)
    {
        for (;;) {
            auto s = snapshot();
            if (test(s))
                return s;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

private:
    nb::NearbyChannel m_channel;
    // Last id handed out; ask increments it first.
    std::uint64_t m_next = 0;
};

struct Pair {
    // Both runtimes share the identity file and rendezvous folder; device 10 sends and device 11
    // receives into received(). The runtimes come first because each client connects to its
    // runtime's socket.
    Pair()
    {
        auto const root = scratch_root();
        devices::write_identities(root / "identities.json",
            { devices::person(1, "Ana", { { 10, "Ana's laptop" }, { 11, "Ana's desktop" } }) });
        laptop.emplace(root, "laptop", 10, root / "identities.json", root / "rendezvous", root / "laptop-in", FILES_NEARBY_BINARY);
        desktop.emplace(root, "desktop", 11, root / "identities.json", root / "rendezvous", received(), FILES_NEARBY_BINARY);
        laptop_client.emplace(laptop->socket);
        desktop_client.emplace(desktop->socket);
    }
    static stdfs::path received() { return scratch_root() / "desktop-in"; }

    // Sends `file` and returns the seconds from consent to the sender's completion.
    double send(stdfs::path const& file)
    {
        // Waits until the laptop sees any certified device, then sends to the first device listed.
        auto const target = laptop_client->wait_for([](auto const& s) {
            return std::any_of(s.devices.begin(), s.devices.end(), [](auto const& d) { return d.certified; });
        }).devices.front().id;
        // The send must be answered with Queued; anything else ends the bench.
        if (!std::holds_alternative<nb::Queued>(laptop_client->ask(nb::SendRequest { target, file.string() })))
            std::abort();
        auto offer = desktop_client->wait_for([](auto const& s) {
            return std::any_of(s.transfers.begin(), s.transfers.end(), [](auto const& t) { return t.awaiting_decision; });
        });
        // The offer's id on the desktop side, which the code then looks for in the laptop's
        // snapshots too.
        auto const id = std::find_if(offer.transfers.begin(), offer.transfers.end(), [](auto const& t) { return t.awaiting_decision; })->id;
        // Only the decision and what follows are timed; discovery and the offer stay out of the
        // figure.
        return files_bench::timed([&] {
            (void)desktop_client->ask(nb::DecideRequest { id, offer.destinations.front().id, false });
            auto done = laptop_client->wait_for([&](auto const& s) {
                // The wait ends at state 4 or higher; 4 passes, any other state from there ends
                // the bench with the state printed.
                return std::any_of(s.transfers.begin(), s.transfers.end(), [&](auto const& t) { return t.id == id && t.state >= 4; });
            });
            for (auto const& t : done.transfers)
                if (t.id == id && t.state != 4) {
                    std::fprintf(stderr, "the transfer did not complete (state %d)\n", t.state);
                    std::abort();
                }
        });
    }

    // Optional, so the runtimes and clients can be built in order in the constructor body.
    std::optional<devices::RuntimeProcess> laptop, desktop;
    std::optional<Client> laptop_client, desktop_client;
};

void BM_stream_large_file(benchmark::State& state)
{
    auto const source = scratch_root() / "large.bin";
    if (!stdfs::exists(source))
        write_file(source, small() ? (4u << 20) : (std::size_t(1) << 30));
    // Started once, outside the loop, so runtime startup is not timed.
    Pair pair;
    auto const cp_into = scratch_root() / "cp-in";
    double nearby_total = 0, cp_total = 0;
    for (auto _ : state) {
        stdfs::create_directories(cp_into);
        ::sync();
        double const a = pair.send(source);
        ::sync();
        double const b = files_bench::timed_command({ "cp", source.string(), cp_into.string() });
        nearby_total += a;
        cp_total += b;
        // Only the transfer's time is reported per iteration; cp's total goes into the ratio.
        state.SetIterationTime(a);
        stdfs::remove_all(cp_into);
        // Emptying the receive folder lets the next iteration write the same file to a clean
        // place.
        for (auto const& e : stdfs::directory_iterator(Pair::received()))
            stdfs::remove_all(e.path());
    }
    files_bench::report_ratio(state, "stream_large_file", "cp", nearby_total, cp_total);
}

BENCHMARK(BM_stream_large_file)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}

int main(int argc, char** argv) { return files_bench::run_all(argc, argv, scratch_root()); }
