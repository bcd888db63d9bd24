// The nine ways a remote file operation fails, each with the one text the user sees for it.
#pragma once

#include <cstdint>
#include <string_view>

namespace file_explorer::remote {

enum class RemoteErrorKind : std::uint8_t {
    Unavailable = 0,     // no such account, not a file account, or no stored secret
    NeedsSignIn = 1,     // empty secret, or the server answered 401 or 403
    Offline = 2,         // no connection, or the body stopped arriving
    NeedsAttention = 3,  // invalid account configuration or remote path
    Redirected = 4,      // a 3xx answer; never followed
    InvalidResponse = 5, // a response we cannot understand
    TooLarge = 6,        // a body over the limit, declared or received
    Changed = 7,         // 412, or the download target exists locally
    Failed = 8,          // anything else
};

std::string_view remote_error_text(RemoteErrorKind kind);

}
