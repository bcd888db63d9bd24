// Drives a new explorer window into a screenshot scene's state with the commands and pointer
// events its views would produce: part before the first layout, part once rows have places.
#pragma once

#include "platform/ui/widget.hpp"

#include <string_view>

namespace file_explorer::files_app {
class FileExplorerWidget;
}

namespace file_explorer::native_fixture {

void apply_scene_before_layout(files_app::FileExplorerWidget& widget, std::string_view scene);
void apply_scene_after_layout(files_app::FileExplorerWidget& widget, std::string_view scene,
    platform::ui::Size size, platform::ui::Context& ctx);

}
