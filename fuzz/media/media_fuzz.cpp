// The workspace service reads media properties and thumbnails from whatever bytes a user writes.
#include "workspace/media_properties.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const bytes(reinterpret_cast<char const*>(data), size);
    std::size_t const half = size / 2;
    (void)workspace::media_properties(bytes.substr(0, half), bytes.substr(half));
    (void)workspace::media_properties(bytes);
    (void)workspace::embedded_thumbnail(bytes, size % 2 == 0);
    return 0;
}
