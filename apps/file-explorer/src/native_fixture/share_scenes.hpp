// Screenshot scenes of sharing: a shared workspace file with its grants, the people of a made-up
// identity directory, and the window with the share menu or the sharing sheet open.
#pragma once

#include "platform/ui/widget.hpp"

#include <filesystem>
#include <string_view>

namespace file_explorer::files_app {
class FileExplorerWidget;
}

namespace file_explorer::native_fixture {

bool is_share_scene(std::string_view scene);
// "Quarterly report.pdf" in `folder` (a workspace root), shared with Ann and by two links.
void share_demo(std::filesystem::path const& folder);
// Whether `scene` is one of these; then the window has been put into its state.
bool apply_share_scene(files_app::FileExplorerWidget& widget, std::string_view scene, platform::ui::Context& ctx);

}
