/*
 * Turns an error code into text. The module's own codes are negative, so they never collide with
 * errno values, which are positive; any other code gets the standard message.
 */
#include "platform/fs/fs_error.hpp"

#include <system_error>

namespace platform::fs {

std::string errno_text(int error)
{
    switch (error) {
    case no_safe_folder_rename: return "this file system cannot move a folder without risking replacing an existing item";
    case folder_moved: return "a folder was moved away while it was being worked on";
    case item_changed: return "an item was replaced while it was being worked on";
    case no_safe_rename: return "this file system cannot move an item without risking replacing an existing item";
    default: return std::generic_category().message(error);
    }
}

}
