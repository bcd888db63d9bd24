#include "platform/ui/automation/automation_ops.hpp"

#include "platform/ui/headless_backend.hpp"
#include "platform/ui/host.hpp"

#include <functional>

namespace platform::ui {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using Handler = std::function<Result<ojson>(Host&, json const&)>;

Result<Modifiers> parse_mods(json const& form)
{
    Modifiers mods = ModNone;
    auto it = form.find("mods");
    if (it == form.end() || it->is_null())
        return mods;
    if (!it->is_array())
        return error("\"mods\" must be an array of texts");
    for (auto const& m : *it) {
        if (!m.is_string())
            return error("\"mods\" must be an array of texts");
        auto name = m.get<std::string>();
        if (name == "shift")
            mods |= ModShift;
        else if (name == "ctrl" || name == "control")
            mods |= ModCtrl;
        else if (name == "alt")
            mods |= ModAlt;
        else if (name == "super" || name == "meta")
            mods |= ModSuper;
        else
            return error("unknown modifier: " + name);
    }
    return mods;
}

Result<Point> parse_point(json const& form)
{
    auto x = form.find("x"), y = form.find("y");
    if (x == form.end() || y == form.end() || !x->is_number() || !y->is_number())
        return error("a pointer event needs numbers \"x\" and \"y\"");
    return Point { x->get<double>(), y->get<double>() };
}

Result<json> need_object(json const& request, char const* key)
{
    auto it = request.find(key);
    if (it == request.end() || !it->is_object())
        return error(std::string("\"") + key + "\" must be an object");
    return *it;
}

ojson answer_json(InvokeAnswer const& answer)
{
    switch (answer.kind) {
    case InvokeAnswer::Kind::NotHandled: return { { "handled", false } };
    case InvokeAnswer::Kind::Handled: return { { "handled", true }, { "result", ojson(answer.result) } };
    case InvokeAnswer::Kind::Error: return { { "handled", true }, { "error", answer.error } };
    case InvokeAnswer::Kind::Pending: return { { "handled", true }, { "pending", true } };
    }
    return nullptr;
}

struct InvokeRequest {
    std::string address;
    int kind = 0;
    json payload;
    ActionArgs args;
};

Result<InvokeRequest> parse_invoke(json const& request)
{
    InvokeRequest out;
    auto address = request.find("address");
    if (address == request.end() || !address->is_string())
        return error("\"address\" must be a text");
    out.address = address->get<std::string>();
    auto kind = request.find("kind");
    if (kind == request.end() || !kind->is_number_integer())
        return error("\"kind\" must be an integer");
    out.kind = kind->get<int>();
    if (auto payload = request.find("payload"); payload != request.end())
        out.payload = *payload;
    if (auto args = request.find("args"); args != request.end()) {
        if (!args->is_object())
            return error("\"args\" must be an object");
        out.args = ActionArgs(*args);
    }
    return out;
}

Result<uint64_t> parse_invocation(json const& request)
{
    auto it = request.find("invocation");
    if (it == request.end() || !it->is_number_unsigned())
        return error("\"invocation\" must be a non-negative integer");
    return it->get<uint64_t>();
}

struct Op {
    std::string_view name;
    Handler handler;
};

Op const ops[] = {
    { "snapshot",
        [](Host& host, json const&) -> Result<ojson> {
            auto snapshot = host.root().automation_snapshot();
            if (!snapshot)
                return error("the root widget publishes no snapshot");
            return *snapshot;
        } },
    { "frame",
        [](Host& host, json const& request) -> Result<ojson> {
            int64_t count = 1;
            if (auto it = request.find("count"); it != request.end()) {
                if (!it->is_number_integer() || it->get<int64_t>() < 1 || it->get<int64_t>() > 1000)
                    return error("\"count\" must be an integer from 1 to 1000");
                count = it->get<int64_t>();
            }
            for (int64_t i = 0; i < count; ++i)
                host.frame(true);
            return ojson { { "frames", host.frames() } };
        } },
    { "input",
        [](Host& host, json const& request) -> Result<ojson> {
            auto form = need_object(request, "event");
            if (!form)
                return error(form.error());
            auto event = parse_event(*form);
            if (!event)
                return error(event.error());
            host.dispatch(*event);
            return ojson::object();
        } },
    { "invoke",
        [](Host& host, json const& request) -> Result<ojson> {
            auto r = parse_invoke(request);
            if (!r)
                return error(r.error());
            return answer_json(host.root().invoke(r->address, r->kind, r->payload, r->args));
        } },
    { "invoke_effect",
        [](Host& host, json const& request) -> Result<ojson> {
            auto r = parse_invoke(request);
            if (!r)
                return error(r.error());
            auto invocation = parse_invocation(request);
            if (!invocation)
                return error(invocation.error());
            return answer_json(host.root().invoke_effect(r->address, r->kind, r->payload, r->args, *invocation));
        } },
    { "completion",
        [](Host& host, json const& request) -> Result<ojson> {
            auto invocation = parse_invocation(request);
            if (!invocation)
                return error(invocation.error());
            auto done = host.root().take_effect_completion(*invocation);
            if (!done)
                return ojson { { "done", false } };
            if (done->ok)
                return ojson { { "done", true }, { "result", ojson(done->result) } };
            return ojson { { "done", true }, { "code", done->code }, { "message", done->message } };
        } },
    { "resources",
        [](Host& host, json const&) -> Result<ojson> {
            auto out = ojson::array();
            for (auto const& r : host.root().resources())
                out.push_back(to_json(r));
            return out;
        } },
    { "lookup",
        [](Host& host, json const& request) -> Result<ojson> {
            auto id = request.find("resource");
            if (id == request.end() || !id->is_string())
                return error("\"resource\" must be a text");
            auto found = host.root().lookup_resource(id->get<std::string>());
            if (!found)
                return ojson(nullptr);
            return to_json(*found);
        } },
    { "a11y", [](Host& host, json const&) -> Result<ojson> { return ojson(to_json(accessibility_tree(host.root()))); } },
    { "render",
        [](Host& host, json const& request) -> Result<ojson> {
            auto path = request.find("path");
            if (path == request.end() || !path->is_string() || path->get<std::string>().empty())
                return error("\"path\" must be a non-empty text");
            auto surface = host.render();
            if (auto written = write_png(surface.get(), path->get<std::string>()); !written)
                return error(written.error());
            return ojson { { "path", path->get<std::string>() } };
        } },
    { "resize",
        [](Host& host, json const& request) -> Result<ojson> {
            auto* headless = dynamic_cast<HeadlessBackend*>(&host.backend());
            if (!headless)
                return error("only a headless window can be resized from here");
            auto w = request.find("width"), h = request.find("height");
            if (w == request.end() || h == request.end() || !w->is_number() || !h->is_number()
                || w->get<double>() < 1 || h->get<double>() < 1 || w->get<double>() > 16384 || h->get<double>() > 16384)
                return error("\"width\" and \"height\" must be numbers from 1 to 16384");
            headless->resize({ w->get<double>(), h->get<double>() });
            host.frame(true);
            return ojson::object();
        } },
    { "quit",
        [](Host& host, json const&) -> Result<ojson> {
            host.request_quit();
            return ojson::object();
        } },
};

}

Result<Event> parse_event(json const& form)
{
    auto type_it = form.find("type");
    if (type_it == form.end() || !type_it->is_string())
        return error("an event needs a \"type\" text");
    auto type = type_it->get<std::string>();
    auto mods = parse_mods(form);
    if (!mods)
        return error(mods.error());
    if (type == "key" || type == "key_up") {
        auto key = form.find("key");
        if (key == form.end() || !key->is_string() || key->get<std::string>().empty())
            return error("a key event needs a non-empty \"key\" text");
        return Event { KeyEvent { key->get<std::string>(), *mods, type == "key", false } };
    }
    if (type == "text") {
        auto text = form.find("text");
        if (text == form.end() || !text->is_string())
            return error("a text event needs a \"text\" text");
        return Event { TextInputEvent { text->get<std::string>() } };
    }
    if (type == "pointer_move" || type == "pointer_down" || type == "pointer_up") {
        auto point = parse_point(form);
        if (!point)
            return error(point.error());
        if (type == "pointer_move")
            return Event { PointerMoveEvent { *point, *mods } };
        auto button = PointerButton::Primary;
        if (auto b = form.find("button"); b != form.end()) {
            if (*b == "secondary")
                button = PointerButton::Secondary;
            else if (*b == "middle")
                button = PointerButton::Middle;
            else if (*b != "primary")
                return error("\"button\" must be \"primary\", \"secondary\" or \"middle\"");
        }
        return Event { PointerButtonEvent { *point, button, type == "pointer_down", *mods } };
    }
    if (type == "scroll") {
        auto dx = form.value("dx", json(0.0)), dy = form.value("dy", json(0.0));
        if (!dx.is_number() || !dy.is_number())
            return error("\"dx\" and \"dy\" must be numbers");
        auto unit = ScrollUnit::Lines;
        if (auto u = form.find("unit"); u != form.end()) {
            if (*u == "pixels")
                unit = ScrollUnit::Pixels;
            else if (*u != "lines")
                return error("\"unit\" must be \"lines\" or \"pixels\"");
        }
        Point at {};
        if (form.contains("x") || form.contains("y")) {
            auto point = parse_point(form);
            if (!point)
                return error(point.error());
            at = *point;
        }
        return Event { ScrollEvent { at, dx.get<double>(), dy.get<double>(), unit, *mods } };
    }
    if (type == "focus")
        return Event { FocusEvent { form.value("gained", true) } };
    return error("unknown event type: " + type);
}

AccessibilityNode accessibility_tree(Widget& widget)
{
    auto node = widget.accessibility();
    for (auto* child : widget.children()) {
        if (child)
            node.children.push_back(accessibility_tree(*child));
    }
    return node;
}

ojson handle_automation_request(Host& host, std::string_view line)
{
    ojson id = nullptr;
    auto fail = [&](std::string text) { return ojson { { "id", id }, { "ok", false }, { "error", std::move(text) } }; };
    auto request = json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object())
        return fail("a request must be one JSON object on one line");
    if (auto it = request.find("id"); it != request.end())
        id = ojson(*it);
    auto op = request.find("op");
    if (op == request.end() || !op->is_string())
        return fail("a request needs an \"op\" text");
    for (auto const& row : ops) {
        if (row.name == op->get<std::string>()) {
            auto result = row.handler(host, request);
            if (!result)
                return fail(result.error());
            return ojson { { "id", id }, { "ok", true }, { "result", std::move(*result) } };
        }
    }
    return fail("unknown operation: " + op->get<std::string>());
}

}
