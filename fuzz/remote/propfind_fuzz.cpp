// The PROPFIND answer parser on arbitrary bytes: it must never crash, and what it accepts must keep
// the promises of a remote entry.
#include "remote/propfind.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace file_explorer::remote;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static DavUrl const root = DavUrl::parse("https://h.example/dav/").value();
    std::string_view const body(reinterpret_cast<char const*>(data), size);
    auto entries = parse_propfind(body, root);
    if (!entries)
        return 0;
    check(entries->size() <= listing_entry_limit);
    for (auto const& e : *entries) {
        check(!e.name.empty() && character_count(e.name) <= 255 && !has_control_characters(e.name));
        check(e.href.starts_with("https://h.example/dav/") && character_count(e.href) <= 2048);
        check(!e.etag || character_count(*e.etag) <= 1024);
    }
    return 0;
}
