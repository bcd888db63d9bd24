/*
 * Reads the workspace projection attributes of items and workspace roots and hands each value to
 * its decoder, so a failed read and a rejected value both come back as an empty optional.
 * Fixed-size values must match their exact byte count. JSON values go through read_json with a
 * per-attribute bound. Record index pages are found by names built from the manifest's revision
 * plus an offset or a cursor. The entry readers list an item's attribute names once, read only
 * those present, and spread many items over a pool of threads that claim items four at a time.
 */
#include "model/projection_readers.hpp"

#include "model/projection_decoding.hpp"
#include "model/workspace.hpp"
#include "model/xattr_reader.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

namespace file_explorer::model {

namespace {

// Any other length, shorter or longer, yields nullopt, so a 31-byte value is absent rather than
// padded out to 32.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> exact_bytes(std::optional<std::string> const& value)
{
    if (!value || value->size() != N)
        return std::nullopt;
    std::array<std::uint8_t, N> out {};
    std::memcpy(out.data(), value->data(), N);
    return out;
}

// Returns whatever the decoder returns, an optional of its projection type, so a missing attribute
// and a value the decoder refuses look the same to the caller.
template <class Decode>
auto read_json(RawPath const& path, char const* name, std::size_t bound, Decode decode)
    -> decltype(decode(std::string_view {}))
{
    auto value = read_attribute(path, name, bound);
    if (!value)
        return std::nullopt;
    return decode(*value);
}

}

std::optional<SyncState> read_sync_state(RawPath const& path)
{
    auto value = read_attribute(path, attr::sync, attribute_size_limit);
    return value ? decode_sync_state(*value) : std::nullopt;
}

std::optional<Digest32> read_content_hash(RawPath const& path)
{
    // Reading with a bound one past the size turns a longer value into "absent" right away.
    return exact_bytes<32>(read_attribute(path, attr::content_hash, 32));
}

std::optional<RecordId> read_record_id(RawPath const& path)
{
    return exact_bytes<16>(read_attribute(path, attr::record_id, 16));
}

std::optional<AvailabilityProjection> read_availability(RawPath const& path)
{
    return read_json(path, attr::availability, bound::availability, decode_availability);
}

std::optional<ShareProjection> read_share(RawPath const& path)
{
    return read_json(path, attr::share, bound::share, decode_share);
}

std::optional<HistoryProjection> read_history(RawPath const& path)
{
    return read_json(path, attr::history, bound::history, decode_history);
}

std::optional<MetadataProjection> read_metadata(RawPath const& path)
{
    return read_json(path, attr::metadata, bound::metadata, decode_metadata);
}

std::optional<std::vector<std::uint8_t>> read_thumbnail(RawPath const& path)
{
    auto value = read_attribute(path, attr::thumb, attribute_size_limit);
    // An empty attribute counts as no thumbnail; otherwise the bytes are copied out unchanged.
    if (!value || value->empty())
        return std::nullopt;
    return std::vector<std::uint8_t>(value->begin(), value->end());
}

std::optional<MergePreflightProjectionV1> read_merge_preflight(RawPath const& path, Uuid const& conflict_id)
{
    // Each conflict has an attribute of its own, named by the prefix followed by the formatted
    // conflict id, and the decoder is also given the id that was asked for.
    std::string name = std::string(attr::merge_preflight_prefix) + format_uuid(conflict_id);
    return read_json(path, name.c_str(), bound::merge_preflight,
        [&](std::string_view value) { return decode_merge_preflight(value, conflict_id); });
}

std::optional<std::filesystem::path> read_share_control(
    std::filesystem::path const& item, std::vector<std::filesystem::path> const& workspace_roots)
{
    // Roots are tried in the given order, so with nested roots the first listed match wins even
    // when a later root is closer to the item.
    auto root = std::find_if(workspace_roots.begin(), workspace_roots.end(),
        [&](auto const& r) { return is_same_or_below(item, r); });
    if (root == workspace_roots.end())
        return std::nullopt;
    // The value is read from the matching root itself, not from the item.
    auto value = read_attribute(*root, attr::share_control, bound::share_control);
    return value ? decode_share_control(*value) : std::nullopt;
}

std::optional<RecordIndexProjection> read_record_index(std::filesystem::path const& root)
{
    return read_json(root, attr::record_index, bound::record_index,
        [&](std::string_view value) { return decode_record_index(value, root); });
}

std::optional<RecordIndexManifestV2> read_record_index_v2(std::filesystem::path const& root)
{
    return read_json(root, attr::record_index_v2, bound::record_index_page, decode_record_index_manifest_v2);
}

std::optional<RecordIndexManifestV3> read_record_index_v3(std::filesystem::path const& root)
{
    return read_json(root, attr::record_index_v3, bound::record_index_page, decode_record_index_manifest_v3);
}

std::optional<RecordIndexPageV2> read_record_index_page_v2(
    std::filesystem::path const& root, RecordIndexManifestV2 const& manifest, std::uint64_t offset)
{
    // For example, offset 64 reads the v2 attribute name, then ".", the revision, ".", and "64".
    std::string name = std::string(attr::record_index_v2) + "." + manifest.revision + "." + std::to_string(offset);
    return read_json(root, name.c_str(), bound::record_index_page, decode_record_index_page_v2);
}

std::optional<RecordIndexPageV3> read_record_index_page_v3(
    std::filesystem::path const& root, RecordIndexManifestV3 const& manifest, std::string_view cursor)
{
    // The cursor comes from the previous page; a NUL in it would name a different attribute.
    if (cursor.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string name = std::string(attr::record_index_v3) + "." + manifest.revision + "." + std::string(cursor);
    return read_json(root, name.c_str(), bound::record_index_page, decode_record_index_page_v3);
}

namespace {

template <class At>
void read_all_projections(std::size_t count, At at)
{
    // For example, 10 items give min(16, 2) = 2 threads, the caller and one helper; 3 items give
    // 0, so no helper starts and the caller reads them all; 100 items are capped at 16.
    constexpr std::size_t max_threads = 16, least_per_thread = 4, step = 4;
    std::size_t const threads = std::min(max_threads, count / least_per_thread);
    std::atomic<std::size_t> next { 0 };
    auto work = [&] {
        // Each pass atomically claims the next four indices; the last claim may run past count and
        // the inner min cuts it back, so count 10 is read as 0-3, 4-7 and 8-9.
        for (std::size_t first; (first = next.fetch_add(step)) < count;)
            for (std::size_t i = first; i < std::min(count, first + step); ++i)
                read_entry_projections(at(i));
    };
    // The jthreads join when this vector is destroyed on return, so every entry is read before the
    // call ends and the counter and lambda they use by reference outlive them.
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (std::system_error const&) {
            break; // no thread to be had: fewer hands, the same reads
        }
    }
    // The calling thread works too, which is why the helper loop starts at 1.
    work();
}

}

void read_entry_projections(std::span<FileEntry> entries)
{
    read_all_projections(entries.size(), [&](std::size_t i) -> FileEntry& { return entries[i]; });
}

void read_entry_projections(std::span<FileEntry* const> entries)
{
    read_all_projections(entries.size(), [&](std::size_t i) -> FileEntry& { return *entries[i]; });
}

void read_entry_projections(FileEntry& entry)
{
    // One listing of names decides which reads happen, so an attribute the item lacks costs no
    // read.
    auto const names = AttributeNames::of(entry.path);
    // With no attributes the entry is left untouched, and below a field is assigned only when its
    // name is listed, so a field whose attribute has gone keeps its earlier value.
    if (names.empty())
        return;
    auto const& path = entry.path;
    // Directories skip sync state, content hash and metadata; record id, availability, share and
    // history are read for both.
    bool const file = !entry.is_dir;
    if (file && names.contains(attr::sync))
        entry.sync = read_sync_state(path);
    if (file && names.contains(attr::content_hash))
        entry.content_hash = read_content_hash(path);
    if (names.contains(attr::record_id))
        entry.record_id = read_record_id(path);
    if (names.contains(attr::availability))
        entry.availability = read_availability(path);
    if (names.contains(attr::share))
        entry.share = read_share(path);
    if (names.contains(attr::history))
        entry.history = read_history(path);
    if (file && names.contains(attr::metadata))
        entry.metadata = read_metadata(path);
}

}
