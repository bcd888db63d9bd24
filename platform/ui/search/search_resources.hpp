// Search results as published resources, so assistive tools and automation reach them the way they
// reach every other resource.
#pragma once

#include "platform/ui/resource.hpp"
#include "platform/ui/search/search_catalog.hpp"

#include <nlohmann/json.hpp>

namespace platform::ui::search {

// The result's resource: its kind, id and title, one action per result action.
Resource result_resource(SearchResult const& result);
// {"section", "title", "detail", "icon", "resource"}: what a search shows of one result.
nlohmann::ordered_json result_json(SearchResult const& result);

}
