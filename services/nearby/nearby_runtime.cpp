/*
 * Keeps one device's transfer records and drives both ends of a transfer. handle() answers the
 * local program. A send appends a record and starts a detached run_send thread, which connects to
 * the peer's socket in the rendezvous folder, offers the item and streams it. Decide, cancel and
 * retry change records under m_mutex and wake waiters through m_changed. receive_offer runs on its
 * connection's thread: it checks that the sender is a certified device of the same person, waits
 * for the user, receives into a hidden staging folder inside the destination, and renames the item
 * into place. Records sit in a std::list, so references held by threads survive other insertions.
 */
#include "nearby_runtime.hpp"

#include "identity/trusted_identities.hpp"
#include "item_stream.hpp"
#include "peer_wire.hpp"

#include "platform/ui/hex.hpp"

#include <sodium.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace files_nearby {

namespace {

namespace identity = file_explorer::identity;
using identity::Identity;

// Returns the last path component, ignoring trailing slashes. For "/a/b/", end is 3 and start is
// 2, giving "b". For "b", start is npos, and the unsigned wrap yields substr(0, 1).
std::string file_name(std::string const& path)
{
    auto end = path.find_last_not_of('/');
    auto start = path.find_last_of('/', end);
    return path.substr(start + 1, end - start);
}

// "report.pdf" → "report 2.pdf"; folders and names without an extension get " 2" at the end.
std::string numbered(std::string const& name, int n, bool folder)
{
    // A dot at position 0 marks a hidden name, not an extension, so ".bashrc" becomes ".bashrc 2".
    auto dot = folder ? std::string::npos : name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return name + " " + std::to_string(n);
    return name.substr(0, dot) + " " + std::to_string(n) + name.substr(dot);
}

// Moves the staged item into `folder` under its name or the first free numbered variant.
std::optional<std::string> place(std::string const& staged, std::string const& folder, std::string const& name, bool is_folder)
{
    // With RENAME_NOREPLACE the rename fails with EEXIST instead of replacing an item, even one
    // created a moment earlier. The candidates are `name`, then "name 2", "name 3" and so on, up
    // to 9999. Any other error ends the search.
    for (int n = 1; n < 10000; ++n) {
        auto target = folder + "/" + (n == 1 ? name : numbered(name, n, is_folder));
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

// Deletes recursively. lstat means a link is removed itself and never followed. Names are gathered
// and the directory is closed before recursing, so open directory streams do not pile up. Failures
// are ignored.
void remove_tree(std::string const& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = ::opendir(path.c_str())) {
            std::vector<std::string> names;
            while (dirent* e = ::readdir(d))
                if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..")
                    names.emplace_back(e->d_name);
            ::closedir(d);
            for (auto const& n : names)
                remove_tree(path + "/" + n);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

// Accepts exactly 2N hex digits; any character that hex_digit_value rejects gives nothing.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> bytes_of_hex(std::string_view text)
{
    if (text.size() != 2 * N)
        return std::nullopt;
    std::array<std::uint8_t, N> k {};
    for (std::size_t i = 0; i < N; ++i) {
        int hi = platform::hex_digit_value(text[2 * i]), lo = platform::hex_digit_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        k[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return k;
}

std::optional<Key32> key_of_hex(std::string_view text) { return bytes_of_hex<32>(text); }

// Returns 16 random bytes from libsodium, used as a new transfer's id.
nearby::Id16 fresh_id()
{
    nearby::Id16 id {};
    randombytes_buf(id.data(), id.size());
    return id;
}

}

std::string hex(std::span<std::uint8_t const> bytes) { return platform::to_hex(bytes); }

// The first 16 bytes of a device key are the id the local program sees in snapshots and sends back
// in SendRequest.
nearby::Id16 id_of_key(Key32 const& key)
{
    nearby::Id16 id {};
    std::copy_n(key.begin(), id.size(), id.begin());
    return id;
}

NearbyRuntime::NearbyRuntime(Config config)
    : m_config(std::move(config))
{
    // libsodium must be initialised before any randombytes_buf or crypto_generichash call.
    if (sodium_init() < 0)
        std::abort();
    for (auto const& path : m_config.destinations) {
        nearby::Destination d { file_name(path), {}, false };
        // Each destination id is a BLAKE2b hash of the full path. Two folders with the same last
        // name therefore get different ids, and an id stays the same across restarts.
        // m_destinations matches m_config.destinations index by index, which the decide branch of
        // handle relies on.
        crypto_generichash(d.id.data(), d.id.size(), reinterpret_cast<unsigned char const*>(path.data()), path.size(), nullptr, 0);
        m_destinations.push_back(d);
    }
    load_outgoing();
}

void NearbyRuntime::save_outgoing()
{
    if (m_config.state_file.empty())
        return;
    Json list = Json::array();
    for (auto const& r : m_transfers) {
        // Incoming records are never saved. Names and sources go through path_field, so bytes that
        // are not UTF-8 survive.
        if (!r.outgoing || r.status.state == 4 || r.status.state == 6)
            continue;
        list.push_back({ { "id", hex(r.status.id) }, { "source", path_field(r.source) }, { "peer", hex(r.peer) },
            { "name", path_field(r.status.name) }, { "device", r.status.device }, { "total", r.status.total } });
    }
    // Written beside and renamed over, so a runtime killed meanwhile leaves the old list or the new.
    auto const temp = m_config.state_file + ".new";
    if (FILE* f = ::fopen(temp.c_str(), "w")) {
        auto const text = list.dump();
        bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose is checked too, since buffered write errors can surface only at close. On any
        // failure the previous state file stays in place.
        ok = std::fclose(f) == 0 && ok;
        if (ok)
            ::rename(temp.c_str(), m_config.state_file.c_str());
    }
}

// Runs from the constructor, before any thread exists. A missing file leaves `text` empty, which
// does not parse to an array, so nothing is loaded. Entries with a bad or absent field are
// skipped. Each loaded entry gets state 5, the one retry accepts, with 0 bytes transferred.
void NearbyRuntime::load_outgoing()
{
    if (m_config.state_file.empty())
        return;
    std::string text;
    if (FILE* f = ::fopen(m_config.state_file.c_str(), "r")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            text.append(buf, n);
        std::fclose(f);
    }
    auto list = Json::parse(text, nullptr, false);
    if (!list.is_array())
        return;
    for (auto const& item : list) {
        if (!item.is_object())
            continue;
        auto id = bytes_of_hex<16>(item.value("id", std::string()));
        auto peer = key_of_hex(item.value("peer", std::string()));
        auto source = path_from(item.value("source", Json()));
        auto name = path_from(item.value("name", Json()));
        if (!id || !peer || !source || !name)
            continue;
        auto& r = m_transfers.emplace_back();
        r.outgoing = true;
        r.source = *source;
        r.peer = *peer;
        r.status = { *name, item.value("device", std::string()), *id, 0, item.value("total", std::uint64_t(0)), false, 5 };
    }
}

std::string NearbyRuntime::peer_socket_path() const { return m_config.rendezvous + "/" + hex(m_config.device_key) + ".sock"; }

// The person this device belongs to and that person's live devices, read afresh each time, so a
// certificate that expires stops counting at once.
std::vector<NearbyRuntime::PeerDevice> NearbyRuntime::peers() const
{
    // Identities are checked against the current time. An error is printed only when it differs
    // from the previous one, so a lasting problem is reported once rather than on every snapshot.
    auto list = identity::load_trusted_identities_from(m_config.identities, identity::now_ns());
    Identity const* mine = nullptr;
    if (!list) {
        static std::string last;
        if (last != list.error())
            std::fprintf(stderr, "files-nearby: %s\n", list.error().c_str());
        last = list.error();
    } else {
        // `mine` is the person whose device list holds this device's key. Without one, no peer
        // counts as certified.
        for (auto const& person : *list)
            for (auto const& device : person.devices)
                if (device.public_key == m_config.device_key)
                    mine = &person;
    }
    std::vector<PeerDevice> out;
    if (DIR* d = ::opendir(m_config.rendezvous.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string_view name(e->d_name);
            if (!name.ends_with(".sock"))
                continue;
            // Each socket whose stem is 64 hex digits is a candidate, except this device's own.
            // Uncertified peers are still listed, with a label built from their first 6 key bytes.
            auto key = key_of_hex(name.substr(0, name.size() - 5));
            if (!key || *key == m_config.device_key)
                continue;
            PeerDevice peer { *key, "device " + hex(std::span(key->data(), 6)), false };
            if (mine) {
                for (auto const& device : mine->devices) {
                    if (device.public_key == *key) {
                        peer.label = device.label;
                        peer.certified = true;
                    }
                }
            }
            out.push_back(peer);
        }
        ::closedir(d);
    }
    std::sort(out.begin(), out.end(), [](auto const& a, auto const& b) { return a.label < b.label; });
    return out;
}

// A key with no socket in the rendezvous folder is not certified, whatever the identity directory
// says. Both sources are reread on every call.
bool NearbyRuntime::certified(Key32 const& key) const
{
    for (auto const& p : peers())
        if (p.key == key)
            return p.certified;
    return false;
}

// The newest record of that id: a retried offer can arrive while the receiver still holds the
// record of the attempt whose sender died, and decisions are about the new one.
NearbyRuntime::Record* NearbyRuntime::find(nearby::Id16 const& id)
{
    for (auto r = m_transfers.rbegin(); r != m_transfers.rend(); ++r)
        if (r->status.id == id)
            return &*r;
    return nullptr;
}

// peers() reads only files and m_config, so it runs before the lock is taken.
nearby::Snapshot NearbyRuntime::snapshot()
{
    nearby::Snapshot s;
    for (auto const& p : peers())
        s.devices.push_back({ p.label, id_of_key(p.key), p.certified });
    std::lock_guard lock(m_mutex);
    s.destinations = m_destinations;
    for (auto const& r : m_transfers)
        s.transfers.push_back(r.status);
    return s;
}

nearby::Response NearbyRuntime::handle(nearby::Request const& request)
{
    if (std::holds_alternative<nearby::SnapshotRequest>(request))
        return snapshot();
    // The target is matched by its 16-byte id and must be certified. lstat is used so that a link
    // can be sent as a link.
    if (auto const* send = std::get_if<nearby::SendRequest>(&request)) {
        std::optional<Key32> target;
        for (auto const& p : peers())
            if (id_of_key(p.key) == send->device && p.certified)
                target = p.key;
        if (!target)
            return nearby::Failed { "that device is not one of your certified devices" };
        struct stat st {};
        if (::lstat(send->path.c_str(), &st) != 0)
            return nearby::Failed { "the item is no longer there" };
        std::lock_guard lock(m_mutex);
        auto& r = m_transfers.emplace_back();
        r.outgoing = true;
        r.source = send->path;
        r.peer = *target;
        // The new record starts in state 2 with the total from item_bytes. It is saved before the
        // sender thread starts.
        r.status = { file_name(send->path), "", fresh_id(), 0, item_bytes(send->path), false, 2 };
        for (auto const& p : peers())
            if (p.key == *target)
                r.status.device = p.label;
        save_outgoing();
        start_send(r);
        return nearby::Queued {};
    }
    std::lock_guard lock(m_mutex);
    if (auto const* decide = std::get_if<nearby::DecideRequest>(&request)) {
        auto* r = find(decide->transfer);
        if (!r || r->outgoing || !r->status.awaiting_decision)
            return nearby::Failed { "there is no such offer waiting" };
        // A decision without a destination is a decline: `destination` stays empty, and
        // receive_offer then refuses the offer. `remembered`, once true, stays true.
        if (decide->destination) {
            auto d = std::find_if(m_destinations.begin(), m_destinations.end(), [&](auto const& x) { return x.id == *decide->destination; });
            if (d == m_destinations.end())
                return nearby::Failed { "that destination is not offered" };
            d->remembered = d->remembered || decide->remember;
            r->destination = m_config.destinations[static_cast<std::size_t>(d - m_destinations.begin())];
        }
        r->decided = true;
        r->status.awaiting_decision = false;
        m_changed.notify_all();
        return nearby::Ok {};
    }
    if (auto const* cancel = std::get_if<nearby::CancelRequest>(&request)) {
        auto* r = find(cancel->transfer);
        if (!r || r->status.state >= 4)
            return nearby::Failed { "the transfer has ended" };
        r->cancelled = true;
        // Shutting the socket makes the transfer thread's blocked read or write return at once.
        // The record is marked 6 first, and the `cancelled` flag keeps that thread's later updates
        // from overwriting the state.
        if (r->socket >= 0)
            ::shutdown(r->socket, SHUT_RDWR);
        r->status.state = 6;
        r->status.awaiting_decision = false;
        save_outgoing();
        m_changed.notify_all();
        return nearby::Ok {};
    }
    // Retry reuses the record and its id. On the receiving side, receive_offer replaces an ended
    // incoming record with the same id, and find picks the newest.
    auto const& retry = std::get<nearby::RetryRequest>(request);
    auto* r = find(retry.transfer);
    if (r && !r->outgoing)
        return nearby::Failed { "only the sending device can try this transfer again" };
    if (!r || r->status.state != 5)
        return nearby::Failed { "only a failed transfer can be tried again" };
    r->cancelled = false;
    r->status.state = 2;
    r->status.transferred = 0;
    start_send(*r);
    return nearby::Ok {};
}

// Passing a reference is possible because list elements never move, and outgoing records are never
// erased here.
void NearbyRuntime::start_send(Record& record)
{
    std::thread([this, &record] { run_send(record); }).detach();
}

void NearbyRuntime::run_send(Record& r)
{
    // Leaves the state alone once cancelled and forgets the socket. It saves on every state except
    // 3, which is an unfinished transfer the saved list already holds.
    auto set_state = [&](std::uint8_t state) {
        std::lock_guard lock(m_mutex);
        if (!r.cancelled)
            r.status.state = state;
        r.socket = -1;
        if (state != 3)
            save_outgoing();
    };
    auto peer = PeerSocket::connect(m_config.rendezvous + "/" + hex(r.peer) + ".sock");
    if (!peer)
        return set_state(5);
    {
        // The socket is published under the lock so that cancel can shut it down. If cancel came
        // first, it is shut here, so the offer fails.
        std::lock_guard lock(m_mutex);
        r.socket = peer->fd();
        if (r.cancelled)
            peer->shut();
    }
    bool ok = peer->send_line({ { "offer",
        { { "transfer", hex(r.status.id) }, { "name", path_field(r.status.name) }, { "total", r.status.total },
            { "from", hex(m_config.device_key) } } } });
    auto answer = ok ? peer->read_line() : std::nullopt;
    // No answer (peer gone or unreadable line) gives 5, which allows a retry. An explicit refusal
    // gives 6.
    if (!answer || !answer->value("accept", false))
        return set_state(answer ? 6 : 5);
    // set_state cleared the socket, so it is published again for the streaming phase.
    set_state(3);
    {
        std::lock_guard lock(m_mutex);
        r.socket = peer->fd();
    }
    ok = send_item(*peer, r.source, [&](std::uint64_t sent) {
        std::lock_guard lock(m_mutex);
        r.status.transferred = sent;
        return !r.cancelled.load();
    });
    // Success requires the receiver's "done" line, which it sends only after the item is in place.
    auto done = ok ? peer->read_line() : std::nullopt;
    set_state(done && done->value("done", false) ? 4 : 5);
}

void NearbyRuntime::receive_offer(std::unique_ptr<PeerSocket> peer)
{
    auto offer = peer->read_line();
    if (!offer || !offer->contains("offer"))
        return;
    auto const& o = (*offer)["offer"];
    auto from = key_of_hex(o.value("from", std::string()));
    auto name = path_from(o.value("name", Json()));
    auto transfer = bytes_of_hex<16>(o.value("transfer", std::string()));
    // Only the user's own certified devices may offer anything.
    if (!from || !name || !transfer || !certified(*from)) {
        (void)peer->send_line({ { "accept", false }, { "reason", "not a certified device of this person" } });
        return;
    }
    std::string label;
    for (auto const& p : peers())
        if (p.key == *from)
            label = p.label;
    Record* r = nullptr;
    {
        std::lock_guard lock(m_mutex);
        nearby::Id16 const id = *transfer;
        // Ended incoming records with this id are removed, so a retried offer replaces them. The
        // new record is appended, which makes it the one find returns.
        std::erase_if(m_transfers, [&](Record const& x) { return x.status.id == id && !x.outgoing && x.status.state >= 4; });
        r = &m_transfers.emplace_back();
        r->peer = *from;
        r->socket = peer->fd();
        r->status = { *name, label, id, 0, o.value("total", std::uint64_t(0)), true, 0 };
    }
    // Wait for the user, and notice a sender that gives up meanwhile.
    while (true) {
        std::unique_lock lock(m_mutex);
        // The loop wakes every 200 ms to look at the socket. The sender writes nothing while it
        // waits for the answer, so any input, hangup or error there means it gave up.
        if (m_changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return r->decided || r->cancelled.load(); }))
            break;
        lock.unlock();
        pollfd p { peer->fd(), POLLIN, 0 };
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLIN))) {
            std::lock_guard again(m_mutex);
            r->status.state = 6;
            r->status.awaiting_decision = false;
            return;
        }
    }
    std::string destination;
    {
        std::lock_guard lock(m_mutex);
        destination = r->destination;
        // A decline leaves `destination` empty.
        if (r->cancelled || destination.empty()) {
            r->status.state = 6;
            (void)peer->send_line({ { "accept", false } });
            return;
        }
        r->status.state = 3;
    }
    (void)peer->send_line({ { "accept", true } });
    // The staging folder sits inside the destination, so place() renames within one filesystem.
    // mkdir fails if the folder already exists, and then nothing is received.
    auto staging = destination + "/.zarn-nearby-" + hex(r->status.id);
    bool ok = ::mkdir(staging.c_str(), 0700) == 0;
    auto top = ok ? receive_item(*peer, staging, [&](std::uint64_t got) {
        std::lock_guard lock(m_mutex);
        r->status.transferred = got;
        return !r->cancelled.load();
    })
                  : std::nullopt;
    struct stat st {};
    // lstat decides between folder and file for numbering, and treats a link as a file.
    auto placed = top && ::lstat((staging + "/" + *top).c_str(), &st) == 0
        ? place(staging + "/" + *top, destination, *top, S_ISDIR(st.st_mode))
        : std::nullopt;
    // Whatever did not arrive whole goes; nothing partial is left at the destination.
    remove_tree(staging);
    if (placed)
        (void)peer->send_line({ { "done", true } });
    std::lock_guard lock(m_mutex);
    // A cancel keeps its state 6.
    if (!r->cancelled)
        r->status.state = placed ? 4 : 5;
    r->socket = -1;
}

}
