// The screenshot renderer: prepares a demonstration scene, renders it offscreen and writes a PNG.
#pragma once

#include "platform/ui/launch.hpp"
#include "platform/ui/offscreen_renderer.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace file_explorer::files_app {
class FileExplorerWidget;
}

namespace file_explorer::native_fixture {

std::span<std::string_view const> scene_names();

// Pictures larger than this on either side are refused rather than allocated.
inline constexpr double max_shot_side = 8192;

// The picture size: a valid "--size" (refused when empty or beyond max_shot_side), else the
// size the toolkit asked for, else 1200 × 720.
[[nodiscard]] platform::Result<platform::ui::Size> shot_size(std::optional<std::string> const& option,
    std::optional<platform::ui::Size> requested);

struct SceneShot {
    std::unique_ptr<files_app::FileExplorerWidget> window;
    platform::ui::SurfacePtr picture;
};

// Prepares the scene's folder, builds a window on it (else on `folder`, else on home), drives it
// into the scene's state and draws it. The window stays in the state it was drawn in.
[[nodiscard]] platform::Result<SceneShot> render_scene(std::optional<std::string_view> scene, platform::ui::Size size,
    std::optional<std::filesystem::path> const& folder);

// Without --shot the launch is not handled here; otherwise the PNG is written or the failure returned.
[[nodiscard]] platform::Result<platform::ui::ShotOutcome> render_shot(
    platform::ui::LaunchArgs const& args, std::optional<platform::ui::Size> requested);

}
