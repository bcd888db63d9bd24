/*
 * Turns a search result into a Resource with its kind, id, title and one ActionSpec per action,
 * and wraps that resource with the section, title, detail and icon into the JSON object a search
 * shows.
 */
#include "platform/ui/search/search_resources.hpp"

namespace platform::ui::search {

Resource result_resource(SearchResult const& result)
{
    Resource resource { .kind = result.kind, .id = result.id, .label = result.title };
    for (auto const& action : result.actions) {
        // A payload that is not JSON text travels as that text.
        auto payload = nlohmann::json::parse(action.payload, nullptr, false);
        if (payload.is_discarded())
            payload = action.payload;
        resource.with_action(ActionSpec { .id = action.id, .label = action.label, .address = action.address,
            .kind = action.kind, .payload = std::move(payload) });
    }
    return resource;
}

nlohmann::ordered_json result_json(SearchResult const& result)
{
    return { { "section", result.section }, { "title", result.title }, { "detail", result.detail },
        { "icon", result.icon }, { "resource", to_json(result_resource(result)) } };
}

}
