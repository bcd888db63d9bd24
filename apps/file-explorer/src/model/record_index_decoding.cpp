/*
 * Decodes the record index attribute and its v2 and v3 paged forms from strict JSON, reading named
 * fields through a Record and checking r.ok() after the reads. The single-attribute index needs
 * schema 1, at most max_records entries, strictly ascending record ids, and a path for each entry
 * that resolves under the workspace root; any failure rejects the whole index. Manifests need
 * their own schema number, a 64-character hex revision and 32 entries per page, and a v3
 * manifest's initial cursor must parse as a UUID. Pages are accepted once their fields and entries
 * decode.
 */
#include "model/projection_decoding.hpp"

#include "model/strict_json.hpp"

#include <algorithm>

namespace file_explorer::model {

using json::Json;
using json::Record;

// Paths are root-relative with a single leading "/": under /w, "/a//./b" gives /w/a/b and "/"
// gives the root itself, while "//a", "/./a" and any ".." piece give nullopt.
std::optional<std::filesystem::path> resolve_record_index_path(std::filesystem::path const& root, std::string_view path)
{
    // A NUL would silently cut the path short in every system call.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string_view rest = path.substr(1);
    if (!rest.empty() && rest.front() == '/')
        return std::nullopt;
    std::filesystem::path location = root;
    bool first = true;
    while (true) {
        auto slash = rest.find('/');
        std::string_view piece = rest.substr(0, slash);
        if (piece == "..")
            return std::nullopt;
        if (first && piece == ".")
            return std::nullopt;
        // Empty pieces from repeated or trailing slashes, and "." after the first piece, add
        // nothing.
        if (!piece.empty() && piece != ".")
            location /= piece;
        first = false;
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return location;
}

namespace {

// One bad entry fails the whole list, so a caller never gets a partly decoded set.
bool decode_entries(Record& outer, std::string_view key, std::vector<RecordIndexEntry>& out)
{
    auto const* records = outer.array(key);
    if (!records)
        return false;
    out.reserve(records->size());
    for (auto const& value : *records) {
        Record r(value, { "record_id", "path", "is_dir" });
        RecordIndexEntry e;
        e.record_id = r.uuid("record_id");
        e.path = r.text("path");
        e.is_dir = r.boolean("is_dir");
        if (!r.ok())
            return false;
        out.push_back(std::move(e));
    }
    return true;
}

// Exactly 64 digits, with hex letters in either case.
bool valid_revision(std::string_view revision)
{
    return revision.size() == 64 && std::all_of(revision.begin(), revision.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Both manifest versions must declare exactly this page size.
constexpr std::uint64_t manifest_page_entries = 32;

}

std::optional<RecordIndexProjection> decode_record_index(std::string_view value, std::filesystem::path const& root)
{
    auto doc = json::parse_strict(value);
    if (!doc)
        return std::nullopt;
    Record r(*doc, { "schema_version", "truncated", "records" });
    RecordIndexProjection index;
    index.schema_version = r.uint<std::uint16_t>("schema_version");
    index.truncated = r.boolean("truncated");
    if (!decode_entries(r, "records", index.records) || !r.ok())
        return std::nullopt;
    if (index.schema_version != 1 || index.records.size() > RecordIndexProjection::max_records)
        return std::nullopt;
    // Strictly ascending, so a repeated record id fails just as an out-of-order pair does.
    for (std::size_t i = 1; i < index.records.size(); ++i)
        if (!(index.records[i - 1].record_id < index.records[i].record_id))
            return std::nullopt;
    // Paths are resolved only after the list checks pass; each entry keeps its path as sent and
    // gains the resolved location.
    for (auto& e : index.records) {
        auto location = resolve_record_index_path(root, e.path);
        if (!location)
            return std::nullopt;
        e.location = std::move(*location);
    }
    return index;
}

std::optional<RecordIndexManifestV2> decode_record_index_manifest_v2(std::string_view value)
{
    auto doc = json::parse_strict(value);
    if (!doc)
        return std::nullopt;
    Record r(*doc, { "schema_version", "revision", "records", "page_entries" });
    RecordIndexManifestV2 m;
    m.schema_version = r.uint<std::uint16_t>("schema_version");
    m.revision = r.text("revision");
    m.records = r.uint<std::uint64_t>("records");
    m.page_entries = r.uint<std::uint64_t>("page_entries");
    if (!r.ok() || m.schema_version != 2 || !valid_revision(m.revision) || m.page_entries != manifest_page_entries)
        return std::nullopt;
    return m;
}

std::optional<RecordIndexManifestV3> decode_record_index_manifest_v3(std::string_view value)
{
    auto doc = json::parse_strict(value);
    if (!doc)
        return std::nullopt;
    Record r(*doc, { "schema_version", "revision", "initial_cursor", "page_entries" });
    RecordIndexManifestV3 m;
    m.schema_version = r.uint<std::uint16_t>("schema_version");
    m.revision = r.text("revision");
    m.initial_cursor = r.text("initial_cursor");
    m.page_entries = r.uint<std::uint64_t>("page_entries");
    // The initial cursor must parse as a UUID, but a v3 page's next_cursor is taken as text with
    // no such check.
    if (!r.ok() || m.schema_version != 3 || !valid_revision(m.revision) || !parse_uuid(m.initial_cursor)
        || m.page_entries != manifest_page_entries)
        return std::nullopt;
    return m;
}

std::optional<RecordIndexPageV2> decode_record_index_page_v2(std::string_view value)
{
    auto doc = json::parse_strict(value);
    if (!doc)
        return std::nullopt;
    Record r(*doc, { "schema_version", "revision", "offset", "next_offset", "records" });
    RecordIndexPageV2 p;
    p.schema_version = r.uint<std::uint16_t>("schema_version");
    p.revision = r.text("revision");
    p.offset = r.uint<std::uint64_t>("offset");
    p.next_offset = r.opt_uint<std::uint64_t>("next_offset");
    if (!decode_entries(r, "records", p.records) || !r.ok())
        return std::nullopt;
    return p;
}

std::optional<RecordIndexPageV3> decode_record_index_page_v3(std::string_view value)
{
    auto doc = json::parse_strict(value);
    if (!doc)
        return std::nullopt;
    Record r(*doc, { "schema_version", "revision", "next_cursor", "records" });
    RecordIndexPageV3 p;
    p.schema_version = r.uint<std::uint16_t>("schema_version");
    p.revision = r.text("revision");
    p.next_cursor = r.opt_text("next_cursor");
    if (!decode_entries(r, "records", p.records) || !r.ok())
        return std::nullopt;
    return p;
}

}
