/*
 * Picks a seed string: vane_app_id as it is when usable, otherwise "files-" plus zarn_user_id,
 * otherwise "files-" plus the first 12 characters of to_hex(document_actor). Usable means present,
 * non-empty and valid UTF-8.
 */
#include "files_app/actor_seed.hpp"

#include "model/utf8.hpp"
#include "platform/ui/persisted_state.hpp"

namespace file_explorer::files_app {

namespace {

bool usable(std::optional<std::string> const& value)
{
    return value && !value->empty() && model::is_valid_utf8(*value);
}

}

std::string choose_actor_seed(std::optional<std::string> const& vane_app_id,
    std::optional<std::string> const& zarn_user_id, std::vector<uint8_t> const& document_actor)
{
    if (usable(vane_app_id))
        return *vane_app_id;
    if (usable(zarn_user_id))
        return "files-" + *zarn_user_id;
    return "files-" + platform::ui::to_hex(document_actor).substr(0, 12);
}

}
