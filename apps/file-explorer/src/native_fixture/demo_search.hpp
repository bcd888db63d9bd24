// The search field's demonstration: a workspace root whose record index names collaborative files
// in several folders, and the search field opened over it with a query typed.
#pragma once

#include "platform/ui/widget.hpp"

#include <filesystem>
#include <string_view>

namespace file_explorer::files_app {
class FileExplorerWidget;
}

namespace file_explorer::native_fixture {

// Whether the scene shows the search field.
bool is_search_scene(std::string_view scene);
// Fills the root: items, their record ids and the single-attribute index naming them.
void search_demo(std::filesystem::path const& root);
// Opens the search field with "/" and types the scene's query, as a user would.
void type_search(files_app::FileExplorerWidget& widget, platform::ui::Context& ctx, std::string_view scene);

}
