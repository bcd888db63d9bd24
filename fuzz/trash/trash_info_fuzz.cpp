// Feeds arbitrary bytes to the .trashinfo parser; a parsed file must survive writing and reading back.
#include "platform/services/trash/trash_info.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace platform::services;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto info = parse_trash_info(text);
    if (!info)
        return 0;
    auto again = parse_trash_info(format_trash_info(info->path, "2024-01-01T00:00:00"));
    if (!again || again->path != info->path)
        std::abort();
    return 0;
}
