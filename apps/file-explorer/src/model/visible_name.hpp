// The form of a name drawn on screen: bidirectional control characters show as visible marks, so a
// name cannot reorder itself ("report\u202Etxt.exe" would otherwise draw as "reportexe.txt").
// Accessible labels and the name itself keep the real text.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace file_explorer::model {

// The code point of a bidirectional control encoded at text[at] (U+061C, U+200E, U+200F,
// U+202A … U+202E, U+2066 … U+2069) and its length in bytes; 0 when there is none.
inline std::size_t bidi_control_at(std::string_view text, std::size_t at, char32_t& code)
{
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    std::size_t const left = text.size() - at;
    if (left >= 2 && byte(0) == 0xD8 && byte(1) == 0x9C) {
        code = 0x061C;
        return 2;
    }
    if (left < 3 || byte(0) != 0xE2)
        return 0;
    code = 0x2000 | (static_cast<char32_t>(byte(1) & 0x0F) << 6) | (byte(2) & 0x3F);
    bool const control = (byte(1) == 0x80 || byte(1) == 0x81) && (byte(2) & 0xC0) == 0x80
        && (code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069));
    return control ? 3 : 0;
}

// Each bidirectional control replaced by "⟨U+XXXX⟩"; every other byte kept.
inline std::string visible_name(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        char32_t code = 0;
        if (std::size_t const length = bidi_control_at(name, at, code)) {
            char mark[24];
            std::snprintf(mark, sizeof mark, "\u27E8U+%04X\u27E9", static_cast<unsigned>(code));
            out += mark;
            at += length;
        } else {
            out += name[at++];
        }
    }
    return out;
}

}
