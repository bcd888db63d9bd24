/*
 * Walks each workspace root's record index into batches of RecordEntry, and digests each root's
 * index attributes so a change can be noticed. discover picks the roots whose index reads in one
 * of three shapes, preferring v3, then v2, then the single attribute. Each next_batch then does
 * one step on the root at m_position: one page of a v3 or v2 walk, or the whole single index. The
 * walk state in m_v2 or m_v3 keeps the revision, the offset or cursor, and the last id seen. A
 * revision change, or a changed generation found by poll_changes, restarts from the first indexed
 * root.
 */
#include "model/record_index_walker.hpp"

#include "model/projection_readers.hpp"
#include "model/xattr_reader.hpp"
#include "platform/ui/hex.hpp"

#include <sodium.h>

#include <algorithm>
#include <sys/stat.h>

namespace file_explorer::model {

namespace {

// Incremental SHA-256. hex() finalises the state, so it is the last call on a Digest.
class Digest {
public:
    Digest() { crypto_hash_sha256_init(&m_state); }
    void bytes(std::string_view b) { crypto_hash_sha256_update(&m_state, reinterpret_cast<unsigned char const*>(b.data()), b.size()); }
    // Big-endian bytes, so the digest does not depend on host byte order; 1 feeds seven zero bytes
    // and then 01.
    void u64be(std::uint64_t v)
    {
        unsigned char out[8];
        for (int i = 0; i < 8; ++i)
            out[i] = static_cast<unsigned char>(v >> (56 - 8 * i));
        crypto_hash_sha256_update(&m_state, out, sizeof out);
    }
    void u32be(std::uint32_t v)
    {
        unsigned char out[4] = { static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v) };
        crypto_hash_sha256_update(&m_state, out, sizeof out);
    }
    // The length prefix keeps "ab" then "c" apart from "a" then "bc".
    void sized(std::string_view b)
    {
        u64be(b.size());
        bytes(b);
    }
    std::string hex()
    {
        unsigned char out[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&m_state, out);
        return platform::to_hex(out);
    }

private:
    crypto_hash_sha256_state m_state;
};

std::optional<std::string> raw_attribute(std::filesystem::path const& root, char const* name)
{
    return read_attribute(RawPath(root), name, attribute_size_limit);
}

// Empty and one-record lists pass; a repeated id fails.
bool strictly_ascending(std::vector<RecordIndexEntry> const& records)
{
    for (std::size_t i = 1; i < records.size(); ++i)
        if (!(records[i - 1].record_id < records[i].record_id))
            return false;
    return true;
}

// The last normal component of an index path, the way a path library names a file.
std::string last_component(std::string const& path)
{
    // "/a/b" gives "b" and "/a/./b/" gives "b"; "/a/.." leaves nothing valid and returns the whole
    // "/a/..", and "" returns "".
    std::string last;
    bool valid = false;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = std::min(path.find('/', start), path.size());
        std::string_view piece(path.data() + start, end - start);
        if (piece == "..") {
            valid = false;
        } else if (!piece.empty() && piece != ".") {
            last = piece;
            valid = true;
        }
        start = end + 1;
    }
    return valid ? last : path;
}

}

std::string root_generation(std::filesystem::path const& root)
{
    Digest d;
    d.bytes("zarn.files.record-index-root-generation.v2\\0");
    d.sized(root.native());
    // When the v3 attribute exists, only it and the path are digested; stat and the older
    // attributes are skipped.
    if (auto v3 = raw_attribute(root, attr::record_index_v3)) {
        d.bytes("opaque-v3\\0");
        d.sized(*v3);
        return d.hex();
    }
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) {
        d.bytes("missing\\0");
    } else {
        d.bytes("metadata\\0");
        d.u64be(static_cast<std::uint64_t>(st.st_size));
        // A negative mtime adds no time bytes at all, so only the size then tells such roots
        // apart.
        if (st.st_mtim.tv_sec >= 0) {
            d.u64be(static_cast<std::uint64_t>(st.st_mtim.tv_sec));
            d.u32be(static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
        }
    }
    // The name goes in even when the attribute is absent, so absent (name only) and present but
    // empty (name plus a zero length) give different digests.
    for (char const* name : { attr::record_index_v2, attr::record_index }) {
        d.sized(name);
        if (auto value = raw_attribute(root, name))
            d.sized(*value);
    }
    return d.hex();
}

// Appends to `out` without clearing it, so callers collect several pages into one batch.
bool convert_records(std::filesystem::path const& root, std::vector<RecordIndexEntry> const& records, std::vector<RecordEntry>& out)
{
    bool dropped = false;
    for (auto const& r : records) {
        auto location = resolve_record_index_path(root, r.path);
        if (!location) {
            dropped = true;
            continue;
        }
        out.push_back({ last_component(r.path), std::move(*location), r.record_id, r.is_dir });
    }
    return dropped;
}

RecordIndexWalker::RecordIndexWalker(std::vector<std::filesystem::path> roots)
    : m_roots(std::move(roots))
{
}

void RecordIndexWalker::restart_walk()
{
    m_position = 0;
    m_v2.reset();
    m_v3.reset();
}

bool RecordIndexWalker::poll_changes()
{
    bool changed = false;
    if (!m_roots.empty()) {
        // At most eight roots per call, continuing from where the last call stopped; with 20 roots
        // each root is digested once every three calls.
        std::size_t const n = std::min<std::size_t>(m_roots.size(), 8);
        for (std::size_t i = 0; i < n; ++i) {
            auto const& root = m_roots[m_poll_position % m_roots.size()];
            ++m_poll_position;
            auto generation = root_generation(root);
            // The first digest of a root is only recorded, never counted as a change.
            auto [it, inserted] = m_generations.try_emplace(root, generation);
            if (!inserted && it->second != generation) {
                changed = true;
                it->second = std::move(generation);
            }
        }
    }
    m_watching = true;
    if (!changed)
        return false;
    // A change forces rediscovery and a full restart, which the next batch reports through its
    // restart flag.
    m_indexed.clear();
    restart_walk();
    m_discovered = false;
    m_restart_pending = true;
    return true;
}

void RecordIndexWalker::discover()
{
    // The first discovery takes baseline generations, so the first real poll has something to
    // compare against.
    if (!m_watching)
        poll_changes();
    m_indexed.clear();
    for (auto const& root : m_roots) {
        bool indexed = false;
        if (read_record_index_v3(root))
            indexed = true;
        else if (AttributeNames::of(RawPath(root)).contains(attr::record_index_v2))
            indexed = read_record_index_v2(root).has_value();
        else
            indexed = read_record_index(root).has_value();
        if (indexed)
            m_indexed.push_back(root);
    }
    m_discovered = true;
}

void RecordIndexWalker::advance()
{
    ++m_position;
    m_v2.reset();
    m_v3.reset();
}

IndexBatch RecordIndexWalker::next_batch()
{
    if (!m_discovered)
        discover();
    IndexBatch batch;
    // A restart pending from poll_changes is delivered once, then cleared.
    batch.restart = std::exchange(m_restart_pending, false);
    // A revision change met on the way restarts from the first root once; the second pass cannot
    // meet another, because it starts every walk afresh.
    for (int pass = 0; pass < 2 && !step(batch); ++pass)
        batch.restart = true;
    batch.done = m_position >= m_indexed.size();
    return batch;
}

bool RecordIndexWalker::step(IndexBatch& batch)
{
    // Past the last root there is nothing to do, and true keeps next_batch from retrying.
    if (m_position >= m_indexed.size())
        return true;
    auto const root = m_indexed[m_position];
    bool restarted = false;
    if (auto v3 = read_record_index_v3(root)) {
        walk_v3(root, *v3, batch, restarted);
    } else if (auto v2 = read_record_index_v2(root)) {
        walk_v2(root, *v2, batch, restarted);
    } else if (AttributeNames::of(RawPath(root)).contains(attr::record_index_v2)) {
        advance();
    } else if (auto single = read_record_index(root)) {
        bool const dropped = convert_records(root, single->records, batch.records);
        batch.incomplete = single->truncated || dropped;
        advance();
    } else {
        advance();
    }
    return !restarted;
}

void RecordIndexWalker::walk_v2(std::filesystem::path const& root, RecordIndexManifestV2 const& manifest, IndexBatch& batch, bool& restarted)
{
    // The manifest's revision moved under an unfinished walk: all walk state is dropped and step
    // returns false, so next_batch restarts.
    if (m_v2 && m_v2->revision != manifest.revision) {
        restart_walk();
        restarted = true;
        return;
    }
    if (!m_v2)
        m_v2 = Walk { manifest.revision, 0, {}, std::nullopt };
    auto const offset = m_v2->offset;
    auto page = read_record_index_page_v2(root, manifest, offset);
    bool ok = page && page->schema_version == 2 && page->revision == manifest.revision && page->offset == offset
        && page->records.size() <= manifest.page_entries && strictly_ascending(page->records);
    // Ids must keep ascending across pages too, so the first id here must exceed the previous
    // page's last.
    if (ok && m_v2->last_id && !page->records.empty())
        ok = *m_v2->last_id < page->records.front().record_id;
    bool last = false;
    if (ok) {
        if (!page->next_offset) {
            last = true;
            // A final page must start before the record count.
            ok = offset < manifest.records;
        } else {
            auto const next = *page->next_offset;
            // With 100 records and 32 per page, the offsets 0, 32, 64 and 96 chain; a next offset
            // of 100 fails because 100 % 32 is 4.
            ok = offset < next && next <= manifest.records && manifest.page_entries != 0 && next % manifest.page_entries == 0;
        }
    }
    // A failed check skips the rest of this root, and records from earlier pages stay delivered.
    if (!ok) {
        advance();
        return;
    }
    // OR keeps an incomplete flag set by an earlier step of the same batch.
    batch.incomplete = convert_records(root, page->records, batch.records) || batch.incomplete;
    if (last) {
        advance();
        return;
    }
    // Only a page with a next offset reaches here, so the dereference holds.
    m_v2->offset = *page->next_offset;
    if (!page->records.empty())
        m_v2->last_id = page->records.back().record_id;
}

void RecordIndexWalker::walk_v3(std::filesystem::path const& root, RecordIndexManifestV3 const& manifest, IndexBatch& batch, bool& restarted)
{
    if (m_v3 && m_v3->revision != manifest.revision) {
        restart_walk();
        restarted = true;
        return;
    }
    if (!m_v3)
        m_v3 = Walk { manifest.revision, 0, manifest.initial_cursor, std::nullopt };
    auto page = read_record_index_page_v3(root, manifest, m_v3->cursor);
    bool ok = page && page->schema_version == 3 && page->revision == manifest.revision
        && page->records.size() <= manifest.page_entries && strictly_ascending(page->records);
    if (ok && m_v3->last_id && !page->records.empty())
        ok = *m_v3->last_id < page->records.front().record_id;
    std::optional<Uuid> next;
    if (ok && page->next_cursor) {
        // The next cursor must parse as a UUID; the string itself, not the parsed value, is what
        // the walk stores.
        next = parse_uuid(*page->next_cursor);
        ok = next.has_value();
    }
    if (!ok) {
        advance();
        return;
    }
    batch.incomplete = convert_records(root, page->records, batch.records) || batch.incomplete;
    if (!page->next_cursor) {
        advance();
        return;
    }
    m_v3->cursor = *page->next_cursor;
    if (!page->records.empty())
        m_v3->last_id = page->records.back().record_id;
}

}
