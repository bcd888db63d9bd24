// The text address of one action of one resource, as search results and bindings carry it.
#pragma once

#include "platform/ui/result.hpp"

#include <string>
#include <string_view>

namespace platform::actions {

struct ActionAddress {
    std::string resource;
    std::string action;

    // "resource#action", with "%" and "#" in either part written as "%25" and "%23", so any
    // resource id survives the round trip.
    std::string encode() const;
    [[nodiscard]] static platform::Result<ActionAddress> decode(std::string_view text);

    bool operator==(ActionAddress const&) const = default;
};

}
