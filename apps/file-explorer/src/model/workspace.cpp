/*
 * Works out which folders are workspace roots and where browsing starts, from an environment
 * snapshot that from_process takes once from the process variables and the home folder. When the
 * roots variable is set, its colon-separated entries are the only roots and the fixed defaults are
 * ignored. Otherwise the default root and the home's Shared folder are used when they exist.
 * is_same_or_below decides membership from path components alone, without touching the disk.
 */
#include "model/workspace.hpp"

#include <algorithm>
#include <cstdlib>

namespace file_explorer::model {

namespace {

// An error while checking counts as not existing.
bool path_exists(std::filesystem::path const& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Empty elements, as in "a::b" or a trailing colon, are skipped, and so are paths that do not
// exist. The variable's order is kept and duplicates stay.
std::vector<std::filesystem::path> roots_from_variable(std::string const& value)
{
    std::vector<std::filesystem::path> roots;
    std::string_view rest = value;
    while (true) {
        auto colon = rest.find(':');
        auto element = rest.substr(0, colon);
        if (!element.empty() && path_exists(element))
            roots.emplace_back(element);
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return roots;
}

// Components that change nothing in the location: the empty one of a trailing slash and ".".
bool skipped(std::filesystem::path const& component)
{
    return component.empty() || component == ".";
}

}

WorkspaceEnvironment WorkspaceEnvironment::from_process(std::filesystem::path const& home)
{
    WorkspaceEnvironment env;
    if (char const* value = std::getenv(workspace_roots_variable))
        env.roots_variable = value;
    env.home = home;
    return env;
}

std::vector<std::filesystem::path> workspace_roots(WorkspaceEnvironment const& env)
{
    // A variable that is set but empty gives no roots, since its only element is empty.
    if (env.roots_variable)
        return roots_from_variable(*env.roots_variable);
    std::vector<std::filesystem::path> roots;
    if (path_exists(env.default_root))
        roots.push_back(env.default_root);
    if (!env.home.empty()) {
        auto shared = env.home / "Shared";
        if (path_exists(shared) && std::find(roots.begin(), roots.end(), shared) == roots.end())
            roots.push_back(shared);
    }
    return roots;
}

// Unlike workspace_roots, this never adds the home's Shared folder.
std::vector<std::filesystem::path> index_roots(WorkspaceEnvironment const& env)
{
    if (env.roots_variable)
        return roots_from_variable(*env.roots_variable);
    if (path_exists(env.default_root))
        return { env.default_root };
    return {};
}

std::filesystem::path default_start_folder(WorkspaceEnvironment const& env)
{
    auto roots = workspace_roots(env);
    if (!roots.empty())
        return roots.front();
    // The legacy start folder is tried only when the roots variable is unset.
    if (!env.roots_variable && path_exists(env.legacy_start))
        return env.legacy_start;
    if (!env.home.empty())
        return env.home;
    // If there is no home, use the current directory; if that fails, use "/".
    std::error_code ec;
    auto current = std::filesystem::current_path(ec);
    if (!ec && !current.empty())
        return current;
    return "/";
}

std::vector<std::filesystem::path> workspace_roots(std::filesystem::path const& home)
{
    return workspace_roots(WorkspaceEnvironment::from_process(home));
}

std::vector<std::filesystem::path> index_roots()
{
    return index_roots(WorkspaceEnvironment::from_process({}));
}

std::filesystem::path default_start_folder(std::filesystem::path const& home)
{
    return default_start_folder(WorkspaceEnvironment::from_process(home));
}

// Compares paths lexically, ignoring "." and trailing-slash components. "/w/x/" is below "/w", but
// "/work" is not, because whole components are compared. ".." and symlinks are not resolved. An
// empty ancestor matches every path.
bool is_same_or_below(std::filesystem::path const& path, std::filesystem::path const& ancestor)
{
    auto p = path.begin(), pe = path.end();
    auto a = ancestor.begin(), ae = ancestor.end();
    while (true) {
        while (a != ae && skipped(*a))
            ++a;
        while (p != pe && skipped(*p))
            ++p;
        if (a == ae)
            return true;
        if (p == pe || *p != *a)
            return false;
        ++a;
        ++p;
    }
}

// An empty list of roots gives false.
bool is_in_workspace(std::filesystem::path const& folder, std::vector<std::filesystem::path> const& roots)
{
    for (auto const& root : roots)
        if (is_same_or_below(folder, root))
            return true;
    return false;
}

}
