// What opening a path means (navigate, refuse with a hint, or hand it to the desktop), and the two
// external programs the explorer starts: the document opener and the terminal.
#pragma once

#include "platform/ui/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace file_explorer::files_app {

// Show this folder, or this folder inside an archive (the archive file itself shows its top level).
struct OpenNavigate {
    std::filesystem::path path;
};
// Nothing opens; the status line shows this catalog message.
struct OpenShowStatus {
    std::string message_id;
};
// Nothing opens; the status line shows this text (an archive that could not be listed).
struct OpenFailed {
    std::string error;
};
// A file: hand it to the document opener.
struct OpenWithOpener {
    std::filesystem::path path;
};
using OpenDecision = std::variant<OpenNavigate, OpenShowStatus, OpenFailed, OpenWithOpener>;

// Looks at the file system (and lists the archive when the path lies inside one) but changes nothing.
OpenDecision decide_open(std::filesystem::path const& path);

// Starts the desktop's opener for the file and does not wait for it. A path that is not valid
// UTF-8 is refused with "the desktop opener takes UTF-8 paths"; a start failure gives the system text.
[[nodiscard]] platform::Result<void> open_with_desktop(std::filesystem::path const& path);

// Starts "terminal" from the search path, without arguments, in `folder`, and does not wait for it.
// Failure: "could not open terminal: " and the system text.
[[nodiscard]] platform::Result<void> open_terminal(std::filesystem::path const& folder);

// Starts `program` (looked up on PATH unless it contains a slash) with `args`, detached: the child
// is not waited for and leaves no zombie. The failure is the system's text for why it could not
// start (lookup, working folder or exec). Only absolute PATH entries are searched, so a program
// in the folder being browsed is never picked up by accident.
[[nodiscard]] platform::Result<void> start_detached(std::string const& program, std::vector<std::string> const& args,
    std::optional<std::filesystem::path> const& working_folder);

}
