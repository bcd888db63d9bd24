// The diagnostic line writer: one line on standard output, flushed at once, for scripts to read.
#pragma once

#include <string_view>

namespace platform::ui {

void write_line(std::string_view line);

}
