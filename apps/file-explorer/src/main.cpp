// Files: the entry point. Installs the log output and hands the launch to the toolkit.
#include "files_app/launch_hooks.hpp"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The default logger writes formatted lines to standard error.
    spdlog::set_default_logger(spdlog::default_logger());
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto result = platform::ui::run(file_explorer::files_app::launch_description(), arguments);
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().description.c_str());
        return 1;
    }
    return 0;
}
