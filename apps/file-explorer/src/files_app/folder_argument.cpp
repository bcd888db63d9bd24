/*
 * Joins a relative command-line folder to the current working folder without resolving it, so
 * "../x" becomes "<cwd>/../x"; an empty argument or an unreadable working folder gives an error.
 */
#include "files_app/folder_argument.hpp"

namespace file_explorer::files_app {

platform::Result<std::filesystem::path> make_absolute_lexically(std::string const& argument)
{
    if (argument.empty())
        return platform::error("cannot make an empty path absolute");
    std::filesystem::path p(argument);
    if (p.is_absolute())
        return p;
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (ec)
        return platform::error(ec.message());
    return cwd / p;
}

}
