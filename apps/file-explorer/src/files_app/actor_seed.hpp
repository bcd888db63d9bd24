// The actor this program's persisted-state changes are made under, chosen from the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::files_app {

// First match wins: VANE_APP_ID; "files-" + ZARN_USER_ID; "files-" + the first 12 hex digits of
// the document's actor. Empty or non-UTF-8 values count as absent.
std::string choose_actor_seed(std::optional<std::string> const& vane_app_id,
    std::optional<std::string> const& zarn_user_id, std::vector<uint8_t> const& document_actor);

}
