// Screenshot scenes of Nearby Send: the device menu, an offer and a failed transfer, with made-up
// answers standing in for the collaboration runtime.
#pragma once

#include "platform/ui/widget.hpp"

#include <string_view>

namespace file_explorer::files_app {
class FileExplorerWidget;
}

namespace file_explorer::native_fixture {

// Whether `scene` is one of these; then the window has been put into its state.
bool apply_nearby_scene(files_app::FileExplorerWidget& widget, std::string_view scene, platform::ui::Size size,
    platform::ui::Context& ctx);

}
