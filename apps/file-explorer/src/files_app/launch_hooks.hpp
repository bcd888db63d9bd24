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

// Makes a folder argument absolute against the working folder without touching the file system:
// ".." components stay. An empty argument cannot be made absolute.
[[nodiscard]] platform::Result<std::filesystem::path> make_absolute_lexically(std::string const& argument);

platform::ui::LaunchDescription const& launch_description();

}
