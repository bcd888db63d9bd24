// The record index published on the root: one attribute, offset pages (v2) or cursor pages (v3).
#include "attribute_names.hpp"
#include "workspace.hpp"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace workspace {

using Json = nlohmann::ordered_json;

namespace {

// Serves the record index as a virtual attribute on the root. `index_names` gives the attribute
// name for the configured format. `index_attribute` answers a request by name, and first calls
// `rebuild_index`, which rebuilds a cached snapshot only when the tree generation has moved. The
// snapshot holds the records sorted by id, a sha256 revision and one random cursor per page.
// Single returns one document, shortened a record at a time until it fits. V2 and V3 publish a
// manifest plus pages named from the revision, so a page name from an older snapshot misses.
constexpr std::size_t page_entries = 32;
constexpr std::size_t single_limit = 256;

// The loop bound is clamped to `entries.size()`, so a `from` at or past the end gives an empty
// array rather than reading out of range.
Json entries_json(std::vector<IndexEntry> const& entries, std::size_t from, std::size_t count)
{
    Json out = Json::array();
    for (std::size_t i = from; i < std::min(entries.size(), from + count); ++i)
        out.push_back({ { "record_id", format_uuid(entries[i].id) }, { "path", entries[i].path }, { "is_dir", entries[i].is_dir } });
    return out;
}

}

std::vector<std::string> Workspace::index_names() const
{
    switch (m_options.index) {
    case IndexFormat::V3: return { std::string(attr::record_index_v3) };
    case IndexFormat::V2: return { std::string(attr::record_index_v2) };
    case IndexFormat::Single: return { std::string(attr::record_index) };
    case IndexFormat::None: return {};
    }
    return {};
}

void Workspace::rebuild_index()
{
    // Skipping an unchanged snapshot also keeps its revision and V3 cursors, so a reader paging
    // through them is not cut off.
    if (m_index && m_index->generation == m_tree_generation)
        return;
    auto cache = std::make_unique<IndexCache>();
    cache->generation = m_tree_generation;
    for (auto const& [ino, n] : m_nodes)
        if (ino != root_ino && !n->unlinked && n->kind != Kind::Symlink)
            cache->entries.push_back({ n->id, path_of(*n), n->kind == Kind::Folder });
    // Sorting by id makes page contents and the digest independent of the iteration order of
    // `m_nodes`.
    std::sort(cache->entries.begin(), cache->entries.end(), [](auto const& a, auto const& b) { return a.id < b.id; });
    // The generation leads the digest input, so each rebuild yields a new revision even when the
    // entries are the same.
    std::string digest_input = std::to_string(m_tree_generation);
    for (auto const& e : cache->entries) {
        digest_input.append(reinterpret_cast<char const*>(e.id.data()), e.id.size());
        digest_input += e.path;
        digest_input.push_back(e.is_dir ? '\1' : '\0');
    }
    cache->revision = to_hex(sha256(digest_input));
    // Ceiling division with a floor of one: 0 entries gives 1 page, 32 give 1, 33 give 2.
    std::size_t const pages = std::max<std::size_t>(1, (cache->entries.size() + page_entries - 1) / page_entries);
    for (std::size_t i = 0; i < pages; ++i)
        cache->cursors.push_back(format_uuid(random_id()));
    m_index = std::move(cache);
}

std::optional<std::string> Workspace::index_attribute(std::string_view name)
{
    auto names = index_names();
    bool const manifest = !names.empty() && name == names.front();
    std::string const page_prefix = names.empty() ? std::string() : names.front() + ".";
    // Single has no pages, so only its exact name matches; pages of the other formats are the
    // manifest name plus a dot.
    bool const page = m_options.index != IndexFormat::Single && !page_prefix.empty() && name.starts_with(page_prefix);
    if (!manifest && !page)
        return std::nullopt;
    rebuild_index();
    auto const& index = *m_index;
    if (m_options.index == IndexFormat::Single) {
        std::size_t count = std::min(index.entries.size(), single_limit);
        for (;;) {
            Json j = { { "schema_version", 1 }, { "truncated", count < index.entries.size() }, { "records", entries_json(index.entries, 0, count) } };
            std::string text = j.dump();
            // Stopping at a count of zero ends the loop even when an empty document still exceeds
            // the bound.
            if (text.size() <= attr::single_index_bound || count == 0)
                return text;
            --count;
        }
    }
    bool const v3 = m_options.index == IndexFormat::V3;
    if (manifest) {
        Json j;
        j["schema_version"] = v3 ? 3 : 2;
        j["revision"] = index.revision;
        if (v3)
            j["initial_cursor"] = index.cursors.front();
        else
            j["records"] = index.entries.size();
        j["page_entries"] = page_entries;
        return j.dump();
    }
    // A page: "<manifest>.<revision>.<offset or cursor>".
    std::string_view rest = name.substr(page_prefix.size());
    if (!rest.starts_with(index.revision + "."))
        return std::nullopt;
    rest.remove_prefix(index.revision.size() + 1);
    std::size_t page_number = 0;
    if (v3) {
        auto found = std::find(index.cursors.begin(), index.cursors.end(), rest);
        if (found == index.cursors.end())
            return std::nullopt;
        page_number = std::size_t(found - index.cursors.begin());
    } else {
        std::size_t offset = 0;
        for (char c : rest) {
            // Rejecting further digits once the offset passes the entry count keeps a long digit
            // string from overflowing `offset`.
            if (c < '0' || c > '9' || offset > index.entries.size())
                return std::nullopt;
            offset = offset * 10 + std::size_t(c - '0');
        }
        // With 70 entries the only valid offsets are 0, 32 and 64; offset 0 is also accepted for
        // an empty index, which then serves one empty page.
        if (rest.empty() || offset % page_entries != 0 || (offset >= index.entries.size() && offset != 0))
            return std::nullopt;
        page_number = offset / page_entries;
    }
    std::size_t const from = page_number * page_entries;
    // With 70 entries, page 2 starts at 64 and 64 + 32 >= 70, so it is the last page and has no
    // next cursor or offset.
    bool const last = from + page_entries >= index.entries.size();
    Json j;
    j["schema_version"] = v3 ? 3 : 2;
    j["revision"] = index.revision;
    if (v3) {
        // When the page is not last there are more pages, so `cursors[page_number + 1]` exists.
        j["next_cursor"] = last ? Json(nullptr) : Json(index.cursors[page_number + 1]);
    } else {
        j["offset"] = from;
        j["next_offset"] = last ? Json(nullptr) : Json(from + page_entries);
    }
    j["records"] = entries_json(index.entries, from, page_entries);
    std::string text = j.dump();
    if (text.size() > attr::index_page_bound) {
        spdlog::warn("record index: page {} exceeds its bound and is left out", page_number);
        return std::nullopt;
    }
    return text;
}

}
