/*
 * Decodes the payload of each invocation into a CommandCall, or refuses it with an InvokeAnswer.
 * Each decoder receives a call already begun, fills only its own fields (path, text, entry, ids,
 * flag or arguments) and checks every reference against the controller's current state: visible
 * entries, places, the nearby snapshot or the location. with_value lets rename and new-folder take
 * their text from the invocation's value argument by rebuilding the published action and deriving
 * its payload. Text arriving that way passes the same operation-type check as any payload built at
 * invocation time.
 */
#include "files_app/command_decoders.hpp"

#include "fileops/templates.hpp"
#include "fileops/trash_commands.hpp"
#include "files_app/explorer_controller.hpp"
#include "model/uuid.hpp"
#include "platform/actions/derive_input.hpp"
#include "platform/actions/operation_type.hpp"

#include <algorithm>
#include <array>

namespace file_explorer::files_app::decoders {

using platform::ui::InvokeAnswer;
using nlohmann::json;

namespace {

// The refusal form every decoder returns; its text reaches the caller as a failed answer.
std::unexpected<InvokeAnswer> refuse(std::string text) { return std::unexpected(InvokeAnswer::failed(std::move(text))); }

// The strings of a JSON array, or nothing when it is not an array of strings.
std::optional<std::vector<std::string>> string_list(json const& payload)
{
    // One non-string element rejects the whole array, so callers get every item or none; an empty
    // array gives an empty list.
    if (!payload.is_array())
        return std::nullopt;
    std::vector<std::string> out;
    for (auto const& item : payload) {
        if (!item.is_string())
            return std::nullopt;
        out.push_back(item.get<std::string>());
    }
    return out;
}

// A 16-byte id sent as an array of 16 integers 0 … 255.
bool is_byte_id(json const& value)
{
    // Example: sixteen integers from 0 to 255 pass; any element of 256, -1 or 1.5, or a length of
    // 15, fails.
    if (!value.is_array() || value.size() != 16)
        return false;
    for (auto const& v : value)
        if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 255)
            return false;
    return true;
}

// The payload with the invocation's text argument "value" filled in as the published action
// takes it, checked against that action like any payload built at invocation time.
std::expected<json, InvokeAnswer> with_value(ExplorerController const& c, std::string_view id, Invocation const& in,
    model::FileEntry const* entry)
{
    // find_command is dereferenced unchecked, so the id must name an existing row. The payload is
    // derived from the action as published for the current context and entry, then checked against
    // the invocation's kind.
    auto const* row = find_command(id);
    auto const ctx = c.resource_context();
    auto const action = action_of(*row, ctx, entry);
    auto payload = platform::actions::derive_input(action, in.args);
    if (!payload)
        return refuse(payload.error());
    if (auto checked = platform::actions::enforce_operation_type(action, in.kind, *payload); !checked)
        return refuse(checked.error().message);
    return *payload;
}

// Only the presence of the argument is tested here; its content is handled by with_value.
bool has_value(Invocation const& in) { return in.args.values().contains("value"); }

}

// A string payload is looked up first among visible entries, then among places. A path already on
// the incoming call survives a non-string or unknown id, and only a call left with no path is
// refused.
Decoded open(ExplorerController const& c, Invocation const& in, CommandCall call)
{
    if (in.payload.is_string()) {
        auto const& id = in.payload.get_ref<std::string const&>();
        if (auto index = c.find_entry_by_resource(id))
            call.path = std::filesystem::path(c.state().entries[*index].path);
        else if (auto place = c.find_place_by_resource(id))
            call.path = *place;
    }
    if (!call.path)
        return refuse("file location is no longer available");
    return call;
}

// The payload must parse as a UUID, but it is kept as the original text, not as the parsed value.
Decoded reveal(ExplorerController const&, Invocation const& in, CommandCall call)
{
    if (!in.payload.is_string() || !model::parse_uuid(in.payload.get_ref<std::string const&>()))
        return refuse("invalid collaborative record id");
    call.text = in.payload.get<std::string>();
    return call;
}

// Accepts [resource, name], or [resource] plus a value argument. When both are given the value
// wins: the second element is stored first, then overwritten from the derived payload.
Decoded rename(ExplorerController const& c, Invocation const& in, CommandCall call)
{
    auto list = string_list(in.payload);
    if (!list || list->empty())
        return refuse("missing file resource");
    if (list->size() < 2 && !has_value(in))
        return refuse("missing new file name");
    call.entry = c.find_entry_by_resource((*list)[0]);
    if (!call.entry)
        return refuse(not_visible_text);
    if (list->size() >= 2)
        call.text = (*list)[1];
    if (has_value(in)) {
        auto payload = with_value(c, "rename", in, &c.state().entries[*call.entry]);
        if (!payload)
            return std::unexpected(payload.error());
        call.text = (*payload)[1].get<std::string>();
    }
    return call;
}

// A value argument takes precedence over the payload; without one, a string payload is itself the
// folder name.
Decoded new_folder(ExplorerController const& c, Invocation const& in, CommandCall call)
{
    if (has_value(in)) {
        auto payload = with_value(c, "new-folder", in, nullptr);
        if (!payload)
            return std::unexpected(payload.error());
        call.text = payload->get<std::string>();
        return call;
    }
    if (!in.payload.is_string())
        return refuse("missing new file name");
    call.text = in.payload.get<std::string>();
    return call;
}

// The string is looked up by find_template in the templates folder, and its error text is passed
// through unchanged as the refusal.
Decoded new_from_template(ExplorerController const&, Invocation const& in, CommandCall call)
{
    if (!in.payload.is_string())
        return refuse("the template is no longer available");
    auto found = fileops::find_template(fileops::templates_folder(), in.payload.get<std::string>());
    if (!found)
        return refuse(found.error());
    call.path = std::filesystem::path(*found);
    return call;
}

Decoded share_link(ExplorerController const& c, Invocation const& in, CommandCall call)
{
    if (in.payload.is_string())
        call.entry = c.find_entry_by_resource(in.payload.get_ref<std::string const&>());
    if (!call.entry)
        return refuse(not_visible_text);
    return call;
}

// Needs at least an operation and an id; every string, extras included, is passed on as the call's
// arguments.
Decoded remote_account(ExplorerController const&, Invocation const& in, CommandCall call)
{
    auto list = string_list(in.payload);
    if (!list || list->empty())
        return refuse("missing remote account operation");
    if (list->size() < 2)
        return refuse("missing remote account id");
    call.arguments = std::move(*list);
    return call;
}

namespace {

// Relies on is_byte_id having accepted the value, so each element fits in a byte.
std::array<std::uint8_t, 16> byte_id(json const& value)
{
    std::array<std::uint8_t, 16> id {};
    for (std::size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<std::uint8_t>(value[i].get<int64_t>());
    return id;
}

// The transfer a nearby action names, as the latest snapshot has it.
platform::ui::nearby::Transfer const* snapshot_transfer(ExplorerController const& c, json const& value)
{
    // A malformed id and an id absent from the snapshot both give null; the first matching
    // transfer wins.
    if (!is_byte_id(value))
        return nullptr;
    auto const id = byte_id(value);
    for (auto const& t : c.nearby_snapshot().transfers)
        if (t.id == id)
            return &t;
    return nullptr;
}

}

// The payload must be exactly [resource, device id]. The entry is checked first, so a bad resource
// reports not visible before the device is examined. Only a certified device found in the snapshot
// is accepted.
Decoded nearby_send(ExplorerController const& c, Invocation const& in, CommandCall call)
{
    if (!in.payload.is_array() || in.payload.empty() || !in.payload[0].is_string())
        return refuse(not_visible_text);
    call.entry = c.find_entry_by_resource(in.payload[0].get_ref<std::string const&>());
    if (!call.entry)
        return refuse(not_visible_text);
    if (in.payload.size() != 2 || !is_byte_id(in.payload[1]))
        return refuse("nearby device is no longer available");
    auto const device = byte_id(in.payload[1]);
    auto const& devices = c.nearby_snapshot().devices;
    if (std::none_of(devices.begin(), devices.end(), [&](auto const& d) { return d.certified && d.id == device; }))
        return refuse("nearby device is no longer available");
    call.ids = { device };
    return call;
}

// The payload is [transfer id, destination id or null, decision flag]. The transfer must have
// state 0 or 1 and await a decision. ids holds the transfer id, followed by the destination id
// only when one was given and found in the snapshot.
Decoded nearby_decide(ExplorerController const& c, Invocation const& in, CommandCall call)
{
    if (!in.payload.is_array() || in.payload.size() != 3 || !in.payload[2].is_boolean())
        return refuse("nearby transfer is no longer available");
    auto const* transfer = snapshot_transfer(c, in.payload[0]);
    if (!transfer)
        return refuse("nearby transfer is no longer available");
    if (transfer->state > 1 || !transfer->awaiting_decision)
        return refuse("nearby transfer no longer awaits a receiver decision");
    call.ids = { transfer->id };
    if (!in.payload[1].is_null()) {
        auto const& destinations = c.nearby_snapshot().destinations;
        bool const known = is_byte_id(in.payload[1]) && std::any_of(destinations.begin(), destinations.end(),
            [&](auto const& d) { return d.id == byte_id(in.payload[1]); });
        if (!known)
            return refuse("nearby destination is no longer available");
        call.ids.push_back(byte_id(in.payload[1]));
    }
    call.flag = in.payload[2].get<bool>();
    return call;
}

// The payload is the bare transfer id, not an array; only a transfer whose state is 5 passes.
Decoded nearby_retry(ExplorerController const& c, Invocation const& in, CommandCall call)
{
    auto const* transfer = snapshot_transfer(c, in.payload);
    if (!transfer || transfer->state != 5)
        return refuse("nearby transfer is not retryable");
    call.ids = { transfer->id };
    return call;
}

// Uses the same bare-id payload as retry; only states 2 and 3 pass.
Decoded nearby_cancel(ExplorerController const& c, Invocation const& in, CommandCall call)
{
    auto const* transfer = snapshot_transfer(c, in.payload);
    if (!transfer || (transfer->state != 2 && transfer->state != 3))
        return refuse("nearby transfer is not cancellable");
    call.ids = { transfer->id };
    return call;
}

// The payload is ignored: the favourite is always the current location, which must be a folder.
Decoded add_favourite(ExplorerController const& c, Invocation const&, CommandCall call)
{
    if (!c.location_is_folder())
        return refuse("the current location cannot be a favourite");
    call.path = c.state().location;
    return call;
}

// Unlike adding, there is no folder check: the current location is passed on as it is.
Decoded remove_favourite(ExplorerController const& c, Invocation const&, CommandCall call)
{
    call.path = c.state().location;
    return call;
}

// Outside the trash this answers not handled instead of refusing with text.
Decoded only_in_trash(ExplorerController const& c, Invocation const&, CommandCall call)
{
    if (!c.location().holds_trash)
        return std::unexpected(InvokeAnswer::not_handled());
    return call;
}

// Inside the trash the refusal uses the shared trash-again text from fileops.
Decoded trash(ExplorerController const& c, Invocation const&, CommandCall call)
{
    if (c.location().holds_trash)
        return refuse(fileops::trash_again_refused);
    return call;
}

Decoded not_applied(ExplorerController const&, Invocation const&, CommandCall) { return refuse(not_applied_text); }

}
