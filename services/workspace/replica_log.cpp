/*
 * Turns the entries of a device's version log into JSON documents and back, and names where they
 * live in a replica. encode_entry writes a schema-1 object holding only the parts an entry has.
 * decode_entry checks every field that came from another device and refuses malformed uuids,
 * digests and names, as well as any operation that lacks its part. log_document and log_sequence
 * are inverses over twelve-digit sequence names, and log_head names the single small document
 * beside them.
 */
#include "replica_log.hpp"

#include "names.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>

namespace workspace {

namespace {

using Json = nlohmann::json;

// Indexed by LogOp in both directions: encode_entry writes op_names[int(op)] and decode_entry
// turns the matching position back into a LogOp, so this order must follow the enum's order.
constexpr char const* op_names[] = { "create", "version", "move", "delete", "mode" };

Json placement_json(Placement const& p) { return { { "parent", format_uuid(p.parent) }, { "name", p.name } }; }

// A missing field, a parent that is not a uuid string, or a name that name_error refuses each
// gives nothing, and that makes the whole entry undecodable.
std::optional<Placement> placement_of(Json const& j)
{
    if (!j.is_object() || !j.contains("parent") || !j.contains("name") || !j["name"].is_string())
        return std::nullopt;
    auto parent = j["parent"].is_string() ? parse_uuid(j["parent"].get<std::string>()) : std::nullopt;
    auto name = j["name"].get<std::string>();
    // Names from another device meet the same rules as names made here.
    if (!parent || name_error(name) != 0)
        return std::nullopt;
    return Placement { *parent, name };
}

std::optional<Id> id_of(Json const& j, char const* key)
{
    if (!j.contains(key) || !j[key].is_string())
        return std::nullopt;
    return parse_uuid(j[key].get<std::string>());
}

std::optional<Digest> digest_of(Json const& j, char const* key)
{
    if (!j.contains(key) || !j[key].is_string())
        return std::nullopt;
    return digest_from_hex(j[key].get<std::string>());
}

Json version_fields(Version const& v)
{
    Json parents = Json::array();
    for (auto const& p : v.parents)
        parents.push_back(format_uuid(p));
    return { { "id", format_uuid(v.id) }, { "parents", parents }, { "person", to_hex(v.person) },
        { "device", to_hex(v.device) }, { "time_ms", v.time_ms },
        { "content", v.content ? Json(to_hex(*v.content)) : Json(nullptr) },
        { "metadata_hash", to_hex(v.metadata_hash) }, { "provenance", v.provenance } };
}

// The record is not stored inside the version: it is taken from the entry, so a version always
// belongs to the record it arrives under.
std::optional<Version> version_of(Json const& j, Id const& record)
{
    if (!j.is_object() || !j.contains("parents") || !j["parents"].is_array() || !j.contains("time_ms")
        || !j["time_ms"].is_number_unsigned() || !j.contains("provenance") || !j["provenance"].is_string())
        return std::nullopt;
    Version v;
    auto id = id_of(j, "id");
    auto person = digest_of(j, "person");
    auto device = digest_of(j, "device");
    auto metadata = digest_of(j, "metadata_hash");
    if (!id || !person || !device || !metadata)
        return std::nullopt;
    for (auto const& p : j["parents"]) {
        auto parent = p.is_string() ? parse_uuid(p.get<std::string>()) : std::nullopt;
        if (!parent)
            return std::nullopt;
        v.parents.push_back(*parent);
    }
    // A null content reads as no content, which is what version_fields writes for a version
    // without one.
    if (!j["content"].is_null()) {
        v.content = digest_of(j, "content");
        if (!v.content)
            return std::nullopt;
    }
    v.id = *id;
    v.record = record;
    v.person = *person;
    v.device = *device;
    v.metadata_hash = *metadata;
    v.time_ms = j["time_ms"].get<std::uint64_t>();
    v.provenance = j["provenance"].get<std::string>();
    return v;
}

}

// seen_version is written only for deletions, as null when the deleting side had no version; size
// travels only beside a version.
std::string encode_entry(LogEntry const& e)
{
    Json j;
    j["schema"] = 1;
    j["op"] = op_names[int(e.op)];
    j["record"] = format_uuid(e.record);
    j["kind"] = int(e.kind);
    j["mode"] = e.mode;
    if (e.kind == Kind::Symlink)
        j["link_target"] = e.link_target;
    if (e.placement)
        j["placement"] = placement_json(*e.placement);
    if (e.from)
        j["from"] = placement_json(*e.from);
    if (e.op == LogOp::Delete)
        j["seen_version"] = e.seen_version ? Json(format_uuid(*e.seen_version)) : Json(nullptr);
    if (e.version) {
        j["version"] = version_fields(*e.version);
        j["size"] = e.size;
    }
    if (!e.strategy.empty())
        j["strategy"] = e.strategy;
    j["device_name"] = e.device_name;
    j["time_ms"] = e.time_ms;
    return j.dump();
}

std::optional<LogEntry> decode_entry(std::string_view text)
{
    // Parsing with exceptions off yields a discarded value for malformed text, and the is_object
    // test refuses it.
    Json j = Json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("schema") || j["schema"] != 1 || !j.contains("op") || !j["op"].is_string())
        return std::nullopt;
    LogEntry e;
    auto const op = j["op"].get<std::string>();
    int found = -1;
    for (int i = 0; i < int(std::size(op_names)); ++i)
        if (op == op_names[i])
            found = i;
    auto record = id_of(j, "record");
    if (found < 0 || !record || !j.contains("kind") || !j["kind"].is_number_unsigned() || j["kind"].get<int>() > 2)
        return std::nullopt;
    e.op = LogOp(found);
    e.record = *record;
    e.kind = Kind(j["kind"].get<int>());
    // Permission bits only: no set-id or sticky bits arrive from elsewhere.
    if (j.contains("mode") && j["mode"].is_number_unsigned())
        e.mode = j["mode"].get<std::uint32_t>() & 0777;
    if (j.contains("link_target") && j["link_target"].is_string())
        e.link_target = j["link_target"].get<std::string>();
    if (j.contains("placement") && !(e.placement = placement_of(j["placement"])))
        return std::nullopt;
    if (j.contains("from") && !(e.from = placement_of(j["from"])))
        return std::nullopt;
    // An absent, null or unparsable value all read as no seen version, unlike placement and
    // version, whose bad contents refuse the entry.
    e.seen_version = id_of(j, "seen_version");
    if (j.contains("version") && !(e.version = version_of(j["version"], e.record)))
        return std::nullopt;
    if (j.contains("size") && j["size"].is_number_unsigned())
        e.size = j["size"].get<std::uint64_t>();
    if (j.contains("strategy") && j["strategy"].is_string())
        e.strategy = j["strategy"].get<std::string>();
    if (j.contains("device_name") && j["device_name"].is_string())
        e.device_name = j["device_name"].get<std::string>();
    if (j.contains("time_ms") && j["time_ms"].is_number_unsigned())
        e.time_ms = j["time_ms"].get<std::uint64_t>();
    // Each operation needs its own part.
    bool const whole = (e.op == LogOp::Create && e.placement) || (e.op == LogOp::Version && e.version)
        || (e.op == LogOp::Move && e.placement && e.from) || e.op == LogOp::Delete || e.op == LogOp::Mode;
    // Delete and Mode need nothing beyond op, record and kind; a Move needs both ends.
    if (!whole)
        return std::nullopt;
    return e;
}

std::string log_folder(std::string const& log) { return "log/" + log + "/"; }

std::string log_head(std::string const& log) { return log_folder(log) + "head"; }

// For example, seq 42 in log "ab" gives "log/ab/000000000042.json"; the zero padding makes name
// order match numeric order up to twelve digits.
std::string log_document(std::string const& log, std::int64_t seq)
{
    char number[24];
    std::snprintf(number, sizeof number, "%012lld", static_cast<long long>(seq));
    return log_folder(log) + number + ".json";
}

// Only names of 17 characters, twelve digits plus ".json", are accepted: "000000000042.json" gives
// 42, while "000000000000.json" and "-00000000001.json" parse to 0 and -1 and are refused.
std::optional<std::int64_t> log_sequence(std::string_view file_name)
{
    if (!file_name.ends_with(".json") || file_name.size() != 17)
        return std::nullopt;
    std::int64_t seq = 0;
    auto const digits = file_name.substr(0, 12);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seq);
    if (ec != std::errc() || end != digits.data() + digits.size() || seq <= 0)
        return std::nullopt;
    return seq;
}

// Exactly 32 lowercase hex digits; uppercase is refused.
bool is_log_id(std::string_view text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}
