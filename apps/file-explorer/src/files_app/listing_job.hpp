// A large folder's listing on a worker thread. Each step's result waits in a mailbox that the
// user-interface thread empties in `sync`; that thread tells the worker which rows are on screen
// (their statuses come first) and which sorts were asked for meanwhile (applied once all are in).
#pragma once

#include "model/streamed_listing.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace file_explorer::files_app {

struct ListingMessage {
    enum class Kind { FirstRows, AllRows, Statuses, Finished };
    Kind kind = Kind::FirstRows;
    std::size_t total = 0;                     // FirstRows: the rows the listing will have
    std::optional<std::size_t> hidden;         // FirstRows, Finished: the hidden items left out
    std::vector<model::FileEntry> rows;        // FirstRows, AllRows
    std::vector<std::string> notable;          // FirstRows: leftover transfer names
    std::vector<model::RowUpdate> updates;     // Statuses
    std::vector<std::uint32_t> order;          // Finished: empty when the order shown is final
    std::size_t sorts_applied = 0;             // Finished: how many of the asked sorts `order` holds
};

// Called on the worker before each hand-over: tests hold the worker at a step with it.
using ListingGate = std::function<void(ListingMessage::Kind next)>;

class ListingJob {
public:
    // How many rows get their statuses before the first ones are shown: a tall window's worth.
    static constexpr std::size_t first_row_count = 256;

    // Starts the worker; `make` builds the listing on it, given the flag that cancels it.
    ListingJob(std::function<std::unique_ptr<model::StreamedListing>(std::atomic<bool> const*)> make,
        model::SortRequest sort, ListingGate gate = {});
    ~ListingJob();
    ListingJob(ListingJob const&) = delete;
    ListingJob& operator=(ListingJob const&) = delete;

    // Everything the worker handed over since the last call, in order.
    std::vector<ListingMessage> take();
    // The rows [first, last) on screen now.
    void set_visible(std::size_t first, std::size_t last);
    // A sort asked for while the listing runs; the final order applies them all in turn.
    void request_sort(model::SortRequest sort);

private:
    void run(std::function<std::unique_ptr<model::StreamedListing>(std::atomic<bool> const*)> const& make);
    void post(ListingMessage message);

    ListingGate m_gate;
    std::atomic<bool> m_cancel = false;
    std::atomic<std::size_t> m_visible_first = 0;
    std::atomic<std::size_t> m_visible_last = 64;
    std::mutex m_mutex;
    std::vector<ListingMessage> m_mailbox;
    std::vector<model::SortRequest> m_sorts;
    std::thread m_thread; // last: started once the rest exists
};

}
