#include "model/folder_listing.hpp"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace file_explorer::model {

namespace {

// Every entry gets one sort item: the first 16 key bytes (or the number) as order-preserving
// integers, so most comparisons never touch the entries or their strings.
struct SortItem {
    std::uint64_t prefix;
    std::uint64_t prefix2;
    std::uint32_t index;
};

// All string keys of one sort in one buffer, computed once per sort rather than per comparison.
class KeyArena {
public:
    explicit KeyArena(std::size_t count)
    {
        m_offsets.reserve(count + 1);
        m_offsets.push_back(0);
    }
    std::string& buffer() { return m_text; }
    void end_key() { m_offsets.push_back(m_text.size()); }
    std::string_view key(std::uint32_t i) const
    {
        return std::string_view(m_text).substr(m_offsets[i], m_offsets[i + 1] - m_offsets[i]);
    }
    // Big-endian bytes [from, from + 8) of key i, zero-padded, so integer order is byte order; equal
    // prefixes (padding included) fall through to a comparison of the whole keys.
    std::uint64_t prefix(std::uint32_t i, std::size_t from) const
    {
        auto k = key(i);
        std::uint64_t p = 0;
        for (std::size_t j = from; j < from + 8; ++j)
            p = (p << 8) | (j < k.size() ? static_cast<std::uint8_t>(k[j]) : 0);
        return p;
    }

private:
    std::string m_text;
    std::vector<std::size_t> m_offsets;
};

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// Full Unicode lower case, locale-independent (root rules, including the final sigma).
void append_lower(std::string& out, std::string_view name, UCaseMap* map)
{
    bool ascii = true;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    std::size_t const start = out.size();
    if (ascii || !map) {
        out.append(name);
        for (std::size_t i = start; i < out.size(); ++i)
            if (out[i] >= 'A' && out[i] <= 'Z')
                out[i] = static_cast<char>(out[i] - 'A' + 'a');
        return;
    }
    // Lower case can grow a string (e.g. U+0130 takes three bytes), so allow for it and retry if needed.
    std::size_t capacity = name.size() * 2 + 8;
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(start + capacity);
        UErrorCode error = U_ZERO_ERROR;
        int32_t n = ucasemap_utf8ToLower(map, out.data() + start, static_cast<int32_t>(capacity), name.data(),
            static_cast<int32_t>(name.size()), &error);
        if (U_SUCCESS(error)) {
            out.resize(start + static_cast<std::size_t>(n));
            return;
        }
        out.resize(start);
        if (error != U_BUFFER_OVERFLOW_ERROR)
            break;
        capacity = static_cast<std::size_t>(n);
    }
    out.append(name);
}

int compare_three_way(std::string_view a, std::string_view b)
{
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void prefetch_entry(FileEntry const* entry)
{
    auto const* bytes = reinterpret_cast<char const*>(entry);
    for (std::size_t offset = 0; offset < sizeof(FileEntry); offset += 64)
        __builtin_prefetch(bytes + offset);
}

// Moves entries[source[k]] to position k, following each cycle of the permutation. The rows are
// scattered in memory, so a second walker runs a few steps ahead on the same cycle and prefetches
// the rows the mover will need; the mover then rarely waits on memory.
void apply_permutation(std::vector<FileEntry>& entries, std::vector<std::uint32_t> const& source)
{
    constexpr int lookahead = 8;
    std::size_t const n = entries.size();
    std::vector<bool> placed(n, false);
    for (std::size_t start = 0; start < n; ++start) {
        if (placed[start] || source[start] == start) {
            placed[start] = true;
            continue;
        }
        std::size_t ahead = start;
        for (int step = 0; step < lookahead; ++step) {
            ahead = source[ahead];
            prefetch_entry(&entries[ahead]);
        }
        FileEntry carried = std::move(entries[start]);
        std::size_t slot = start;
        while (true) {
            placed[slot] = true;
            std::size_t const from = source[slot];
            if (from == start) {
                entries[slot] = std::move(carried);
                break;
            }
            entries[slot] = std::move(entries[from]);
            slot = from;
            ahead = source[ahead];
            prefetch_entry(&entries[ahead]);
        }
    }
}

// Sorts one group (folders or files): by key, reversed for Descending, ties by current position.
template <class Tie>
void sort_group(SortItem* first, SortItem* last, bool descending, Tie tie)
{
    if (descending) {
        std::sort(first, last, [&](SortItem const& a, SortItem const& b) {
            if (a.prefix != b.prefix)
                return a.prefix > b.prefix;
            if (a.prefix2 != b.prefix2)
                return a.prefix2 > b.prefix2;
            int t = tie(a.index, b.index);
            return t != 0 ? t > 0 : a.index < b.index;
        });
    } else {
        std::sort(first, last, [&](SortItem const& a, SortItem const& b) {
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            if (a.prefix2 != b.prefix2)
                return a.prefix2 < b.prefix2;
            int t = tie(a.index, b.index);
            return t != 0 ? t < 0 : a.index < b.index;
        });
    }
}

}

void sort_entries(std::vector<FileEntry>& entries, SortKey key, SortDirection direction)
{
    std::size_t const n = entries.size();
    if (n < 2)
        return;

    // Folders first in both directions, in their current order; the key orders each group.
    std::vector<SortItem> items(n, SortItem { 0, 0, 0 });
    std::size_t folders = 0;
    for (std::size_t i = 0; i < n; ++i)
        folders += entries[i].is_dir;
    {
        std::size_t next_folder = 0, next_file = folders;
        for (std::uint32_t i = 0; i < n; ++i)
            items[entries[i].is_dir ? next_folder++ : next_file++].index = i;
    }

    bool const descending = direction == SortDirection::Descending;
    auto sort_both = [&](auto tie) {
        sort_group(items.data(), items.data() + folders, descending, tie);
        sort_group(items.data() + folders, items.data() + n, descending, tie);
    };

    switch (key) {
    case SortKey::Name:
    case SortKey::Type: {
        KeyArena arena(n);
        std::unique_ptr<UCaseMap, CaseMapCloser> map;
        if (key == SortKey::Name) {
            UErrorCode error = U_ZERO_ERROR;
            map.reset(ucasemap_open("", 0, &error));
            if (U_FAILURE(error))
                map.reset();
        }
        constexpr std::size_t lookahead = 8;
        for (std::size_t i = 0; i < n; ++i) {
            // The key texts live wherever their strings were allocated; fetch them ahead of use.
            if (i + lookahead < n)
                __builtin_prefetch(key == SortKey::Name ? entries[i + lookahead].name.data() : entries[i + lookahead].mime.data());
            if (key == SortKey::Name)
                append_lower(arena.buffer(), entries[i].name, map.get());
            else
                arena.buffer().append(entries[i].mime);
            arena.end_key();
        }
        for (auto& item : items) {
            item.prefix = arena.prefix(item.index, 0);
            item.prefix2 = arena.prefix(item.index, 8);
        }
        sort_both([&](std::uint32_t a, std::uint32_t b) { return compare_three_way(arena.key(a), arena.key(b)); });
        break;
    }
    case SortKey::Size:
        for (auto& item : items)
            item.prefix = entries[item.index].size;
        sort_both([](std::uint32_t, std::uint32_t) { return 0; });
        break;
    case SortKey::Modified: {
        // Absent sorts before every present time; the sign bit flip keeps signed order as unsigned.
        for (auto& item : items) {
            auto const& m = entries[item.index].modified;
            item.prefix = m ? static_cast<std::uint64_t>(m->time_since_epoch().count()) ^ (1ull << 63) : 0;
        }
        sort_both([&](std::uint32_t a, std::uint32_t b) {
            return int(entries[a].modified.has_value()) - int(entries[b].modified.has_value());
        });
        break;
    }
    }

    // Apply the order in place, one cycle of the permutation at a time: no second array of rows.
    std::vector<std::uint32_t> source(n);
    for (std::size_t k = 0; k < n; ++k)
        source[k] = items[k].index;
    items = {};
    apply_permutation(entries, source);
}

}
