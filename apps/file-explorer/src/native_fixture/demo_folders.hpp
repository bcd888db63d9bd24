// The demonstration folders of the screenshot scenes, made afresh in the system temporary folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace file_explorer::native_fixture {

struct DemoFolder {
    std::filesystem::path path;
    // The folder holds workspace attributes: it must be a workspace root when the window is built.
    bool workspace = false;
};

// Removes the scene's folder when it exists and makes it again. Scenes without one give none;
// files that cannot be made are left out, so the scene shows what exists.
std::optional<DemoFolder> prepare_demo_folder(std::string_view scene);

}
