// JSON pieces the projections and history answers share: keys, digests and version records.
#pragma once

#include "record.hpp"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string_view>

namespace workspace {

using Json = nlohmann::ordered_json;

Json bytes32(Digest const& d);
Json uuid_or_null(std::optional<Id> const& id);
// A version as the history projection and the history reads carry it.
Json version_json(Version const& v);
// The provenance text stored for a restore of `from`.
std::string restore_provenance(Id const& from);

// Strict reading of requests: exactly these keys, and typed fields.
bool has_exactly(Json const& object, std::initializer_list<std::string_view> keys);
std::optional<Id> uuid_field(Json const& object, char const* key);
std::optional<Digest> digest_field(Json const& object, char const* key);
bool is_u16(Json const& value, unsigned expected);

}
