// Which folders are workspace folders, which roots the record index walks, and where the explorer starts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::model {

inline constexpr char const* workspace_roots_variable = "ZARN_WORKSPACE_ROOTS";

// Everything the root computations look at, so tests can supply it. An empty home means unknown.
struct WorkspaceEnvironment {
    std::optional<std::string> roots_variable; // value of ZARN_WORKSPACE_ROOTS when set
    std::filesystem::path home;
    std::filesystem::path default_root = "/var/workspace";
    std::filesystem::path legacy_start = "/workspace";

    // Reads the variable from the process environment.
    static WorkspaceEnvironment from_process(std::filesystem::path const& home);
};

std::vector<std::filesystem::path> workspace_roots(WorkspaceEnvironment const& env);
std::vector<std::filesystem::path> index_roots(WorkspaceEnvironment const& env);
std::filesystem::path default_start_folder(WorkspaceEnvironment const& env);

// Process-environment forms; `home` is the toolkit's home override or the user's home (empty if unknown).
std::vector<std::filesystem::path> workspace_roots(std::filesystem::path const& home);
std::vector<std::filesystem::path> index_roots();
std::filesystem::path default_start_folder(std::filesystem::path const& home);

// Component-wise: equal to a root or below it; "/var/workspace2" is not below "/var/workspace".
bool is_in_workspace(std::filesystem::path const& folder, std::vector<std::filesystem::path> const& roots);
bool is_same_or_below(std::filesystem::path const& path, std::filesystem::path const& ancestor);

}
