// The history mode as automation sees it: its state for the snapshot, its controls as a resource
// and the invocations that drive them.
#include "platform/ui/history/history_mode.hpp"

#include "platform/ui/widgets/button.hpp"

#include <algorithm>

namespace platform::ui::history {

namespace {

using ojson = nlohmann::ordered_json;

// invoke() strips this prefix and looks the rest up by name in controls.
constexpr std::string_view address_prefix = "zarn.history.";

// An action name paired with the operation type an invocation must carry; invoke() fails a call
// whose kind differs.
struct Control {
    std::string_view name;
    int kind;
};

// The actions, their operation types, and the button each one stands for.
constexpr Control controls[] = {
    { "select", OperationNavigation },
    { "older", OperationNavigation },
    { "compare", OperationNavigation },
    { "restore", OperationEffect },
    { "undo", OperationEffect },
    { "redo", OperationEffect },
    { "back", OperationNavigation },
};

// The return after the switch covers values outside the enumerators.
std::string_view operation_name(RestoreOperation operation)
{
    switch (operation) {
    case RestoreOperation::Restore: return "restore";
    case RestoreOperation::Undo: return "undo";
    case RestoreOperation::Redo: return "redo";
    }
    return "restore";
}

std::string_view diff_kind_name(DiffLine::Kind kind)
{
    switch (kind) {
    case DiffLine::Kind::Same: return "same";
    case DiffLine::Kind::Removed: return "removed";
    case DiffLine::Kind::Added: return "added";
    }
    return "same";
}

// Yields JSON null when there is no outcome, so the snapshot and invoke answers always carry the
// key.
ojson outcome_json(std::optional<ShownOutcome> const& outcome)
{
    if (!outcome)
        return nullptr;
    return { { "kind", outcome_kind_name(outcome->kind) }, { "operation", operation_name(outcome->operation) },
        { "intent_id", outcome->intent_id }, { "text", outcome->text } };
}

}

nlohmann::ordered_json HistoryMode::automation_state() const
{
    auto const& s = m_session;
    ojson versions = ojson::array();
    // A version's index is its position in rows(), the same number the select action takes.
    for (std::size_t i = 0; i < s.rows().size(); ++i) {
        auto const& r = s.rows()[i];
        versions.push_back({ { "index", i }, { "id", r.id }, { "action", r.action }, { "provenance", r.provenance },
            { "person", r.person }, { "device", r.device }, { "time", r.time }, { "timestamp_ms", r.timestamp_ms },
            { "current", r.current } });
    }
    ojson diff = ojson::array();
    for (auto const& line : s.diff())
        diff.push_back({ { "kind", diff_kind_name(line.kind) }, { "text", line.text } });
    auto const& target = s.target();
    auto const selected = s.selected();
    ojson out;
    out["open"] = s.is_open();
    out["source"] = m_source.label();
    out["target_path"] = target ? ojson(target->path) : ojson(nullptr);
    out["notice"] = s.notice();
    out["total_versions"] = s.total_versions();
    out["has_more"] = s.has_more();
    out["versions"] = std::move(versions);
    out["selected_index"] = selected ? ojson(*selected) : ojson(nullptr);
    out["selected_version"] = selected ? ojson(s.rows()[*selected].id) : ojson(nullptr);
    out["preview_title"] = s.preview().title;
    out["preview_body"] = s.preview().body;
    out["comparing"] = s.comparing();
    out["compare_note"] = s.compare_note();
    out["diff"] = std::move(diff);
    out["last_outcome"] = outcome_json(s.last_outcome());
    // Button states are as the last refresh_views left them; back is always reported as available.
    out["buttons"] = { { "back", true }, { "compare", m_compare->is_enabled() }, { "restore", m_restore->is_enabled() },
        { "undo", m_undo->is_enabled() }, { "redo", m_redo->is_enabled() } };
    return out;
}

std::vector<Resource> HistoryMode::resources() const
{
    // A closed mode offers nothing, matching invoke(), which handles nothing while closed.
    if (!is_open())
        return {};
    auto const& target = m_session.target();
    Resource r { .kind = "zarn.history", .id = "zarn.history", .label = target ? target->path : m_source.label() };
    r.description = m_source.label();
    // Maps a condition to yes, or to no with a reason naming the action.
    auto unavailable = [](bool on, std::string_view what) {
        return on ? Availability::yes() : Availability::no("unavailable", std::string(what) + " is not possible now");
    };
    for (auto const& c : controls) {
        ActionSpec a { .id = std::string(c.name), .label = std::string(c.name),
            .address = std::string(address_prefix) + std::string(c.name), .kind = c.kind, .payload = nullptr };
        // select is the only action with an input: an integer index.
        if (c.name == "select")
            a.with_contract({ ActionInput { .name = "index", .kind = InputKind::Integer, .label = "Version index" } });
        if (c.name == "older")
            a.with_availability(unavailable(m_session.has_more(), "Reading older versions"));
        if (c.name == "compare")
            a.with_availability(unavailable(m_compare->is_enabled(), "Compare"));
        if (c.name == "restore")
            a.with_availability(unavailable(m_restore->is_enabled(), "Restore"));
        if (c.name == "undo")
            a.with_availability(unavailable(m_undo->is_enabled(), "Undo"));
        if (c.name == "redo")
            a.with_availability(unavailable(m_redo->is_enabled(), "Redo"));
        r.with_action(std::move(a));
    }
    // Each button is also offered as a child resource whose activate action goes to the generic
    // control address with the button id as payload; invoke() routes that back through press().
    for (auto* button : buttons()) {
        Resource b { .kind = "zarn.control.button", .id = button->id(), .label = button->label() };
        ActionSpec press { .id = "activate", .label = button->label(), .address = "zarn.ui.control.invoke",
            .kind = OperationEffect, .payload = button->id() };
        if (!button->is_enabled())
            press.availability = Availability::no("disabled", "The button is disabled");
        b.with_action(std::move(press));
        r.with_child(std::move(b));
    }
    return { std::move(r) };
}

InvokeAnswer HistoryMode::invoke(std::string_view address, int kind, nlohmann::json const& payload, ActionArgs const& args)
{
    // Answers not_handled rather than failing, so the host can offer the address elsewhere.
    if (!is_open())
        return InvokeAnswer::not_handled();
    if (address == "zarn.ui.control.invoke") {
        // The payload must be a string matching one of this mode's button ids; anything else is
        // left to other handlers.
        if (!payload.is_string() || !press(payload.get<std::string>()))
            return InvokeAnswer::not_handled();
        refresh_views();
        return InvokeAnswer::handled();
    }
    if (!address.starts_with(address_prefix))
        return InvokeAnswer::not_handled();
    auto const name = address.substr(address_prefix.size());
    // An unknown name under the prefix is not handled, while a known name with the wrong kind
    // fails below.
    auto const* control = std::ranges::find(controls, name, &Control::name);
    if (control == std::end(controls))
        return InvokeAnswer::not_handled();
    if (kind != control->kind)
        return InvokeAnswer::failed("operation type does not match the action");
    auto refuse = [](std::string_view what) { return InvokeAnswer::failed(std::string(what) + " is not possible now"); };
    if (name == "select") {
        // Takes the index from the arguments first, then from an integer payload; a missing or
        // negative index fails.
        auto index = args.integer("index");
        if (!index && payload.is_number_integer())
            index = payload.get<int64_t>();
        if (!index || *index < 0)
            return InvokeAnswer::failed("no version with that index");
        select(static_cast<std::size_t>(*index));
        // select() may refuse an index: with 5 rows, index 9 leaves the selection elsewhere, so
        // the call is checked against what the session really selected.
        if (m_session.selected() != static_cast<std::size_t>(*index))
            return InvokeAnswer::failed("no version with that index");
        return InvokeAnswer::handled({ { "index", *index }, { "version", m_session.rows()[*m_session.selected()].id } });
    }
    if (name == "older") {
        // Fails when the session cannot read another page.
        if (!m_session.load_more())
            return refuse("Reading older versions");
    } else if (name == "back") {
        close();
    } else {
        // The buttons decide what is possible, so automation cannot do what a user could not.
        auto const id = name == "compare" ? m_compare->id()
            : name == "restore"           ? m_restore->id()
            : name == "undo"              ? m_undo->id()
                                          : m_redo->id();
        if (!press(id))
            return refuse(name);
        refresh_views();
        // Compare has no outcome to report; the restore operations return the session's last
        // outcome.
        if (name != "compare")
            return InvokeAnswer::handled(outcome_json(m_session.last_outcome()));
    }
    // Reached by older and back, which bypass the buttons.
    refresh_views();
    return InvokeAnswer::handled();
}

}
