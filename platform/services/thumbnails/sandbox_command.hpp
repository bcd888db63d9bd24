// The command line and environment that start the renderer host, inside bubblewrap or on its own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform::services {

// Bubblewrap with every namespace new (so no network), the system's programs and libraries read-only,
// a small private /tmp, no user files at all (inputs arrive as descriptors), and death with its starter.
std::vector<std::string> bubblewrap_command(std::filesystem::path const& bwrap, std::filesystem::path const& renderer);

// The renderer alone, asked to isolate itself as far as it can.
std::vector<std::string> plain_command(std::filesystem::path const& renderer);

// A small fixed environment: nothing of the session (display, bus, sanitizer settings) reaches renders.
std::vector<std::string> renderer_environment(bool in_bubblewrap);

}
