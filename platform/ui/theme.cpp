/*
 * Creates each shared theme once, on first use; the screenshot theme only turns motion off.
 */
#include "platform/ui/theme.hpp"

namespace platform::ui {

Theme const& Theme::standard()
{
    static Theme const theme;
    return theme;
}

Theme const& Theme::shot()
{
    static Theme const theme = [] {
        Theme t;
        t.reduced_motion = true;
        return t;
    }();
    return theme;
}

}
