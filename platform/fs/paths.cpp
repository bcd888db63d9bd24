#include "platform/fs/paths.hpp"

namespace platform::fs {

std::string join_path(std::string_view folder, std::string_view name)
{
    std::string out(folder);
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

SplitPath split_path(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path.empty() || path == "/")
        return {};
    auto const slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return { ".", std::string(path), true };
    std::string_view parent = path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/')
        parent.remove_suffix(1);
    return { parent.empty() ? std::string("/") : std::string(parent), std::string(path.substr(slash + 1)), true };
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes)
        return text;
    auto const continuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    // A cut before a continuation byte splits a character: step back to its first byte. A UTF-8
    // character has at most three continuation bytes; longer runs are not UTF-8 and cut anywhere.
    std::size_t cut = max_bytes;
    for (int steps = 0; cut > 0 && continuation(cut) && steps < 4; ++steps)
        --cut;
    if (continuation(cut))
        cut = max_bytes;
    return text.substr(0, cut);
}

}
