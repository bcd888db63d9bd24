// Errors are values in the workspace service too: a result or the plain-English text of what failed.
#pragma once

#include <expected>
#include <string>

namespace workspace {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> error(std::string text) { return std::unexpected(std::move(text)); }

// The system's text for an errno value, prefixed with what was being done.
std::string system_error(std::string const& what, int err);

}
