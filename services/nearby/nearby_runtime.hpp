// One device's collaboration runtime for Nearby Send: answers the local program's requests,
// offers items to the user's other certified devices found in the rendezvous folder, and takes
// offers from them after the user's consent.
#pragma once

#include "platform/ui/host_requests/nearby_messages.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace files_nearby {

namespace nearby = platform::ui::nearby;
using Key32 = std::array<std::uint8_t, 32>;

struct Config {
    std::string label;
    Key32 device_key {};      // this device's public key
    std::string identities;   // the trusted identity directory
    std::string rendezvous;   // a folder of peer sockets named by device key
    std::vector<std::string> destinations;
    // Where unfinished outgoing transfers are kept, so a runtime that was stopped mid-stream
    // offers them for retry when it is back; none when empty.
    std::string state_file;
};

class PeerSocket;

class NearbyRuntime {
public:
    explicit NearbyRuntime(Config config);

    nearby::Response handle(nearby::Request const& request);
    // The socket peers connect to: <rendezvous>/<device key hex>.sock.
    std::string peer_socket_path() const;
    // Takes an offer on an accepted peer connection (runs on its own thread until the item is in).
    void receive_offer(std::unique_ptr<PeerSocket> peer);

private:
    struct Record {
        nearby::Transfer status;
        bool outgoing = false;
        std::string source;        // outgoing: the item sent
        Key32 peer {};             // the other device
        bool decided = false;      // incoming: the user answered
        std::string destination;   // incoming: where it goes, empty when declined
        std::atomic<bool> cancelled = false;
        int socket = -1;           // to cut a stream short on cancel
    };
    struct PeerDevice {
        Key32 key {};
        std::string label;
        bool certified = false;
    };

    std::vector<PeerDevice> peers() const;
    bool certified(Key32 const& key) const;
    nearby::Snapshot snapshot();
    Record* find(nearby::Id16 const& id);
    void start_send(Record& record);
    void run_send(Record& record);
    // The outgoing transfers not yet completed or cancelled, written whole; m_mutex is held.
    void save_outgoing();
    // Those a previous run left, as failed transfers that can be tried again.
    void load_outgoing();

    Config m_config;
    std::vector<nearby::Destination> m_destinations;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::list<Record> m_transfers;
};

nearby::Id16 id_of_key(Key32 const& key);
std::string hex(std::span<std::uint8_t const> bytes);

}
