/*
 * Parses JSON more strictly than nlohmann/json does by itself, and reads object fields through
 * Record, whose getters share one failure flag. parse_strict runs the library parser with a
 * callback that keeps a stack of the keys seen in each open object, so a key repeated anywhere
 * fails the whole document instead of the library keeping its last value. A Record must be built
 * from an object. The field-list constructor also rejects keys outside the list. Each getter marks
 * the record failed on a missing, null or mistyped value but still returns a neutral value, so a
 * caller reads every field and checks ok() once.
 */
#include "model/strict_json.hpp"

#include <algorithm>

namespace file_explorer::model::json {

std::optional<Json> parse_strict(std::string_view text)
{
    // nlohmann skips a leading byte order mark; it is not white space, so the value is not one document.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    // The keys seen so far in each object that is open; nlohmann itself keeps the last of repeated keys.
    std::vector<std::vector<std::string>> open_objects;
    bool repeated = false;
    // Returning true keeps every value, so the callback only records whether a key repeated. Keys
    // are compared only within the innermost open object: {"a":{"a":1}} passes, while
    // {"a":1,"a":2} fails. The search is linear in the keys already seen in that object.
    auto check_keys = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start: open_objects.emplace_back(); break;
        case Json::parse_event_t::object_end:
            if (!open_objects.empty())
                open_objects.pop_back();
            break;
        case Json::parse_event_t::key:
            if (!open_objects.empty() && parsed.is_string()) {
                auto& keys = open_objects.back();
                auto const& key = parsed.get_ref<std::string const&>();
                if (std::find(keys.begin(), keys.end(), key) != keys.end())
                    repeated = true;
                else
                    keys.push_back(key);
            }
            break;
        default: break;
        }
        return true;
    };
    try {
        // With allow_exceptions false, a syntax error comes back as a discarded value instead of a
        // throw. The catch covers any exception that still escapes.
        Json value = Json::parse(text.begin(), text.end(), check_keys, /*allow_exceptions=*/false);
        // A repeated key refuses the document even though the parser itself accepted it.
        if (value.is_discarded() || repeated)
            return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

// The delegated constructor leaves m_ok false and m_object null for a non-object. Otherwise each
// key must match an entry of fields exactly, and the first unlisted key fails the record. Listed
// fields that are absent are not checked here; the getters report them.
Record::Record(Json const& value, std::initializer_list<std::string_view> fields)
    : Record(value.is_object() ? &value : nullptr)
{
    if (!m_ok)
        return;
    for (auto const& [key, _] : value.items()) {
        if (std::find(fields.begin(), fields.end(), std::string_view(key)) == fields.end()) {
            m_ok = false;
            return;
        }
    }
}

Record Record::lenient(Json const& value) { return Record(value.is_object() ? &value : nullptr); }

// Const and never touches m_ok. An explicit JSON null counts as absent, so it passes an opt_
// getter but fails a required one.
Json const* Record::optional(std::string_view key) const
{
    if (!m_object)
        return nullptr;
    auto it = m_object->find(key);
    if (it == m_object->end() || it->is_null())
        return nullptr;
    return &*it;
}

Json const* Record::required(std::string_view key)
{
    Json const* v = optional(key);
    if (!v)
        m_ok = false;
    return v;
}

bool Record::boolean(std::string_view key)
{
    Json const* v = required(key);
    if (!v || !v->is_boolean()) {
        m_ok = false;
        return false;
    }
    return v->get<bool>();
}

std::optional<bool> Record::opt_boolean(std::string_view key)
{
    Json const* v = optional(key);
    if (!v)
        return std::nullopt;
    // A value that is present but not a boolean fails the record, even though the field is
    // optional.
    if (!v->is_boolean()) {
        m_ok = false;
        return std::nullopt;
    }
    return v->get<bool>();
}

// Shared by text and opt_text. A null pointer, meaning a missing required field, fails the same
// way as a non-string.
std::string Record::text_value(Json const* v)
{
    if (!v || !v->is_string()) {
        m_ok = false;
        return {};
    }
    return v->get<std::string>();
}

std::string Record::text(std::string_view key) { return text_value(required(key)); }

std::optional<std::string> Record::opt_text(std::string_view key)
{
    Json const* v = optional(key);
    if (!v)
        return std::nullopt;
    return text_value(v);
}

Uuid Record::uuid_value(Json const* v)
{
    if (!v || !v->is_string()) {
        m_ok = false;
        return {};
    }
    auto id = parse_uuid(v->get_ref<std::string const&>());
    if (!id) {
        m_ok = false;
        return {};
    }
    return *id;
}

Uuid Record::uuid(std::string_view key) { return uuid_value(required(key)); }

// Needs exactly 32 elements, each an unsigned integer that fits in a byte. A 31-element array
// fails the record and returns all zeros. An element of 256 fails it and leaves 0 in that place.
std::array<std::uint8_t, 32> Record::bytes32_value(Json const* v)
{
    std::array<std::uint8_t, 32> out {};
    if (!v || !v->is_array() || v->size() != out.size()) {
        m_ok = false;
        return out;
    }
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = uint_value<std::uint8_t>(&(*v)[i]);
    return out;
}

std::array<std::uint8_t, 32> Record::bytes32(std::string_view key) { return bytes32_value(required(key)); }

std::optional<std::array<std::uint8_t, 32>> Record::opt_bytes32(std::string_view key)
{
    Json const* v = optional(key);
    if (!v)
        return std::nullopt;
    return bytes32_value(v);
}

// Returns the index of the first exact match: with names {"file","folder"}, the value "folder"
// gives 1. On failure it returns 0, which is also a valid index, so the caller must check ok().
std::size_t Record::choice_value(Json const* v, std::initializer_list<std::string_view> names)
{
    if (!v || !v->is_string()) {
        m_ok = false;
        return 0;
    }
    auto const& s = v->get_ref<std::string const&>();
    auto it = std::find(names.begin(), names.end(), std::string_view(s));
    if (it == names.end()) {
        m_ok = false;
        return 0;
    }
    return static_cast<std::size_t>(it - names.begin());
}

std::size_t Record::choice(std::string_view key, std::initializer_list<std::string_view> names)
{
    return choice_value(required(key), names);
}

// The pointer refers into the Json this record reads, so it is usable only while that value lives.
Json::array_t const* Record::array(std::string_view key)
{
    Json const* v = required(key);
    if (!v || !v->is_array()) {
        m_ok = false;
        return nullptr;
    }
    return &v->get_ref<Json::array_t const&>();
}

}
