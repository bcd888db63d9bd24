// A remote operation's result: its value or the kind of failure.
#pragma once

#include "remote/remote_error_kind.hpp"

#include <expected>

namespace file_explorer::remote {

template <class T>
using RemoteResult = std::expected<T, RemoteErrorKind>;

inline std::unexpected<RemoteErrorKind> fail(RemoteErrorKind kind) { return std::unexpected(kind); }

}
