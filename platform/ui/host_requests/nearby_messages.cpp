/*
 * Encodes and decodes the single-line JSON messages exchanged with the collaboration runtime: a
 * request object with id, app and a typed request body, and a response object with id and a typed
 * response body. Encoding visits the request or response variant with one lambda per alternative.
 * Decoding parses the line, then reads fields through Fields, which keeps only the first problem,
 * so values can be built first and validity checked once. Ids of devices, transfers and
 * destinations travel as 16 bytes written as 32 hex digits.
 */
#include "platform/ui/host_requests/nearby_messages.hpp"

#include "platform/ui/hex.hpp"

#include <nlohmann/json.hpp>

namespace platform::ui::nearby {

namespace {

using Json = nlohmann::json;

// Combines the lambdas into one visitor for std::visit.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// Decides whether a path can go as text or must go as path_hex.
bool is_utf8(std::string const& s)
{
    try {
        (void)Json(s).dump(); // dump refuses invalid UTF-8
        return true;
    } catch (Json::exception const&) {
        return false;
    }
}

std::string hex_of_text(std::string const& s) { return to_hex(std::span(reinterpret_cast<std::uint8_t const*>(s.data()), s.size())); }

std::optional<std::string> bytes_of_hex(std::string const& hex)
{
    // An odd length cannot be whole bytes; an empty string gives an empty result.
    if (hex.size() % 2)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = hex_digit_value(hex[i]), lo = hex_digit_value(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // Two digits make one byte: hi 4 and lo 10 give 74.
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

// Reads the fields of one object; the first problem latches.
class Fields {
public:
    explicit Fields(Json const& v)
        : m_v(v)
    {
        // A non-object is recorded as a problem instead of throwing; every read after that returns
        // defaults.
        if (!v.is_object())
            fail("expected an object");
    }
    bool ok() const { return m_error.empty(); }
    std::string const& problem() const { return m_error; }
    void fail(std::string what)
    {
        if (m_error.empty())
            m_error = std::move(what);
    }
    Json const* get(char const* key, bool required = true)
    {
        if (!ok())
            return nullptr;
        auto it = m_v.find(key);
        // A null value counts as absent, so an optional field may be left out or sent as null.
        if (it == m_v.end() || it->is_null()) {
            if (required)
                fail(std::string("missing \"") + key + "\"");
            return nullptr;
        }
        return &*it;
    }
    std::string text(char const* key)
    {
        auto const* v = get(key);
        if (v && !v->is_string())
            fail(std::string("\"") + key + "\" is not a text");
        // On any problem the readers return an empty or zero default, so callers can build a value
        // and check ok once.
        return v && v->is_string() ? v->get<std::string>() : std::string();
    }
    bool boolean(char const* key)
    {
        auto const* v = get(key);
        if (v && !v->is_boolean())
            fail(std::string("\"") + key + "\" is not true or false");
        return v && v->is_boolean() && v->get<bool>();
    }
    std::uint64_t number(char const* key, std::uint64_t max = UINT64_MAX)
    {
        auto const* v = get(key);
        // Negative and fractional numbers are rejected, as is anything over max; the state field
        // passes 255 so its cast to one byte cannot truncate, and 300 is a problem.
        if (v && (!v->is_number_unsigned() || v->get<std::uint64_t>() > max))
            fail(std::string("\"") + key + "\" is not a number in range");
        return v && v->is_number_unsigned() ? v->get<std::uint64_t>() : 0;
    }
    Id16 id(char const* key, bool required = true)
    {
        Id16 out {};
        auto const* v = get(key, required);
        if (!v)
            return out;
        // Anything but a string of exactly 32 hex digits fails, leaving an all-zero id.
        auto bytes = v->is_string() ? bytes_of_hex(v->get<std::string>()) : std::nullopt;
        if (!bytes || bytes->size() != 16) {
            fail(std::string("\"") + key + "\" is not 32 hex digits");
            return out;
        }
        std::copy(bytes->begin(), bytes->end(), out.begin());
        return out;
    }
    // Matches get's rule that null means absent.
    bool has(char const* key) const { return m_v.contains(key) && !m_v[key].is_null(); }
    template <class T, class One>
    std::vector<T> list(char const* key, One one)
    {
        std::vector<T> out;
        auto const* v = get(key);
        if (v && !v->is_array())
            fail(std::string("\"") + key + "\" is not a list");
        if (!v || !v->is_array())
            return out;
        // Each item is read with its own Fields; the first bad item's problem is prefixed with the
        // list key and ends the loop, and the caller then discards the whole message.
        for (auto const& item : *v) {
            Fields f(item);
            out.push_back(one(f));
            if (!f.ok()) {
                fail(std::string(key) + ": " + f.problem());
                break;
            }
        }
        return out;
    }

private:
    Json const& m_v;
    std::string m_error;
};

std::string id_text(Id16 const& id) { return to_hex(id); }

Result<Json> parse_object(std::string_view line)
{
    // Parsing without exceptions marks bad JSON as discarded instead of throwing.
    Json j = Json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return error("not a JSON object");
    return j;
}

}

std::string encode_request_line(std::string const& app_id, std::uint64_t id, Request const& request)
{
    Json r = std::visit(Overload {
                            [](SnapshotRequest const&) { return Json { { "type", "snapshot" } }; },
                            [](SendRequest const& s) {
                                Json j { { "type", "send" }, { "device", id_text(s.device) } };
                                // Valid UTF-8 paths go as text; other bytes go as hex, so any byte
                                // path survives the trip.
                                if (is_utf8(s.path))
                                    j["path"] = s.path;
                                else
                                    j["path_hex"] = hex_of_text(s.path);
                                return j;
                            },
                            [](DecideRequest const& d) {
                                return Json { { "type", "decide" }, { "transfer", id_text(d.transfer) },
                                    { "destination", d.destination ? Json(id_text(*d.destination)) : Json(nullptr) },
                                    { "remember", d.remember } };
                            },
                            [](CancelRequest const& c) { return Json { { "type", "cancel" }, { "transfer", id_text(c.transfer) } }; },
                            [](RetryRequest const& c) { return Json { { "type", "retry" }, { "transfer", id_text(c.transfer) } }; },
                        },
        request);
    // Compact output escapes line ends inside strings and contains none itself, so each message is
    // exactly one line; the replace handler keeps invalid UTF-8 in other fields from throwing.
    return Json { { "id", id }, { "app", app_id }, { "request", r } }.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<IncomingRequest> decode_request_line(std::string_view line)
{
    auto j = parse_object(line);
    if (!j)
        return error(j.error());
    Fields top(*j);
    // The top fields are all read before the single ok check; body is non-null once that check
    // passes.
    IncomingRequest in { top.text("app"), top.number("id"), SnapshotRequest {} };
    Json const* body = top.get("request");
    if (!top.ok())
        return error(top.problem());
    Fields f(*body);
    auto const type = f.text("type");
    if (type == "snapshot") {
        in.request = SnapshotRequest {};
    } else if (type == "send") {
        SendRequest s { f.id("device"), {} };
        // path_hex takes precedence over path when both are present.
        if (f.has("path_hex")) {
            auto bytes = bytes_of_hex(f.text("path_hex"));
            if (!bytes)
                f.fail("\"path_hex\" is not hex");
            s.path = bytes.value_or("");
        } else {
            s.path = f.text("path");
        }
        in.request = s;
    } else if (type == "decide") {
        DecideRequest d { f.id("transfer"), std::nullopt, false };
        if (f.has("destination"))
            d.destination = f.id("destination");
        d.remember = f.boolean("remember");
        in.request = d;
    } else if (type == "cancel") {
        in.request = CancelRequest { f.id("transfer") };
    } else if (type == "retry") {
        in.request = RetryRequest { f.id("transfer") };
    } else if (f.ok()) {
        f.fail("unknown request \"" + type + "\"");
    }
    if (!f.ok())
        return error(f.problem());
    return in;
}

std::string encode_response_line(std::uint64_t id, Response const& response)
{
    Json r = std::visit(Overload {
                            [](TransportFailure const& t) { return Json { { "type", "failed" }, { "error", t.error } }; },
                            [](Snapshot const& s) {
                                Json devices = Json::array(), destinations = Json::array(), transfers = Json::array();
                                for (auto const& d : s.devices)
                                    devices.push_back({ { "label", d.label }, { "id", id_text(d.id) }, { "certified", d.certified } });
                                for (auto const& d : s.destinations)
                                    destinations.push_back({ { "name", d.name }, { "id", id_text(d.id) }, { "remembered", d.remembered } });
                                for (auto const& t : s.transfers)
                                    transfers.push_back({ { "name", t.name }, { "device", t.device }, { "id", id_text(t.id) },
                                        { "transferred", t.transferred }, { "total", t.total },
                                        { "awaiting_decision", t.awaiting_decision }, { "state", t.state } });
                                return Json { { "type", "snapshot" }, { "devices", devices }, { "destinations", destinations },
                                    { "transfers", transfers } };
                            },
                            [](Queued const&) { return Json { { "type", "queued" } }; },
                            [](Ok const&) { return Json { { "type", "ok" } }; },
                            [](Failed const& f) { return Json { { "type", "failed" }, { "error", f.error } }; },
                        },
        response);
    return Json { { "id", id }, { "response", r } }.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<std::pair<std::uint64_t, Response>> decode_response_line(std::string_view line)
{
    auto j = parse_object(line);
    if (!j)
        return error(j.error());
    Fields top(*j);
    auto const id = top.number("id");
    Json const* body = top.get("response");
    if (!top.ok())
        return error(top.problem());
    Fields f(*body);
    auto const type = f.text("type");
    // Stays Ok only for an ok response; every failing path returns the error instead.
    Response response = Ok {};
    if (type == "snapshot") {
        Snapshot s;
        s.devices = f.list<Device>("devices", [](Fields& d) { return Device { d.text("label"), d.id("id"), d.boolean("certified") }; });
        s.destinations = f.list<Destination>(
            "destinations", [](Fields& d) { return Destination { d.text("name"), d.id("id"), d.boolean("remembered") }; });
        s.transfers = f.list<Transfer>("transfers", [](Fields& t) {
            // Fields are read in the order Transfer declares them, each defaulting on a problem
            // that the list then reports.
            return Transfer { t.text("name"), t.text("device"), t.id("id"), t.number("transferred"), t.number("total"),
                t.boolean("awaiting_decision"), static_cast<std::uint8_t>(t.number("state", 255)) };
        });
        response = std::move(s);
    } else if (type == "queued") {
        response = Queued {};
    } else if (type == "ok") {
        response = Ok {};
    } else if (type == "failed") {
        response = Failed { f.text("error") };
    } else if (f.ok()) {
        f.fail("unknown response \"" + type + "\"");
    }
    if (!f.ok())
        return error(f.problem());
    return std::pair { id, std::move(response) };
}

}
