/*
 * Turns the identity directory's JSON into version 1 or version 2 records. A Fields object wraps
 * one JSON object and rejects it when it is not an object or holds a key outside its allowed list.
 * It then reads typed fields. The first problem latches, after which every read returns a default,
 * so decoders read all fields and check ok() once. Nested objects get their own Fields with a
 * longer path such as "humans[2].devices[0].certificate", which prefixes the error text.
 */
#include "identity/identity_decoding.hpp"

#include <algorithm>
#include <string>
#include <initializer_list>
#include <string_view>

namespace file_explorer::identity {

namespace {

using Json = nlohmann::json;
using platform::error;
using platform::Result;

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

// The object at `path` with exactly the fields it may hold; the first problem latches as the error.
class Fields {
public:
    // m_value keeps a reference, so the JSON value must outlive the Fields object.
    Fields(Json const& value, std::string path, std::initializer_list<std::string_view> allowed)
        : m_value(value)
        , m_path(std::move(path))
    {
        if (!value.is_object()) {
            fail("expected an object");
            return;
        }
        for (auto const& [key, _] : value.items()) {
            if (std::find(allowed.begin(), allowed.end(), std::string_view(key)) == allowed.end()) {
                fail("unknown field \"" + key + "\"");
                return;
            }
        }
    }

    std::string const& path() const { return m_path; }
    bool ok() const { return m_error.empty(); }
    std::string const& problem() const { return m_error; }
    void fail(std::string what)
    {
        // Only the first failure is kept; an empty path adds no prefix, so top-level errors read
        // like "missing field \"humans\"".
        if (m_error.empty())
            m_error = (m_path.empty() ? "" : m_path + ": ") + what;
    }

    // Once failed, every lookup answers null. With required false, a missing key and a JSON null
    // both answer null without failing, which makes the field optional.
    Json const* field(std::string_view key, bool required = true)
    {
        if (!ok())
            return nullptr;
        auto it = m_value.find(key);
        if (it == m_value.end() || (!required && it->is_null())) {
            if (required)
                fail("missing field \"" + std::string(key) + "\"");
            return nullptr;
        }
        return &*it;
    }

    std::string text(std::string_view key)
    {
        Json const* v = field(key);
        if (v && !v->is_string())
            fail(quoted(key) + " is not a text");
        return v && v->is_string() ? v->get<std::string>() : std::string();
    }

    bool boolean(std::string_view key)
    {
        Json const* v = field(key);
        if (v && !v->is_boolean())
            fail(quoted(key) + " is not true or false");
        return v && v->is_boolean() && v->get<bool>();
    }

    std::uint64_t u64(Json const* v, std::string_view key)
    {
        // Accepts unsigned numbers and signed integers of zero or more; a negative integer or a
        // floating-point value such as 3.0 fails and yields 0.
        if (v && !v->is_number_unsigned() && !(v->is_number_integer() && v->get<std::int64_t>() >= 0)) {
            fail(quoted(key) + " is not an unsigned 64-bit number");
            return 0;
        }
        return v ? v->get<std::uint64_t>() : 0;
    }

    template <std::size_t N>
    std::array<std::uint8_t, N> bytes(std::string_view key)
    {
        std::array<std::uint8_t, N> out {};
        Json const* v = field(key);
        if (!v)
            return out;
        // The array must have exactly N elements, each an integer from 0 to 255; 256 or -1 in any
        // position fails and returns the array filled up to that position, zero beyond it.
        if (!v->is_array() || v->size() != N) {
            fail(quoted(key) + " is not an array of " + std::to_string(N) + " bytes");
            return out;
        }
        for (std::size_t i = 0; i < N; ++i) {
            auto const& b = (*v)[i];
            if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255) {
                fail(quoted(key) + " holds a value that is not a byte");
                return out;
            }
            out[i] = static_cast<std::uint8_t>(b.get<std::uint64_t>());
        }
        return out;
    }

    // 64 numbers, or a text of 64 UTF-8 bytes.
    id::Signature64 signature(std::string_view key)
    {
        id::Signature64 out {};
        Json const* v = field(key);
        if (!v)
            return out;
        // A text is taken byte for byte as the 64 signature bytes, with no decoding.
        if (v->is_string()) {
            auto const& s = v->get_ref<std::string const&>();
            if (s.size() != out.size())
                fail("expected 64-byte signature, got " + std::to_string(s.size()));
            else
                std::copy(s.begin(), s.end(), out.begin());
            return out;
        }
        if (!v->is_array()) {
            fail("expected 64-byte signature");
            return out;
        }
        // The length is checked here, before bytes<64>, so a 63-element array reports "got 63";
        // bytes<64> then looks the key up again and checks each element.
        if (v->size() != out.size()) {
            fail("expected 64-byte signature, got " + std::to_string(v->size()));
            return out;
        }
        return bytes<64>(key);
    }

private:
    Json const& m_value;
    std::string m_path;
    std::string m_error;
};

Result<id::DeviceCert> decode_certificate(Json const& value, std::string const& path)
{
    // The constructor rejects unknown keys; each typed read below then fails on a missing or
    // mistyped key.
    Fields f(value, path, { "user_public_key", "device_public_key", "device_label", "capabilities", "issued_at_ns",
                              "expires_at_ns", "signature" });
    id::DeviceCert cert;
    cert.user_public_key = f.bytes<32>("user_public_key");
    cert.device_public_key = f.bytes<32>("device_public_key");
    cert.device_label = f.text("device_label");
    if (Json const* caps = f.field("capabilities")) {
        // capabilities is decoded by its own Fields, and its error is returned at once; when f has
        // already failed, field answers null and this block is skipped, so the earlier problem
        // wins.
        Fields c(*caps, path + ".capabilities",
            { "can_own_workspaces", "can_admit_devices", "can_act_as_host", "can_read_all_workspaces" });
        cert.capabilities = { c.boolean("can_own_workspaces"), c.boolean("can_admit_devices"), c.boolean("can_act_as_host"),
            c.boolean("can_read_all_workspaces") };
        if (!c.ok())
            return error(c.problem());
    }
    cert.issued_at_ns = f.u64(f.field("issued_at_ns"), "issued_at_ns");
    // expires_at_ns may be absent or null, leaving the certificate without an expiry.
    if (Json const* expires = f.field("expires_at_ns", false))
        cert.expires_at_ns = f.u64(expires, "expires_at_ns");
    cert.signature = f.signature("signature");
    if (!f.ok())
        return error(f.problem());
    return cert;
}

// The "humans" array of the top-level object, each decoded by `one`.
template <class Human, class Decode>
Result<std::vector<Human>> decode_humans(Json const& document, Decode one)
{
    // schema_version is allowed but not read here; the caller checks it. Once top is ok, humans is
    // known to be a non-null array, so the loop may dereference it.
    Fields top(document, "", { "schema_version", "humans" });
    Json const* humans = top.field("humans");
    if (humans && !humans->is_array())
        top.fail("\"humans\" is not an array");
    if (!top.ok())
        return error(top.problem());
    std::vector<Human> out;
    for (std::size_t i = 0; i < humans->size(); ++i) {
        // Each element gets the path "humans[i]"; the first element that fails stops decoding, and
        // its error is returned.
        auto human = one((*humans)[i], "humans[" + std::to_string(i) + "]");
        if (!human)
            return error(human.error());
        out.push_back(std::move(*human));
    }
    return out;
}

}

Result<id::TrustedIdentityProjectionV1> decode_v1(Json const& document)
{
    auto humans = decode_humans<id::GovernedHumanIdentityV1>(document, [](Json const& value, std::string const& path) -> Result<id::GovernedHumanIdentityV1> {
        Fields f(value, path, { "root_public_key", "display_name" });
        id::GovernedHumanIdentityV1 human { f.bytes<32>("root_public_key"), f.text("display_name") };
        if (!f.ok())
            return error(f.problem());
        return human;
    });
    if (!humans)
        return error(humans.error());
    return id::TrustedIdentityProjectionV1 { std::move(*humans) };
}

Result<id::TrustedIdentityProjectionV2> decode_v2(Json const& document)
{
    auto humans = decode_humans<id::GovernedHumanIdentityV2>(document, [](Json const& value, std::string const& path) -> Result<id::GovernedHumanIdentityV2> {
        Fields f(value, path, { "root_public_key", "display_name", "devices" });
        id::GovernedHumanIdentityV2 human { f.bytes<32>("root_public_key"), f.text("display_name"), {} };
        // devices is required; each entry must be an object holding only a certificate, decoded
        // under the path suffix ".devices[i].certificate".
        Json const* devices = f.field("devices");
        if (devices && !devices->is_array())
            f.fail("\"devices\" is not an array");
        if (!f.ok())
            return error(f.problem());
        for (std::size_t i = 0; i < devices->size(); ++i) {
            auto const device_path = path + ".devices[" + std::to_string(i) + "]";
            Fields d((*devices)[i], device_path, { "certificate" });
            Json const* certificate = d.field("certificate");
            if (!d.ok())
                return error(d.problem());
            auto cert = decode_certificate(*certificate, device_path + ".certificate");
            if (!cert)
                return error(cert.error());
            human.devices.push_back({ std::move(*cert) });
        }
        return human;
    });
    if (!humans)
        return error(humans.error());
    return id::TrustedIdentityProjectionV2 { std::move(*humans) };
}

}
