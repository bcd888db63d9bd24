#include "model/folder_listing.hpp"
#include "model/sort_order.hpp"

namespace file_explorer::model {

SortKeys sort_keys_of(std::vector<FileEntry> const& entries, SortKey key)
{
    std::size_t const n = entries.size();
    SortKeys keys(key, n);
    constexpr std::size_t lookahead = 8;
    for (std::size_t i = 0; i < n; ++i) {
        FileEntry const& e = entries[i];
        switch (key) {
        case SortKey::Name:
        case SortKey::Type:
            // The key texts live wherever their strings were allocated; fetch them ahead of use.
            if (i + lookahead < n)
                __builtin_prefetch(key == SortKey::Name ? entries[i + lookahead].name.data() : entries[i + lookahead].mime.data());
            keys.add_text(e.is_dir, key == SortKey::Name ? std::string_view(e.name) : std::string_view(e.mime));
            break;
        case SortKey::Size: keys.add_size(e.is_dir, e.size); break;
        case SortKey::Modified: keys.add_time(e.is_dir, e.modified); break;
        }
    }
    return keys;
}

void sort_entries(std::vector<FileEntry>& entries, SortKey key, SortDirection direction)
{
    if (entries.size() < 2)
        return;
    // Apply the order in place, one cycle of the permutation at a time: no second array of rows.
    auto const order = SortOrder(sort_keys_of(entries, key), direction).all();
    apply_order(entries, order);
}

}
