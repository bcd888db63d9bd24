#include "model/streamed_listing.hpp"

#include "model/mime_guess.hpp"
#include "model/projection_readers.hpp"
#include "model/sort_order.hpp"
#include "model/utf8.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <thread>

namespace file_explorer::model {

namespace {

std::string folder_prefix(std::filesystem::path const& folder)
{
    std::string prefix = folder.native();
    if (prefix.empty() || prefix.back() != '/')
        prefix.push_back('/');
    return prefix;
}

// The name as shown; most names are valid UTF-8 and are their own shown form.
std::string_view shown_name(std::string_view raw, std::string& scratch)
{
    if (is_valid_utf8(raw))
        return raw;
    scratch.clear();
    append_lossy_utf8(scratch, raw);
    return scratch;
}

void fill_entry(FileEntry& entry, RawPathBatch& paths, std::string const& prefix, std::string_view raw)
{
    entry.path = paths.join(prefix, raw);
    entry.mime = InternedText::of_static(mime_for_name(raw));
    append_lossy_utf8(entry.name, raw);
}

void set_status(FileEntry& entry, EntryStatus const& status)
{
    entry.is_dir = status.read && status.is_dir;
    entry.size = status.size;
    entry.modified = status.modified;
    entry.status_pending = false;
}

void move_projections(FileEntry& to, FileEntry&& from)
{
    to.sync = from.sync;
    to.content_hash = std::move(from.content_hash);
    to.record_id = from.record_id;
    to.availability = std::move(from.availability);
    to.metadata = std::move(from.metadata);
    to.share = std::move(from.share);
    to.history = std::move(from.history);
}

}

// Updates come in the order the folder lists its items, so their rows are scattered: each is
// fetched a few updates ahead.
std::size_t apply_updates(std::span<FileEntry> rows, std::span<RowUpdate> updates)
{
    constexpr std::size_t ahead = 8;
    std::size_t pending = 0;
    for (std::size_t i = 0; i < updates.size(); ++i) {
        if (i + ahead < updates.size() && updates[i + ahead].row < rows.size())
            __builtin_prefetch(&rows[updates[i + ahead].row], 1);
        RowUpdate& update = updates[i];
        if (update.row >= rows.size())
            continue;
        pending += rows[update.row].status_pending;
        apply_update(rows[update.row], std::move(update));
    }
    return pending;
}

bool key_needs_status(SortKey key) { return key == SortKey::Size || key == SortKey::Modified; }

void apply_update(FileEntry& entry, RowUpdate&& update)
{
    set_status(entry, update.status);
    if (update.projections)
        move_projections(entry, std::move(*update.projections));
}

StreamedListing::StreamedListing(std::filesystem::path const& folder, FolderReader reader, FolderNames names,
    ListingOptions options)
    : m_prefix(folder_prefix(folder))
    , m_reader(std::move(reader))
    , m_names(std::move(names))
    , m_options(std::move(options))
    , m_pump(m_reader.fd())
{
}

StreamedListing::~StreamedListing() = default;

void StreamedListing::ask(std::uint32_t name)
{
    m_asked[name] = 1;
    m_pump.ask(name, m_names.c_name(name));
}

void StreamedListing::take_answers(std::vector<std::pair<std::uint32_t, EntryStatus>>& answers, bool wait,
    std::size_t at_least)
{
    answers.clear();
    m_pump.collect(answers, wait, at_least);
    // A row asked for first (on screen) is in the background list too: its second answer is dropped.
    std::size_t kept = 0;
    for (auto const& [name, status] : answers) {
        if (m_asked[name] >= 2)
            continue;
        m_status[name] = status;
        m_asked[name] = 2;
        if (m_ordered && (status.read && status.is_dir) != (m_names.types[name] == NameType::Folder))
            m_types_changed = true;
        answers[kept++] = { name, status };
    }
    answers.resize(kept);
}

// Keeps the pump's workers busy with the rows while this thread does other work. They go in the
// folder's own order, not the order shown: the file system finds its items about a third faster
// in the order it lists them (a million items: 1.3 s against 1.75 s in name order).
void StreamedListing::keep_asking()
{
    // On the calling thread each ask is a status read here and now: a bounded number per call.
    // The pool's threads take as many as the pump holds, or they would wait on this thread.
    std::size_t const n = m_rows.size();
    int const bound = m_pump.uses_threads() ? std::numeric_limits<int>::max() : 256;
    for (int asked = 0; m_next < n && !m_pump.full() && asked < bound; ++m_next) {
        if (m_asked[m_rows[m_next]] == 0) {
            ask(m_rows[m_next]);
            ++asked;
        }
    }
}

RowUpdate StreamedListing::update_for(std::uint32_t name) const
{
    EntryStatus const& status = m_status[name];
    RowUpdate update { .row = m_position[name], .status = status };
    if (m_options.workspace) {
        update.projections = std::make_unique<FileEntry>();
        update.projections->path = RawPath(m_prefix + std::string(m_names.name(name)));
        update.projections->is_dir = status.read && status.is_dir;
    }
    return update;
}

void StreamedListing::read_names()
{
    m_reader.read_rest(m_names, m_options.cancel);
    std::size_t const n = m_names.size();
    m_status.assign(n, EntryStatus {});
    m_asked.assign(n, 0);
    // Folders go first, so a name the folder gave no type for needs its status before any order.
    std::vector<std::pair<std::uint32_t, EntryStatus>> answers;
    for (std::uint32_t i = 0; i < n && !cancelled(); ++i) {
        if (m_names.types[i] != NameType::Unknown)
            continue;
        if (m_pump.full())
            take_answers(answers);
        ask(i);
    }
    // Answers read on this thread (without io_uring) wait in the pump too: take them at least once.
    do
        take_answers(answers, m_pump.in_flight() > 0);
    while (m_pump.in_flight() > 0);
    m_rows.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::string_view const raw = m_names.name(i);
        if (m_options.notable && m_options.notable(raw))
            m_notable.emplace_back(raw);
        if (m_options.show_hidden || !raw.starts_with('.'))
            m_rows.push_back(i);
    }
}

// The pump's threads read every status from here on, while this thread orders and builds rows.
void StreamedListing::ask_the_rest()
{
    if (!m_pump.uses_threads() || m_next >= m_rows.size() || cancelled())
        return;
    std::vector<std::uint32_t> background;
    background.reserve(m_rows.size());
    for (std::uint32_t name : m_rows)
        if (m_asked[name] == 0)
            background.push_back(name);
    // The names are not changed from here on: the threads may read them.
    if (m_pump.ask_in_background(std::move(background), [this](std::uint32_t name) { return m_names.c_name(name); }))
        m_next = m_rows.size();
}

// Rows are built in the order shown, which is not the order the names lie in: what a row is built
// from is fetched a few rows ahead, the name's place first and the name once its place is in.
// Pending rows (the helper's) read no status.
void StreamedListing::prefetch_ahead(std::size_t k, std::size_t end, bool with_status) const
{
    constexpr std::size_t far = 16, near = 8;
    if (k + far < end) {
        std::uint32_t const name = m_order[k + far];
        __builtin_prefetch(&m_names.starts[name]);
        __builtin_prefetch(&m_names.types[name]);
        if (with_status) {
            __builtin_prefetch(&m_asked[name]);
            __builtin_prefetch(&m_status[name]);
        }
    }
    if (k + near < end)
        __builtin_prefetch(m_names.c_name(m_order[k + near]));
}

bool StreamedListing::is_dir_now(std::uint32_t name) const
{
    if (m_asked[name] >= 2)
        return m_status[name].read && m_status[name].is_dir;
    return m_names.types[name] == NameType::Folder;
}

FileEntry StreamedListing::entry_for(RawPathBatch& paths, std::uint32_t name) const
{
    FileEntry entry;
    fill_row(entry, paths, name);
    return entry;
}

// Rows are filled where they lie, not built elsewhere and moved in.
void StreamedListing::fill_row(FileEntry& entry, RawPathBatch& paths, std::uint32_t name) const
{
    if (m_asked[name] < 2) {
        fill_pending_row(entry, paths, name);
        return;
    }
    fill_entry(entry, paths, m_prefix, m_names.name(name));
    set_status(entry, m_status[name]);
}

// Reads nothing the status pump writes: safe on a helper thread while the pump runs.
void StreamedListing::fill_pending_row(FileEntry& entry, RawPathBatch& paths, std::uint32_t name) const
{
    fill_entry(entry, paths, m_prefix, m_names.name(name));
    entry.is_dir = m_names.types[name] == NameType::Folder;
    entry.status_pending = true;
}

// The key texts of a large folder are made in two halves at once, one on a helper thread.
SortKeys StreamedListing::shown_keys(SortRequest const& shown) const
{
    auto fill = [&](SortKeys& keys, std::size_t from, std::size_t to) {
        std::string scratch;
        for (std::size_t k = from; k < to; ++k) {
            std::uint32_t const name = m_rows[k];
            std::string_view const raw = m_names.name(name);
            keys.add_text(is_dir_now(name), shown.key == SortKey::Type ? mime_for_name(raw) : shown_name(raw, scratch));
        }
    };
    std::size_t const n = m_rows.size();
    std::size_t const half = n / 2;
    if (n <= m_options.halves_above) {
        SortKeys keys(shown.key, n);
        fill(keys, 0, n);
        return keys;
    }
    SortKeys keys(shown.key, n);
    SortKeys upper(shown.key, n - half);
    std::exception_ptr failed;
    std::thread helper([&] {
        try {
            fill(upper, half, n);
        } catch (...) {
            failed = std::current_exception();
        }
    });
    try {
        fill(keys, 0, half);
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (failed)
        std::rethrow_exception(failed);
    keys.append(upper);
    return keys;
}

std::vector<FileEntry> StreamedListing::first_rows(std::size_t count)
{
    // The order shown while statuses arrive: by the key when the names tell it, else by name.
    SortRequest const shown = order_waits() ? SortRequest {} : m_options.sort;
    m_sorter = std::make_unique<SortOrder>(shown_keys(shown), shown.direction);
    m_sorter->set_cancel(m_options.cancel);
    m_ordered = true;
    auto const first = m_sorter->first(count);
    std::vector<std::pair<std::uint32_t, EntryStatus>> answers;
    for (std::uint32_t k : first) {
        std::uint32_t const name = m_rows[k];
        if (m_asked[name] == 0) {
            if (m_pump.full())
                take_answers(answers);
            ask(name);
        }
    }
    // Answers read on this thread (without io_uring) wait in the pump too: take them at least once.
    do
        take_answers(answers, m_pump.in_flight() > 0);
    while (m_pump.in_flight() > 0);
    m_first.clear();
    RawPathBatch paths;
    for (std::uint32_t k : first)
        m_first.push_back(entry_for(paths, m_rows[k]));
    if (m_options.workspace)
        read_entry_projections(std::span<FileEntry>(m_first));
    // Not sooner: the first rows are on the critical path to the first frame, and would share the
    // cores with the pump's threads.
    ask_the_rest();
    return m_first;
}

std::vector<FileEntry> StreamedListing::all_rows()
{
    if (!m_sorter)
        first_rows(0);
    auto const by_position = m_sorter->all();
    m_sorter.reset();
    if (cancelled())
        return {};
    std::size_t const n = by_position.size();
    m_order.resize(n);
    m_position.assign(m_names.size(), 0);
    for (std::size_t k = 0; k < n; ++k) {
        m_order[k] = m_rows[by_position[k]];
        m_position[m_order[k]] = static_cast<std::uint32_t>(k);
    }
    // Statuses are read while the rows are built: a row whose answer came first is built with it,
    // one answered after its row was built is handed over with the next batch. In a large folder
    // a helper thread builds the second half meanwhile, every row of it without its status.
    std::vector<FileEntry> rows(n);
    std::size_t const own = n <= m_options.halves_above ? n : n / 2;
    std::exception_ptr failed;
    std::thread helper;
    if (own < n) {
        helper = std::thread([&] {
            try {
                RawPathBatch paths;
                for (std::size_t k = own; k < n && !cancelled(); ++k) {
                    prefetch_ahead(k, n, false);
                    fill_pending_row(rows[k], paths, m_order[k]);
                }
            } catch (...) {
                failed = std::current_exception();
            }
        });
    }
    try {
        build_rows(rows, own);
    } catch (...) {
        if (helper.joinable())
            helper.join();
        throw;
    }
    if (helper.joinable())
        helper.join();
    if (failed)
        std::rethrow_exception(failed);
    for (std::size_t k = own; k < n; ++k)
        if (m_asked[m_order[k]] == 2)
            m_late.push_back(m_order[k]);
    m_answered += m_late.size();
    m_first.clear();
    return rows;
}

// Builds rows [0, count), taking the answers that arrive and keeping the pump busy meanwhile.
void StreamedListing::build_rows(std::vector<FileEntry>& rows, std::size_t count)
{
    std::vector<std::pair<std::uint32_t, EntryStatus>> answers;
    // A row built with its status gets no update later: its projections are read here.
    std::vector<FileEntry*> projections;
    RawPathBatch paths;
    for (std::size_t k = 0; k < count && !cancelled(); ++k) {
        if (k % 512 == 0) {
            take_answers(answers, false);
            for (auto const& answer : answers)
                if (m_position[answer.first] < k)
                    m_late.push_back(answer.first);
            keep_asking();
        }
        prefetch_ahead(k, count, true);
        std::uint32_t const name = m_order[k];
        if (k < m_first.size())
            rows[k] = std::move(m_first[k]);
        else
            fill_row(rows[k], paths, name);
        if (m_asked[name] == 2 && !rows[k].status_pending) {
            m_asked[name] = 3;
            ++m_answered;
            if (m_options.workspace && k >= m_first.size())
                projections.push_back(&rows[k]);
        }
    }
    read_entry_projections(std::span<FileEntry* const>(projections));
}

bool StreamedListing::read_statuses(std::vector<RowUpdate>& out, std::pair<std::size_t, std::size_t> priority,
    std::size_t batch)
{
    std::size_t const n = m_order.size();
    std::size_t const first_new = out.size();
    std::size_t const wanted = out.size() + batch;
    std::vector<std::pair<std::uint32_t, EntryStatus>> answers;
    auto hand_over = [&](std::uint32_t name) {
        out.push_back(update_for(name));
        m_asked[name] = 3;
    };
    // Answers that came in meanwhile join those read while the rows were built: they go out a
    // batch at a time (there can be a million), those on screen first.
    take_answers(answers, false);
    for (auto const& answer : answers)
        m_late.push_back(answer.first);
    m_answered += answers.size();
    for (std::size_t k = priority.first; k < std::min(priority.second, n); ++k)
        if (m_asked[m_order[k]] == 2)
            hand_over(m_order[k]);
    for (; m_late_next < m_late.size() && out.size() < wanted; ++m_late_next)
        if (m_asked[m_late[m_late_next]] == 2)
            hand_over(m_late[m_late_next]);
    if (m_late_next == m_late.size()) {
        m_late = {};
        m_late_next = 0;
    }
    while (m_answered < n && out.size() < wanted && !cancelled()) {
        // What is on screen first, then the rest in order.
        for (std::size_t k = priority.first; k < std::min(priority.second, n) && !m_pump.full(); ++k)
            if (m_asked[m_order[k]] == 0)
                ask(m_order[k]);
        keep_asking();
        bool const asked = m_pump.in_flight() > 0 || m_pump.background_left() > 0;
        take_answers(answers, asked, wanted - out.size());
        if (answers.empty() && !asked && m_next >= m_rows.size())
            break;
        for (auto const& answer : answers) {
            hand_over(answer.first);
            ++m_answered;
        }
    }
    // The batch's projections are read together, several at a time.
    std::vector<FileEntry*> projections;
    for (std::size_t i = first_new; i < out.size(); ++i)
        if (out[i].projections)
            projections.push_back(out[i].projections.get());
    read_entry_projections(std::span<FileEntry* const>(projections));
    return m_answered < n || m_late_next < m_late.size();
}

std::vector<std::uint32_t> StreamedListing::final_order(std::span<SortRequest const> sorts) const
{
    // The order shown was made with this key from the same names and types: nothing can differ.
    if (sorts.size() == 1 && sorts.front() == m_options.sort && !order_waits() && !m_types_changed)
        return {};
    std::vector<std::uint32_t> current = m_rows;
    std::string scratch;
    for (SortRequest const& request : sorts) {
        SortKeys keys(request.key, current.size());
        for (std::uint32_t name : current) {
            EntryStatus const& st = m_status[name];
            bool const is_dir = st.read && st.is_dir;
            std::string_view const raw = m_names.name(name);
            switch (request.key) {
            case SortKey::Name: keys.add_text(is_dir, shown_name(raw, scratch)); break;
            case SortKey::Type: keys.add_text(is_dir, mime_for_name(raw)); break;
            case SortKey::Size: keys.add_size(is_dir, st.size); break;
            case SortKey::Modified: keys.add_time(is_dir, st.modified); break;
            }
        }
        auto const order = SortOrder(std::move(keys), request.direction).all();
        std::vector<std::uint32_t> next(current.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            next[k] = current[order[k]];
        current = std::move(next);
    }
    std::vector<std::uint32_t> out(current.size());
    bool shown = true;
    for (std::size_t k = 0; k < current.size(); ++k) {
        out[k] = m_position[current[k]];
        shown = shown && out[k] == k;
    }
    if (shown)
        out.clear();
    return out;
}

std::vector<FileEntry> entries_of(std::filesystem::path const& folder, int dir_fd, FolderNames const& names, bool workspace)
{
    std::string const prefix = folder_prefix(folder);
    std::vector<FileEntry> entries(names.size());
    RawPathBatch paths;
    for (std::size_t i = 0; i < names.size(); ++i) {
        FileEntry& entry = entries[i];
        fill_entry(entry, paths, prefix, names.name(i));
        set_status(entry, read_status(dir_fd, names.c_name(i)));
    }
    if (workspace)
        read_entry_projections(std::span<FileEntry>(entries));
    return entries;
}

}
