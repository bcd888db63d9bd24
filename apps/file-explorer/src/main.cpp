// Files: the entry point. Installs the log output and hands the launch to the toolkit.
#include "files_app/launch_hooks.hpp"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char usage[] = R"(Usage: files [OPTION...] [FOLDER]
A file manager. Opens FOLDER (relative folders are taken from the working folder), else the start
folder.

Options:
  --headless               run without a window (for automation)
  --automation SOCKET      serve the automation channel on a Unix socket
  --shot OUT.png           render a picture instead of opening a window
  --scene NAME             with --shot: a demonstration scene
  --size WxH               with --shot: the picture's size (1200x720 when absent)
  --path FOLDER            with --shot: the folder to show
  --open-share-stdin       read a received-share link from standard input at start
  --scale N                the display scale for --headless (0.5 to 4)
  --quit-after-first-frame exit once the first frame is on screen
  -h, --help               show this text and exit
)";

// Whether the user asked for the usage text: "--help" or "-h" before any "--".
bool wants_help(std::vector<std::string> const& arguments)
{
    for (auto const& a : arguments) {
        if (a == "--")
            return false;
        if (a == "--help" || a == "-h")
            return true;
    }
    return false;
}

}

int main(int argc, char** argv)
{
    // The default logger writes formatted lines to standard error.
    spdlog::set_default_logger(spdlog::default_logger());
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (wants_help(arguments)) {
        std::fputs(usage, stdout);
        return 0;
    }
    auto result = platform::ui::run(file_explorer::files_app::launch_description(), arguments);
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().description.c_str());
        return 1;
    }
    return 0;
}
