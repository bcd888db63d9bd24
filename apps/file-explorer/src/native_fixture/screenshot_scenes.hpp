// The screenshot renderer: prepares a demonstration scene, renders it offscreen and writes a PNG.
#pragma once

#include "platform/ui/launch.hpp"

#include <span>
#include <string_view>

namespace file_explorer::native_fixture {

std::span<std::string_view const> scene_names();

// Without --shot the launch is not handled here; otherwise the PNG is written or the failure returned.
[[nodiscard]] platform::Result<platform::ui::ShotOutcome> render_shot(
    platform::ui::LaunchArgs const& args, std::optional<platform::ui::Size> requested);

}
