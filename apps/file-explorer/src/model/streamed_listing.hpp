// A folder listed in steps, for folders too large to read before the first frame: the names and
// folder flags of one getdents64 pass order the rows by name; the first rows get their statuses at
// once; the rest arrive in batches; once all are in, the order the sort keys asked for is final.
// Every step runs on one worker thread; its results are handed over by the caller.
#pragma once

#include "model/file_entry.hpp"
#include "model/folder_listing.hpp"
#include "model/folder_names.hpp"
#include "model/status_pump.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace file_explorer::model {

class SortKeys;
class SortOrder;

struct SortRequest {
    SortKey key = SortKey::Name;
    SortDirection direction = SortDirection::Ascending;
    bool operator==(SortRequest const&) const = default;
};

struct ListingOptions {
    bool workspace = false;   // read the workspace projections of every row
    bool show_hidden = false;
    SortRequest sort;
    // Raw names worth a look by the caller (leftovers of a crash), collected while names are read.
    std::function<bool(std::string_view)> notable;
    // Set by another thread to stop the work early; the steps then return what they have.
    std::atomic<bool> const* cancel = nullptr;
    // Above this many rows, the keys and the rows are made in two halves on two threads.
    std::size_t halves_above = 65536;
};

// The status (and, in the workspace, the projections) of one row that arrived.
struct RowUpdate {
    std::uint32_t row = 0; // its position among the rows all_rows() gave
    EntryStatus status;
    std::unique_ptr<FileEntry> projections; // only its projection fields count
};

// Applies an update to the row it is for: the status, then the projections.
void apply_update(FileEntry& entry, RowUpdate&& update);
// Applies each update whose row is among `rows`; returns how many of those rows were pending.
std::size_t apply_updates(std::span<FileEntry> rows, std::span<RowUpdate> updates);

// Whether ordering by this key needs the items' statuses.
bool key_needs_status(SortKey key);

class StreamedListing {
public:
    // `names` holds what the reader has read so far; the rest is read by read_names().
    StreamedListing(std::filesystem::path const& folder, FolderReader reader, FolderNames names, ListingOptions options);
    ~StreamedListing();
    StreamedListing(StreamedListing const&) = delete;
    StreamedListing& operator=(StreamedListing const&) = delete;

    // Reads the remaining names and the statuses of items whose type the folder did not give.
    void read_names();
    // The rows the listing has (hidden ones left out unless shown).
    std::size_t size() const { return m_rows.size(); }
    // The hidden items left out (none when they are shown).
    std::size_t hidden_count() const { return m_names.size() - m_rows.size(); }
    std::vector<std::string> take_notable() { return std::exchange(m_notable, {}); }

    // Until every status is in, the rows are ordered by name when the key needs statuses.
    bool order_waits() const { return key_needs_status(m_options.sort.key); }
    // The first `count` rows in order, with their statuses and projections.
    std::vector<FileEntry> first_rows(std::size_t count);
    // Every row in the same order; a row whose status is not read yet has status_pending set.
    std::vector<FileEntry> all_rows();
    // Reads at least `batch` more statuses (fewer at the end), rows in [priority.first,
    // priority.second) first; false once every status is in.
    bool read_statuses(std::vector<RowUpdate>& out, std::pair<std::size_t, std::size_t> priority, std::size_t batch);
    // The order once every status is in: `sorts` applied in turn from the order the folder gave,
    // as row positions (entry k: the row that goes to place k); empty when it is the order shown.
    std::vector<std::uint32_t> final_order(std::span<SortRequest const> sorts) const;

private:
    bool cancelled() const { return m_options.cancel && m_options.cancel->load(std::memory_order_relaxed); }
    bool is_dir_now(std::uint32_t name) const;
    void prefetch_ahead(std::size_t k, std::size_t end, bool with_status) const;
    FileEntry entry_for(RawPathBatch& paths, std::uint32_t name) const;
    void fill_row(FileEntry& entry, RawPathBatch& paths, std::uint32_t name) const;
    void fill_pending_row(FileEntry& entry, RawPathBatch& paths, std::uint32_t name) const;
    void build_rows(std::vector<FileEntry>& rows, std::size_t count);
    void ask(std::uint32_t name);
    void take_answers(std::vector<std::pair<std::uint32_t, EntryStatus>>& answers, bool wait = true, std::size_t at_least = 1);
    void keep_asking();
    void ask_the_rest();
    RowUpdate update_for(std::uint32_t name) const;
    SortKeys shown_keys(SortRequest const& shown) const;

    std::string m_prefix; // the folder and a "/"
    FolderReader m_reader;
    FolderNames m_names;
    ListingOptions m_options;
    StatusPump m_pump;
    std::vector<std::uint32_t> m_rows;       // names shown, in the folder's order
    std::vector<EntryStatus> m_status;       // by name
    std::vector<std::uint8_t> m_asked;       // by name: 0 not asked, 1 asked, 2 answered, 3 in its row
    std::vector<std::uint32_t> m_order;      // by position: the name shown there
    std::vector<std::uint32_t> m_position;   // by name: where it is shown
    std::unique_ptr<SortOrder> m_sorter;
    std::vector<FileEntry> m_first;
    std::size_t m_next = 0;                  // the next of m_rows to ask for in turn
    std::size_t m_answered = 0;              // answered rows
    std::vector<std::string> m_notable;
    std::vector<std::uint32_t> m_late;       // answered while the rows were built, after their row
    std::size_t m_late_next = 0;             // the next of m_late to hand over
    bool m_ordered = false;                  // the order shown is made: later statuses may upset it
    bool m_types_changed = false;            // a status said otherwise than the folder's entry
};

// A small folder at once: every item of `names` (in order) with its status and projections.
std::vector<FileEntry> entries_of(std::filesystem::path const& folder, int dir_fd, FolderNames const& names, bool workspace);

}
