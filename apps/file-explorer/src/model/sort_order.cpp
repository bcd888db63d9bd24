#include "model/sort_order.hpp"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <array>

namespace file_explorer::model {

namespace {

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

bool is_ascii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Full Unicode lower case, locale-independent (root rules, including the final sigma).
void append_lower(std::string& out, std::string_view name, UCaseMap* map)
{
    std::size_t const start = out.size();
    if (!map || is_ascii(name)) {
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

// Big-endian bytes [from, from + 8) of a key, zero-padded, so integer order is byte order; equal
// prefixes (padding included) fall through to a comparison of the whole keys.
std::uint64_t prefix_of(std::string_view key, std::size_t from)
{
    std::uint64_t p = 0;
    for (std::size_t j = from; j < from + 8; ++j)
        p = (p << 8) | (j < key.size() ? static_cast<std::uint8_t>(key[j]) : 0);
    return p;
}

}

struct SortKeys::Folder {
    std::unique_ptr<UCaseMap, CaseMapCloser> map;
};

SortKeys::SortKeys(SortKey key, std::size_t count)
    : m_key(key)
    , m_folder(std::make_unique<Folder>())
{
    m_is_dir.reserve(count);
    if (key == SortKey::Name || key == SortKey::Type) {
        m_offsets.reserve(count + 1);
        m_offsets.push_back(0);
    } else {
        m_numbers.reserve(count);
    }
    if (key == SortKey::Name) {
        UErrorCode error = U_ZERO_ERROR;
        m_folder->map.reset(ucasemap_open("", 0, &error));
        if (U_FAILURE(error))
            m_folder->map.reset();
    }
}

SortKeys::~SortKeys() = default;
SortKeys::SortKeys(SortKeys&&) noexcept = default;
SortKeys& SortKeys::operator=(SortKeys&&) noexcept = default;

void SortKeys::add_text(bool is_dir, std::string_view text)
{
    m_is_dir.push_back(is_dir);
    if (m_key == SortKey::Name)
        append_lower(m_text, text, m_folder->map.get());
    else
        m_text.append(text);
    m_offsets.push_back(m_text.size());
}

void SortKeys::add_size(bool is_dir, std::uint64_t size)
{
    m_is_dir.push_back(is_dir);
    m_numbers.push_back(size);
}

void SortKeys::add_time(bool is_dir, std::optional<std::chrono::system_clock::time_point> modified)
{
    m_is_dir.push_back(is_dir);
    // Absent sorts before every present time; the sign bit flip keeps signed order as unsigned.
    m_numbers.push_back(modified ? static_cast<std::uint64_t>(modified->time_since_epoch().count()) ^ (1ull << 63) : 0);
    m_present.push_back(modified.has_value());
}

void SortKeys::append(SortKeys const& other)
{
    m_is_dir.insert(m_is_dir.end(), other.m_is_dir.begin(), other.m_is_dir.end());
    std::size_t const base = m_text.size();
    m_text.append(other.m_text);
    if (!other.m_offsets.empty()) {
        m_offsets.reserve(m_offsets.size() + other.m_offsets.size() - 1);
        for (std::size_t i = 1; i < other.m_offsets.size(); ++i)
            m_offsets.push_back(base + other.m_offsets[i]);
    }
    m_numbers.insert(m_numbers.end(), other.m_numbers.begin(), other.m_numbers.end());
    m_present.insert(m_present.end(), other.m_present.begin(), other.m_present.end());
}

// One per item: the first 16 key bytes (or the number) as order-preserving integers, so most
// comparisons never touch the key texts.
struct SortOrder::Item {
    std::uint64_t prefix;
    std::uint64_t prefix2;
    std::uint32_t index;
};

SortOrder::SortOrder(SortKeys keys, SortDirection direction)
    : m_keys(std::move(keys))
    , m_descending(direction == SortDirection::Descending)
{
    std::size_t const n = m_keys.size();
    m_items.resize(n, Item { 0, 0, 0 });
    for (bool d : m_keys.m_is_dir)
        m_folders += d;
    std::size_t next_folder = 0, next_file = m_folders;
    for (std::uint32_t i = 0; i < n; ++i) {
        Item& item = m_items[m_keys.m_is_dir[i] ? next_folder++ : next_file++];
        item.index = i;
        if (m_keys.m_key == SortKey::Name || m_keys.m_key == SortKey::Type) {
            std::string_view const key = std::string_view(m_keys.m_text).substr(m_keys.m_offsets[i], m_keys.m_offsets[i + 1] - m_keys.m_offsets[i]);
            item.prefix = prefix_of(key, 0);
            item.prefix2 = prefix_of(key, 8);
        } else {
            item.prefix = m_keys.m_numbers[i];
        }
    }
}

SortOrder::~SortOrder() = default;

namespace {

template <class Tie>
auto item_less(bool descending, Tie tie)
{
    return [descending, tie](auto const& a, auto const& b) {
        if (a.prefix != b.prefix)
            return descending ? a.prefix > b.prefix : a.prefix < b.prefix;
        if (a.prefix2 != b.prefix2)
            return descending ? a.prefix2 > b.prefix2 : a.prefix2 < b.prefix2;
        int const t = tie(a.index, b.index);
        if (t != 0)
            return descending ? t > 0 : t < 0;
        return a.index < b.index;
    };
}

// Byte `at` (0 the most significant) of an item's 16 key bytes, in the order asked for.
template <class Item>
unsigned key_byte(Item const& item, int at, bool descending)
{
    std::uint64_t const word = at < 8 ? item.prefix : item.prefix2;
    unsigned const byte = unsigned(word >> (56 - 8 * (at & 7))) & 0xff;
    return descending ? 255 - byte : byte;
}

// Ranges (and buckets) at most this long are left to std::sort.
constexpr std::ptrdiff_t radix_above = 256;

// Most-significant-byte radix sort on the key bytes: a million names take a few passes instead
// of twenty levels of comparisons. The items are in `in`; each pass moves them to `out`, so the
// two trade places at every level, and they end where they started when `home_is_in`. Items whose
// 16 bytes are all equal, and small buckets, are finished by the comparator, which breaks ties.
template <class Item, class Less>
void radix_sort(Item* in, Item* out, std::size_t n, int at, bool home_is_in, bool descending, Less const& less,
    std::atomic<bool> const* cancel)
{
    while (n > std::size_t(radix_above) && at < 16) {
        std::array<std::size_t, 256> count {};
        for (std::size_t i = 0; i < n; ++i)
            ++count[key_byte(in[i], at, descending)];
        // A byte every item shares (a common start such as "img_") sorts nothing: go to the next.
        if (count[key_byte(in[0], at, descending)] == n) {
            ++at;
            continue;
        }
        // Stop only at a level whose items are in their home place, so a stopped sort still holds
        // every item once.
        if (home_is_in && cancel && cancel->load(std::memory_order_relaxed))
            return;
        std::array<std::size_t, 256> next {};
        for (std::size_t b = 1; b < 256; ++b)
            next[b] = next[b - 1] + count[b - 1];
        std::array<std::size_t, 256> const start = next;
        for (std::size_t i = 0; i < n; ++i)
            out[next[key_byte(in[i], at, descending)]++] = in[i];
        for (std::size_t b = 0; b < 256; ++b)
            if (count[b] > 0)
                radix_sort(out + start[b], in + start[b], count[b], at + 1, !home_is_in, descending, less, cancel);
        return;
    }
    std::sort(in, in + n, less);
    if (!home_is_in)
        std::copy(in, in + n, out);
}

}

// One comparator type per key, so each algorithm gets a comparator the compiler can inline.
template <class Use>
void SortOrder::with_item_less(SortKeys const& keys, bool descending, Use use)
{
    switch (keys.m_key) {
    case SortKey::Name:
    case SortKey::Type: {
        std::string_view const text = keys.m_text;
        auto key = [&](std::uint32_t i) { return text.substr(keys.m_offsets[i], keys.m_offsets[i + 1] - keys.m_offsets[i]); };
        use(item_less(descending, [&](std::uint32_t a, std::uint32_t b) {
            int const c = key(a).compare(key(b));
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }));
        break;
    }
    case SortKey::Size:
        use(item_less(descending, [](std::uint32_t, std::uint32_t) { return 0; }));
        break;
    case SortKey::Modified:
        use(item_less(descending, [&](std::uint32_t a, std::uint32_t b) {
            return int(keys.m_present[a]) - int(keys.m_present[b]);
        }));
        break;
    }
}

void SortOrder::sort_range(std::size_t from, std::size_t to)
{
    if (to <= from + 1)
        return;
    auto* first = m_items.data() + from;
    auto* last = m_items.data() + to;
    if (last - first > radix_above) {
        auto const buffer = std::make_unique_for_overwrite<Item[]>(to - from);
        with_item_less(m_keys, m_descending,
            [&](auto const& less) { radix_sort(first, buffer.get(), to - from, 0, true, m_descending, less, m_cancel); });
        return;
    }
    with_item_less(m_keys, m_descending, [&](auto const& less) { std::sort(first, last, less); });
}

void SortOrder::select(std::size_t from, std::size_t nth, std::size_t to)
{
    if (nth <= from || nth >= to)
        return;
    auto* first = m_items.data() + from;
    auto* middle = m_items.data() + nth;
    auto* last = m_items.data() + to;
    with_item_less(m_keys, m_descending, [&](auto const& less) { std::nth_element(first, middle, last, less); });
}

std::vector<std::uint32_t> SortOrder::first(std::size_t count)
{
    std::size_t const n = m_items.size();
    count = std::min(count, n);
    if (count > m_done) {
        if (count <= m_folders) {
            select(m_done, count, m_folders);
            sort_range(m_done, count);
        } else {
            if (m_done < m_folders)
                sort_range(m_done, m_folders);
            std::size_t const from = std::max(m_done, m_folders);
            select(from, count, n);
            sort_range(from, count);
        }
        m_done = count;
    }
    std::vector<std::uint32_t> out(count);
    for (std::size_t k = 0; k < count; ++k)
        out[k] = m_items[k].index;
    return out;
}

std::vector<std::uint32_t> SortOrder::all()
{
    std::size_t const n = m_items.size();
    if (m_done < m_folders)
        sort_range(m_done, m_folders);
    sort_range(std::max(m_done, m_folders), n);
    m_done = n;
    std::vector<std::uint32_t> out(n);
    for (std::size_t k = 0; k < n; ++k)
        out[k] = m_items[k].index;
    return out;
}

namespace {

void prefetch_entry(FileEntry const* entry)
{
    auto const* bytes = reinterpret_cast<char const*>(entry);
    for (std::size_t offset = 0; offset < sizeof(FileEntry); offset += 64)
        __builtin_prefetch(bytes + offset);
}

}

// The rows are scattered in memory, so a second walker runs a few steps ahead on the same cycle of
// the permutation and prefetches the rows the mover will need; the mover then rarely waits.
void apply_order(std::vector<FileEntry>& entries, std::vector<std::uint32_t> const& source)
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

}
