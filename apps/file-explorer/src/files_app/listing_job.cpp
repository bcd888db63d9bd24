/*
 * Runs one folder listing on a worker thread and hands each step's result to a mutex-guarded
 * mailbox that the user-interface thread empties with take(). The worker reads the names, posts
 * the first rows with the total and hidden counts, then posts all rows, then posts status batches
 * that favour the visible range, and last posts the order for every sort asked for so far. The
 * cancel flag is set only by the destructor; it is checked between steps and given to the listing
 * factory so the listing can stop early too. The optional gate runs before each post.
 */
#include "files_app/listing_job.hpp"

#include <spdlog/spdlog.h>

#include <exception>

namespace file_explorer::files_app {

namespace {

// Statuses handed over at a time: enough to keep each hand-over cheap for the window.
constexpr std::size_t status_batch = 4096;

}

ListingJob::ListingJob(std::function<std::unique_ptr<model::StreamedListing>(std::atomic<bool> const*)> make,
    model::SortRequest sort, ListingGate gate)
    : m_gate(std::move(gate))
    , m_sorts { sort }
{
    // The thread is started in the body, after every member it uses has been initialised.
    m_thread = std::thread([this, make = std::move(make)] {
        try {
            run(make);
        } catch (std::exception const& e) {
            // Out of memory at worst; the rows shown so far stay, and the listing ends here.
            spdlog::warn("listing a folder failed: {}", e.what());
            // A failed worker still ends with Finished, with an empty order and no sorts applied,
            // so the user-interface thread always sees an end.
            post({ .kind = ListingMessage::Kind::Finished, .sorts_applied = 0 });
        }
    });
}

ListingJob::~ListingJob()
{
    // Cancel comes before join so the worker returns at its next check instead of finishing the
    // whole listing.
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<ListingMessage> ListingJob::take()
{
    std::lock_guard lock(m_mutex);
    // Swapping in an empty vector under the lock hands over every message in post order and leaves
    // the mailbox empty for the next batch.
    return std::exchange(m_mailbox, {});
}

void ListingJob::set_visible(std::size_t first, std::size_t last)
{
    // The worker reads these atomics before each status batch, so scrolling changes which rows get
    // statuses next.
    m_visible_first = first;
    m_visible_last = last;
}

void ListingJob::request_sort(model::SortRequest sort)
{
    std::lock_guard lock(m_mutex);
    m_sorts.push_back(sort);
}

void ListingJob::post(ListingMessage message)
{
    // The gate runs before the lock is taken, so a test that blocks in it does not block take().
    if (m_gate)
        m_gate(message.kind);
    std::lock_guard lock(m_mutex);
    m_mailbox.push_back(std::move(message));
}

void ListingJob::run(std::function<std::unique_ptr<model::StreamedListing>(std::atomic<bool> const*)> const& make)
{
    auto listing = make(&m_cancel);
    listing->read_names();
    if (m_cancel)
        return;
    ListingMessage first { .kind = ListingMessage::Kind::FirstRows, .total = listing->size(),
        .hidden = listing->hidden_count() };
    first.rows = listing->first_rows(first_row_count);
    first.notable = listing->take_notable();
    post(std::move(first));
    if (m_cancel)
        return;
    auto rows = listing->all_rows();
    if (m_cancel)
        return;
    post({ .kind = ListingMessage::Kind::AllRows, .rows = std::move(rows) });
    bool more = true;
    while (more && !m_cancel) {
        ListingMessage batch { .kind = ListingMessage::Kind::Statuses };
        // Fills at most status_batch updates, the visible rows first, and returns whether statuses
        // remain; empty batches are not posted.
        more = listing->read_statuses(batch.updates, { m_visible_first.load(), m_visible_last.load() }, status_batch);
        if (!batch.updates.empty())
            post(std::move(batch));
    }
    if (m_cancel)
        return;
    std::vector<model::SortRequest> sorts;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock so request_sort can keep appending while final_order runs; a sort
        // asked for after this copy is not in sorts_applied (the first sort plus two requests
        // gives 3).
        sorts = m_sorts;
    }
    ListingMessage done { .kind = ListingMessage::Kind::Finished, .hidden = listing->hidden_count(),
        .sorts_applied = sorts.size() };
    done.order = listing->final_order(sorts);
    post(std::move(done));
}

}
