// The version history of the demonstration's "Launch brief.md", held in memory behind the
// history transport, for the history mode's screenshot scenes.
#pragma once

#include "platform/ui/history/history_contract.hpp"

#include <memory>
#include <string>

namespace file_explorer::files_app {
class FileExplorerWidget;
}

namespace file_explorer::native_fixture {

std::shared_ptr<platform::ui::history::Transport> demo_history_transport();
// The id of the demonstration's version "n" (1 is the oldest).
std::string demo_version_id(int n);
// Opens the history mode on the shown folder's "Launch brief.md" with the demonstration history,
// an earlier version selected and compared with the current one.
void show_history_mode(files_app::FileExplorerWidget& widget);

}
