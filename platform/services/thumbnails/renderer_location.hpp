// Where the renderer program and the sandbox tool are found.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::services {

inline constexpr std::string_view renderer_program_name = "files-thumbnailer";

// Beside the running program, in the libexec folder next to its folder, or where the build put it.
std::optional<std::filesystem::path> default_renderer_program();

// An executable regular file: `name` itself when it holds a slash, else the first match on PATH
// (the usual default PATH when it is unset).
std::optional<std::filesystem::path> find_executable(std::string_view name);

}
