// The hooks the toolkit calls back at launch: the persisted-state opener and the root builder.
#pragma once

#include "platform/ui/launch.hpp"

#include <filesystem>
#include <memory>

namespace file_explorer::files_app {

inline constexpr std::string_view app_id = "so.zarn.file-explorer";

[[nodiscard]] platform::Result<std::unique_ptr<platform::ui::PersistedState>> open_persisted_state(
    platform::ui::PersistedStateContext const& context);

[[nodiscard]] platform::Result<std::unique_ptr<platform::ui::Widget>> build_root_widget(
    platform::ui::LaunchArgs const& args);

platform::ui::LaunchDescription const& launch_description();

}
