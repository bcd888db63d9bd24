// The folder named on the command line, made absolute without touching the file system.
#pragma once

#include "platform/ui/result.hpp"

#include <filesystem>
#include <string>

namespace file_explorer::files_app {

// Makes a folder argument absolute against the working folder: ".." components stay. An empty
// argument cannot be made absolute.
[[nodiscard]] platform::Result<std::filesystem::path> make_absolute_lexically(std::string const& argument);

}
