// Errors are values: a result or the plain-English text of what failed.
#pragma once

#include <expected>
#include <string>

namespace platform {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> error(std::string text) { return std::unexpected(std::move(text)); }

}
