// The folder commands: one row each with its id, label, payload, operation kind and handler.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace file_explorer::files_app {
class FileExplorerWidget;
}

namespace file_explorer::command {

struct FolderCommand {
    std::string_view id;
    std::string_view label;
    std::string_view payload;
    int kind;
    void (*run)(files_app::FileExplorerWidget&);
};

std::span<FolderCommand const> folder_commands();
FolderCommand const* find_folder_command(std::string_view payload);

}
