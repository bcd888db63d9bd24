// Feeds arbitrary text to the Fluent parser and formats every message that survives.
#include "i18n/fluent_bundle.hpp"
#include "i18n/fluent_parser.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fl = file_explorer::i18n::fluent;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const source(reinterpret_cast<char const*>(data), size);
    fl::Resource resource = fl::parse_resource(source);
    std::vector<std::string> ids;
    // Only messages with a value are formatted, not terms; the ids are copied before the resource
    // is moved into the bundle.
    for (auto const& entry : resource.entries)
        if (!entry.is_term && entry.has_value)
            ids.push_back(entry.id);

    fl::MessageBundle bundle("en-US");
    bundle.add_resource(std::move(resource));
    // An integer, a string and a float argument, so placeables and selectors of each kind get a
    // value; formatting errors are collected and ignored.
    file_explorer::i18n::Args const args{{"count", int64_t(1)}, {"name", std::string("x")}, {"n", 2.5}};
    std::vector<std::string> errors;
    for (auto const& id : ids)
        (void)bundle.format(id, args, &errors);
    return 0;
}
