// A strict reading layer over nlohmann/json: repeated keys, unknown keys and loose integers are errors.
#pragma once

#include "model/uuid.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::model::json {

using Json = nlohmann::json;

// One UTF-8 JSON document with optional surrounding white space; nothing on any syntax error or on a
// key repeated within one object.
std::optional<Json> parse_strict(std::string_view text);

// Reads the fields of one JSON object. Any failure (wrong type, missing field, unknown key) latches
// `ok()` to false and the getters return neutral values, so a decoder can read every field and check
// once at the end.
class Record {
public:
    // A record with a field list: keys outside `fields` fail it.
    Record(Json const& value, std::initializer_list<std::string_view> fields);
    // An object whose extra keys are ignored (the alternatives tagged by a key).
    static Record lenient(Json const& value);

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    void require(bool condition)
    {
        if (!condition)
            m_ok = false;
    }

    // Present and not null, else nullptr (and a failure for `required`).
    Json const* optional(std::string_view key) const;
    Json const* required(std::string_view key);

    template <class T>
    T uint(std::string_view key)
    {
        return uint_value<T>(required(key));
    }
    template <class T>
    std::optional<T> opt_uint(std::string_view key)
    {
        Json const* v = optional(key);
        if (!v)
            return std::nullopt;
        return uint_value<T>(v);
    }
    bool boolean(std::string_view key);
    std::optional<bool> opt_boolean(std::string_view key);
    std::string text(std::string_view key);
    std::optional<std::string> opt_text(std::string_view key);
    Uuid uuid(std::string_view key);
    std::array<std::uint8_t, 32> bytes32(std::string_view key);
    std::optional<std::array<std::uint8_t, 32>> opt_bytes32(std::string_view key);
    // Index into `names` of the string value, matched exactly.
    std::size_t choice(std::string_view key, std::initializer_list<std::string_view> names);
    // The array of `key`; fails it when it is not an array.
    Json::array_t const* array(std::string_view key);

    // Value checks that latch the failure of this record.
    template <class T>
    T uint_value(Json const* v)
    {
        if (!v || !v->is_number_unsigned()) {
            m_ok = false;
            return 0;
        }
        auto n = v->get<std::uint64_t>();
        if (n > std::numeric_limits<T>::max()) {
            m_ok = false;
            return 0;
        }
        return static_cast<T>(n);
    }
    std::string text_value(Json const* v);
    Uuid uuid_value(Json const* v);
    std::array<std::uint8_t, 32> bytes32_value(Json const* v);
    std::size_t choice_value(Json const* v, std::initializer_list<std::string_view> names);

private:
    explicit Record(Json const* object)
        : m_object(object)
        , m_ok(object != nullptr)
    {
    }
    Json const* m_object;
    bool m_ok;
};

}
