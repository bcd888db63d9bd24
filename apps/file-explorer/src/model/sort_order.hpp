// The order of a listing under a sort key, computed from each item's key material alone, so the
// rows of a listing and the names of a folder still being read are ordered by the same code.
#pragma once

#include "model/folder_listing.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::model {

// Key material of items, added once per sort in their current order (item i is the i-th added).
class SortKeys {
public:
    SortKeys(SortKey key, std::size_t count);
    ~SortKeys();
    SortKeys(SortKeys&&) noexcept;
    SortKeys& operator=(SortKeys&&) noexcept;
    SortKey key() const { return m_key; }
    std::size_t size() const { return m_is_dir.size(); }

    // Name: the shown name (folded to lower case here); Type: the MIME text. Size and Modified
    // take the number or the time. Each call adds one item.
    void add_text(bool is_dir, std::string_view text);
    void add_size(bool is_dir, std::uint64_t size);
    void add_time(bool is_dir, std::optional<std::chrono::system_clock::time_point> modified);
    // Adds every item of `other` (made for the same key), after those added so far.
    void append(SortKeys const& other);

private:
    friend class SortOrder;
    struct Folder;
    SortKey m_key;
    std::vector<bool> m_is_dir;
    std::string m_text;
    std::vector<std::size_t> m_offsets;
    std::vector<std::uint64_t> m_numbers;
    std::vector<bool> m_present;
    std::unique_ptr<Folder> m_folder;
};

// Folders first in both directions, then by key; Descending reverses only the key; equal keys keep
// the order the items were added in. The first rows can be had before the whole order: the rest is
// then sorted from where the first ones left off.
class SortOrder {
public:
    SortOrder(SortKeys keys, SortDirection direction);
    ~SortOrder();
    // Set by another thread to stop a long sort early; the order returned is then incomplete.
    void set_cancel(std::atomic<bool> const* cancel) { m_cancel = cancel; }
    // The first `count` items in order (fewer when there are fewer).
    std::vector<std::uint32_t> first(std::size_t count);
    // Every item in order: entry k is the index of the item that goes to position k.
    std::vector<std::uint32_t> all();

private:
    struct Item;
    void sort_range(std::size_t from, std::size_t to);
    // Hands `use` the comparator of the items under the keys' order.
    template <class Use>
    static void with_item_less(SortKeys const& keys, bool descending, Use use);
    void select(std::size_t from, std::size_t nth, std::size_t to);

    SortKeys m_keys;
    bool m_descending;
    std::vector<Item> m_items;
    std::size_t m_folders = 0;
    std::size_t m_done = 0; // items [0, m_done) are in their final places
    std::atomic<bool> const* m_cancel = nullptr;
};

// Moves entries[source[k]] to position k.
void apply_order(std::vector<FileEntry>& entries, std::vector<std::uint32_t> const& source);

}
