/*
 * Answers one automation request line. `handle_automation_request` parses it, finds its "op" in
 * the `ops` table and runs that handler against the `Host`. Each handler appends to an `OpOutput`
 * whose text already holds the answer's prefix, so a large result such as the accessibility tree
 * is written in place; the caller closes the object. A failure becomes a separate error line. A
 * pending invoke leaves the answer held instead, for `held_answer_line` to finish later with the
 * same id.
 */
#include "platform/ui/automation/automation_ops.hpp"

#include "platform/ui/automation/automation_events.hpp"
#include "platform/ui/automation/automation_request.hpp"
#include "platform/ui/automation/render_target.hpp"
#include "platform/ui/headless_backend.hpp"
#include "platform/ui/host.hpp"
#include "platform/ui/search/search_resources.hpp"

#include <climits>
#include <functional>

namespace platform::ui {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Where an operation writes its result: `text` already holds the start of the answer line.
struct OpOutput {
    // Starts as `line_start(id, true)`; a successful handler appends exactly one JSON value.
    std::string text;
    // Set to a completion number when no line is to be sent yet.
    std::optional<std::uint64_t> held;
};

using Handler = std::function<Result<void>(Host&, json const&, OpOutput&)>;
using ValueHandler = std::function<Result<ojson>(Host&, json const&)>;

// An indent of -1 dumps everything on one line, as the line protocol needs; invalid UTF-8 is
// replaced instead of throwing.
std::string dump(ojson const& value) { return value.dump(-1, ' ', false, ojson::error_handler_t::replace); }

// Most operations answer a small value; it is serialized after the start of the line.
Handler value_op(ValueHandler handler)
{
    // On failure nothing is appended; the caller builds a separate error line anyway.
    return [handler = std::move(handler)](Host& host, json const& request, OpOutput& out) -> Result<void> {
        auto value = handler(host, request);
        if (!value)
            return error(value.error());
        out.text += dump(*value);
        return {};
    };
}

// An integer in [lo, hi]; one that does not fit is refused, never truncated.
Result<int64_t> integer_in(json const& value, char const* key, int64_t lo, int64_t hi)
{
    auto range = [&] {
        return error("\"" + std::string(key) + "\" must be an integer from " + std::to_string(lo) + " to "
            + std::to_string(hi));
    };
    // Non-negative JSON integers are stored unsigned, so they are checked against `hi` before the
    // cast, so that a value above INT64_MAX can never wrap to a negative number. A floating number
    // such as 2.0 is refused as not an integer.
    if (value.is_number_unsigned()) {
        auto n = value.get<uint64_t>();
        if (hi < 0 || n > static_cast<uint64_t>(hi))
            return range();
        auto v = static_cast<int64_t>(n);
        return v < lo ? range() : Result<int64_t>(v);
    }
    if (value.is_number_integer()) {
        auto v = value.get<int64_t>();
        return v < lo || v > hi ? range() : Result<int64_t>(v);
    }
    return error("\"" + std::string(key) + "\" must be an integer");
}

Result<json> need_object(json const& request, char const* key)
{
    auto it = request.find(key);
    if (it == request.end() || !it->is_object())
        return error(std::string("\"") + key + "\" must be an object");
    return *it;
}

// Maps each answer kind to the JSON object the client receives.
ojson answer_json(InvokeAnswer const& answer)
{
    switch (answer.kind) {
    case InvokeAnswer::Kind::NotHandled: return { { "handled", false } };
    case InvokeAnswer::Kind::Handled: return { { "handled", true }, { "result", ojson(answer.result) } };
    case InvokeAnswer::Kind::Error: return { { "handled", true }, { "error", answer.error } };
    case InvokeAnswer::Kind::Pending: return { { "handled", true }, { "pending", true } };
    }
    // Reached only for a value outside the enumerators.
    return nullptr;
}

struct InvokeRequest {
    std::string address;
    int kind = 0;
    json payload;
    ActionArgs args;
};

Result<void> check_args(json const& args)
{
    if (!args.is_object())
        return error("\"args\" must be an object");
    for (auto const& [name, value] : args.items()) {
        // Only unsigned values above INT64_MAX are refused; every other argument passes unchanged.
        if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
            return error("argument \"" + name + "\" is out of range");
    }
    return {};
}

Result<InvokeRequest> parse_invoke(json const& request)
{
    InvokeRequest out;
    auto address = request.find("address");
    if (address == request.end() || !address->is_string())
        return error("\"address\" must be a text");
    out.address = address->get<std::string>();
    auto kind_it = request.find("kind");
    if (kind_it == request.end())
        return error("\"kind\" must be an integer");
    // "kind" must fit an `int`, so the cast below cannot truncate.
    auto kind = integer_in(*kind_it, "kind", INT_MIN, INT_MAX);
    if (!kind)
        return error(kind.error());
    out.kind = static_cast<int>(*kind);
    // An absent payload stays a JSON null.
    if (auto payload = request.find("payload"); payload != request.end())
        out.payload = *payload;
    if (auto args = request.find("args"); args != request.end()) {
        if (auto checked = check_args(*args); !checked)
            return error(checked.error());
        out.args = ActionArgs(*args);
    }
    return out;
}

Result<uint64_t> parse_invocation(json const& request)
{
    auto it = request.find("invocation");
    // Zero is accepted; negative and floating numbers are refused.
    if (it == request.end() || !it->is_number_unsigned())
        return error("\"invocation\" must be a non-negative integer");
    return it->get<uint64_t>();
}

// Example: {"count":3} runs three frames and answers the host's total frame count, not 3.
Result<ojson> frame_op(Host& host, json const& request)
{
    int64_t count = 1;
    if (auto it = request.find("count"); it != request.end()) {
        auto n = integer_in(*it, "count", 1, 1000);
        if (!n)
            return error(n.error());
        count = *n;
    }
    for (int64_t i = 0; i < count; ++i)
        host.frame(true);
    return ojson { { "frames", host.frames() } };
}

// The event is dispatched at once; the answer is an empty object.
Result<ojson> input_op(Host& host, json const& request)
{
    auto form = need_object(request, "event");
    if (!form)
        return error(form.error());
    auto event = parse_event(*form);
    if (!event)
        return error(event.error());
    host.dispatch(*event);
    return ojson::object();
}

// A plain invoke that the root widget answers with a completion is held until that completion arrives.
Result<void> invoke_op(Host& host, json const& request, OpOutput& out)
{
    // Only a pending answer that carries a completion is held. A pending answer without one is
    // sent at once as {"handled":true,"pending":true}.
    auto r = parse_invoke(request);
    if (!r)
        return error(r.error());
    auto answer = host.root().invoke(r->address, r->kind, r->payload, r->args);
    if (answer.kind == InvokeAnswer::Kind::Pending && answer.completion) {
        out.held = answer.completion;
        return {};
    }
    out.text += dump(answer_json(answer));
    return {};
}

Result<ojson> invoke_effect_op(Host& host, json const& request)
{
    auto r = parse_invoke(request);
    if (!r)
        return error(r.error());
    auto invocation = parse_invocation(request);
    if (!invocation)
        return error(invocation.error());
    // The caller supplies the invocation number here; this answer is sent at once.
    return answer_json(host.root().invoke_effect(r->address, r->kind, r->payload, r->args, *invocation));
}

Result<ojson> completion_op(Host& host, json const& request)
{
    auto invocation = parse_invocation(request);
    if (!invocation)
        return error(invocation.error());
    // When nothing is available yet the answer is {"done":false}; a failure reports both its code
    // and its message.
    auto done = host.root().take_effect_completion(*invocation);
    if (!done)
        return ojson { { "done", false } };
    if (done->ok)
        return ojson { { "done", true }, { "result", ojson(done->result) } };
    return ojson { { "done", true }, { "code", done->code }, { "message", done->message } };
}

Result<ojson> lookup_op(Host& host, json const& request)
{
    auto id = request.find("resource");
    if (id == request.end() || !id->is_string())
        return error("\"resource\" must be a text");
    auto found = host.root().lookup_resource(id->get<std::string>());
    // An unknown resource is a null result, not an error.
    if (!found)
        return ojson(nullptr);
    return to_json(*found);
}

// The toolkit's search catalog, as its search field would query it.
Result<ojson> search_op(Host&, json const& request)
{
    // The limit defaults to 50 and may be 1 to 1000; the host is not used.
    auto text = request.find("text");
    if (text == request.end() || !text->is_string())
        return error("\"text\" must be a text");
    int64_t limit = 50;
    if (auto it = request.find("limit"); it != request.end()) {
        auto n = integer_in(*it, "limit", 1, 1000);
        if (!n)
            return error(n.error());
        limit = *n;
    }
    auto out = ojson::array();
    for (auto const* result : search::SearchCatalog::shared().query(text->get<std::string>(), static_cast<std::size_t>(limit)))
        out.push_back(search::result_json(*result));
    return out;
}

Result<ojson> render_op(Host& host, json const& request)
{
    auto path = request.find("path");
    if (path == request.end() || !path->is_string() || path->get<std::string>().empty())
        return error("\"path\" must be a non-empty text");
    // The host renders a surface, which is PNG-encoded and written to the path; the answer repeats
    // that path.
    auto surface = host.render();
    auto bytes = OffscreenRenderer::encode_png(surface.get());
    if (!bytes)
        return error(bytes.error());
    if (auto written = write_render_target(path->get<std::string>(), *bytes); !written)
        return error(written.error());
    return ojson { { "path", path->get<std::string>() } };
}

Result<ojson> resize_op(Host& host, json const& request)
{
    // Any other backend is refused.
    auto* headless = dynamic_cast<HeadlessBackend*>(&host.backend());
    if (!headless)
        return error("only a headless window can be resized from here");
    auto w = request.find("width"), h = request.find("height");
    // Both sizes are bounded inclusively and may be fractional.
    if (w == request.end() || h == request.end() || !w->is_number() || !h->is_number() || w->get<double>() < 1
        || h->get<double>() < 1 || w->get<double>() > 16384 || h->get<double>() > 16384)
        return error("\"width\" and \"height\" must be numbers from 1 to 16384");
    headless->resize({ w->get<double>(), h->get<double>() });
    // A frame follows the resize, so the next snapshot or render already has the new size.
    host.frame(true);
    return ojson::object();
}

struct Op {
    std::string_view name;
    Handler handler;
};

// Searched in order by `find_op`; names must not repeat, since only the first match is ever found.
Op const ops[] = {
    { "snapshot", value_op([](Host& host, json const&) -> Result<ojson> {
          auto snapshot = host.root().automation_snapshot();
          if (!snapshot)
              return error("the root widget publishes no snapshot");
          return *snapshot;
      }) },
    { "frame", value_op(frame_op) },
    { "input", value_op(input_op) },
    { "invoke", invoke_op },
    { "invoke_effect", value_op(invoke_effect_op) },
    { "completion", value_op(completion_op) },
    { "resources", value_op([](Host& host, json const&) -> Result<ojson> {
          auto out = ojson::array();
          for (auto const& r : host.root().resources())
              out.push_back(to_json(r));
          return out;
      }) },
    { "lookup", value_op(lookup_op) },
    { "search", value_op(search_op) },
    // The tree of a large folder is tens of megabytes: it is written straight into the answer line.
    { "a11y",
        [](Host& host, json const&, OpOutput& out) -> Result<void> {
            append_json(out.text, accessibility_tree(host.root()));
            return {};
        } },
    { "render", value_op(render_op) },
    { "resize", value_op(resize_op) },
    { "quit", value_op([](Host& host, json const&) -> Result<ojson> {
          // Only asks the host to quit; the empty answer is still returned like any other.
          host.request_quit();
          return ojson::object();
      }) },
};

// The object is left open. Example: id 7 with success gives {"id":7,"ok":true,"result": and the
// caller appends the value and the closing brace.
std::string line_start(ojson const& id, bool ok)
{
    return "{\"id\":" + dump(id) + (ok ? ",\"ok\":true,\"result\":" : ",\"ok\":false,\"error\":");
}

std::string failure_line(ojson const& id, std::string const& text)
{
    return line_start(id, false) + dump(ojson(text)) + "}";
}

Handler const* find_op(std::string_view name)
{
    for (auto const& row : ops) {
        if (row.name == name)
            return &row.handler;
    }
    return nullptr;
}

}

// Recurses over the whole widget tree, skipping null children, so the node tree mirrors the
// widgets' nesting.
AccessibilityNode accessibility_tree(Widget& widget)
{
    auto node = widget.accessibility();
    for (auto* child : widget.children()) {
        if (child)
            node.children.push_back(accessibility_tree(*child));
    }
    return node;
}

AutomationAnswer handle_automation_request(Host& host, std::string_view line)
{
    AutomationAnswer answer;
    // A line that does not parse is answered with a null id, since none could be read.
    auto parsed = parse_request_line(line);
    if (!parsed.error.empty()) {
        answer.line = failure_line(nullptr, parsed.error);
        return answer;
    }
    json const& request = parsed.request;
    // Any JSON value given as "id" is echoed back unchanged.
    if (auto it = request.find("id"); it != request.end())
        answer.id = ojson(*it);
    auto op = request.find("op");
    if (op == request.end() || !op->is_string()) {
        answer.line = failure_line(answer.id, "a request needs an \"op\" text");
        return answer;
    }
    // `get_ref` reads the name without copying it.
    auto const* handler = find_op(op->get_ref<std::string const&>());
    if (!handler) {
        answer.line = failure_line(answer.id, "unknown operation: " + op->get<std::string>());
        return answer;
    }
    OpOutput out { line_start(answer.id, true), std::nullopt };
    Result<void> done;
    // A JSON access on a value of the wrong type throws; that becomes an error answer here. Other
    // exceptions are not caught.
    try {
        done = (*handler)(host, request, out);
    } catch (nlohmann::json::exception const& e) {
        // A value of a shape no check foresaw must not end the program.
        done = error(std::string("malformed request: ") + e.what());
    }
    // On failure any partly written result is discarded and a fresh error line is built.
    if (!done) {
        answer.line = failure_line(answer.id, done.error());
    } else if (out.held) {
        answer.held = out.held;
    } else {
        out.text += '}';
        answer.line = std::move(out.text);
    }
    return answer;
}

std::string held_answer_line(ojson const& id, EffectCompletion const& done)
{
    // Same shape as a direct invoke answer; a failed completion reports only its message, not its
    // code.
    ojson result = done.ok ? ojson { { "handled", true }, { "result", ojson(done.result) } }
                           : ojson { { "handled", true }, { "error", done.message } };
    return line_start(id, true) + dump(result) + "}";
}

}
