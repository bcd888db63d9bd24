/*
 * Turns an ActionAddress into "resource#action" text and back. encode escapes each part, so the
 * only raw '#' left is the separator, and decode splits on that single '#' before unescaping each
 * side. Example: resource "a#b" with action "run" encodes to "a%23b#run", which decodes back to
 * the same pair.
 */
#include "platform/actions/action_address.hpp"

namespace platform::actions {

namespace {

void escape_into(std::string& out, std::string_view part)
{
    for (char c : part) {
        if (c == '%')
            out += "%25";
        else if (c == '#')
            out += "%23";
        else
            out += c;
    }
}

platform::Result<std::string> unescape(std::string_view part)
{
    std::string out;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] != '%') {
            out += part[i];
            continue;
        }
        auto code = part.substr(i + 1, 2);
        // Only the two escapes that encode writes are known. "%41" is refused, and so is a
        // trailing "%", whose code is shorter than two characters.
        if (code == "25")
            out += '%';
        else if (code == "23")
            out += '#';
        else
            return platform::error("an action address holds an unknown escape");
        i += 2;
    }
    return out;
}

}

std::string ActionAddress::encode() const
{
    std::string out;
    escape_into(out, resource);
    out += '#';
    escape_into(out, action);
    return out;
}

platform::Result<ActionAddress> ActionAddress::decode(std::string_view text)
{
    auto hash = text.find('#');
    if (hash == std::string_view::npos || text.find('#', hash + 1) != std::string_view::npos)
        return platform::error("an action address is \"resource#action\"");
    auto resource = unescape(text.substr(0, hash));
    auto action = unescape(text.substr(hash + 1));
    if (!resource || !action)
        return platform::error(!resource ? resource.error() : action.error());
    // This is checked after unescaping, so "#run" and "x#" both fail.
    if (resource->empty() || action->empty())
        return platform::error("an action address names both a resource and an action");
    return ActionAddress { std::move(*resource), std::move(*action) };
}

}
