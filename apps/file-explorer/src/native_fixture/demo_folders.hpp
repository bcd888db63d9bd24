// The demonstration folders of the screenshot scenes, made afresh in the system temporary folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace file_explorer::native_fixture {

// The open conflict of the conflict scenes and its incoming version.
inline constexpr char const* conflict_demo_id = "c0f1c7a2-5e4d-4b3a-9f8e-7d6c5b4a3928";
inline constexpr char const* conflict_demo_incoming = "33333333-3333-4333-8333-333333333333";

struct DemoFolder {
    std::filesystem::path path;
    // The folder holds workspace attributes: it must be a workspace root when the window is built.
    bool workspace = false;
};

// Removes the scene's folder when it exists and makes it again. Scenes without one give none;
// files that cannot be made are left out, so the scene shows what exists.
std::optional<DemoFolder> prepare_demo_folder(std::string_view scene);

}
