// Payload decoders of the version-history invocations.
#include "files_app/command_decoders.hpp"
#include "files_app/explorer_controller.hpp"
#include "model/uuid.hpp"

namespace file_explorer::files_app::decoders {

using nlohmann::json;
using platform::ui::InvokeAnswer;

namespace {

// Wraps a failed answer as the unexpected side, so a decoder can return it directly as its Decoded
// result.
std::unexpected<InvokeAnswer> refuse(std::string text) { return std::unexpected(InvokeAnswer::failed(std::move(text))); }

// Out-of-range and non-string items give nullopt just as an unparsable UUID does, so callers make
// a single check.
std::optional<model::Uuid> uuid_item(json const& list, std::size_t index)
{
    if (index >= list.size() || !list[index].is_string())
        return std::nullopt;
    return model::parse_uuid(list[index].get_ref<std::string const&>());
}

}

// [entry resource id, strategy, conflict id, version id]
Decoded resolve_conflict(ExplorerController const& c, Invocation const& in, CommandCall call)
{
    auto const& p = in.payload;
    if (!p.is_array() || p.empty() || !p[0].is_string())
        return refuse("missing file resource");
    // The entry is looked up before the rest of the shape is checked, so an unknown resource
    // reports not-visible even when the other items are malformed.
    call.entry = c.find_entry_by_resource(p[0].get_ref<std::string const&>());
    if (!call.entry)
        return refuse(not_visible_text);
    auto const conflict = uuid_item(p, 2);
    auto const version = uuid_item(p, 3);
    if (p.size() != 4 || !p[1].is_string() || !conflict || !version)
        return refuse("invalid conflict resolution");
    // The strategy stays as its raw string; ids hold the conflict first, then the version.
    call.arguments = { p[1].get<std::string>() };
    call.ids = { *conflict, *version };
    return call;
}

// [record id, version id]
Decoded history_activity(ExplorerController const&, Invocation const& in, CommandCall call)
{
    auto const record = uuid_item(in.payload, 0);
    auto const version = uuid_item(in.payload, 1);
    // Accepts exactly two UUID strings, the record first and then the version.
    if (!in.payload.is_array() || in.payload.size() != 2 || !record || !version)
        return refuse("invalid history version");
    call.ids = { *record, *version };
    return call;
}

}
