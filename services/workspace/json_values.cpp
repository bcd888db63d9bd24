/*
 * Converts workspace values to and from nlohmann ordered JSON, so keys come out in the order they
 * are set. Writers turn digests into 32-number arrays and ids into hyphenated UUID text; readers
 * check each field strictly and return nullopt or false rather than throwing.
 */
#include "json_values.hpp"

namespace workspace {

Json bytes32(Digest const& d)
{
    Json out = Json::array();
    for (auto b : d)
        out.push_back(int(b));
    return out;
}

Json uuid_or_null(std::optional<Id> const& id) { return id ? Json(format_uuid(*id)) : Json(nullptr); }

Json version_json(Version const& v)
{
    Json parents = Json::array();
    for (auto const& p : v.parents)
        parents.push_back(format_uuid(p));
    Json j;
    j["id"] = format_uuid(v.id);
    j["record_id"] = format_uuid(v.record);
    j["parents"] = parents;
    j["actor"] = { { "person", bytes32(v.person) }, { "device", bytes32(v.device) } };
    j["timestamp_ms"] = v.time_ms;
    // A version without content carries null instead of a digest.
    j["content_hash"] = v.content ? bytes32(*v.content) : Json(nullptr);
    j["metadata_hash"] = bytes32(v.metadata_hash);
    // Restores are stored as their JSON object; the other kinds as their plain name.
    j["provenance"] = v.provenance.starts_with('{') ? Json::parse(v.provenance, nullptr, false) : Json(v.provenance);
    return j;
}

// Dumped compactly, this text starts with '{', so version_json emits it as an object again.
std::string restore_provenance(Id const& from) { return Json { { "Restore", { { "from", format_uuid(from) } } } }.dump(); }

bool has_exactly(Json const& object, std::initializer_list<std::string_view> keys)
{
    // Equal sizes together with every listed key being present make the key set exact.
    if (!object.is_object() || object.size() != keys.size())
        return false;
    for (auto key : keys)
        if (!object.contains(key))
            return false;
    return true;
}

std::optional<Id> uuid_field(Json const& object, char const* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return parse_uuid(it->get<std::string>());
}

std::optional<Digest> digest_field(Json const& object, char const* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_array() || it->size() != 32)
        return std::nullopt;
    Digest out {};
    for (std::size_t i = 0; i < 32; ++i) {
        auto const& b = (*it)[i];
        // is_number_unsigned rejects negatives and floats, so 255 passes while -1, 1.0 and 256
        // return nullopt.
        if (!b.is_number_unsigned() || b.get<unsigned>() > 255)
            return std::nullopt;
        out[i] = static_cast<std::uint8_t>(b.get<unsigned>());
    }
    return out;
}

// True only for an unsigned integer equal to expected; the same number written as 1.0 fails.
bool is_u16(Json const& value, unsigned expected) { return value.is_number_unsigned() && value.get<unsigned>() == expected; }

}
