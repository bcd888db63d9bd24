/*
 * Holds the lexical helpers that the parser calls with its own position. The literal readers
 * advance the caller's index in place, and fail throws SyntaxError for the parser to catch at
 * entry level. dedent turns the raw pattern pieces and their indents into the final text and
 * placeable elements.
 */
#include "i18n/fluent_syntax.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace file_explorer::i18n::fluent::syntax {
namespace {

bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Encodes one code point as UTF-8 in one to four bytes; for example U+00E9 gives 0xC3 (0xC0 | 3)
// and then 0xA9 (0x80 | 0x29).
void append_utf8(std::string& out, uint32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Returns '\0' past the end, so one-character lookahead needs no separate bounds test.
char at(std::string_view s, size_t p) { return p < s.size() ? s[p] : '\0'; }

} // namespace

void fail(char const* what)
{
    throw SyntaxError{what};
}

StringLiteral read_string(std::string_view s, size_t& p)
{
    if (at(s, p) != '"')
        fail("expected \"");
    ++p;
    StringLiteral literal;
    while (true) {
        // A line end or the end of input before the closing quote fails, so a string literal
        // cannot span lines.
        if (p >= s.size() || at_eol(s, p))
            fail("unterminated string literal");
        char const c = s[p++];
        if (c == '"')
            break;
        if (c != '\\') {
            literal.value += c;
            continue;
        }
        char const e = at(s, p);
        if (e == '\\' || e == '"') {
            literal.value += e;
            ++p;
        } else if (e == 'u' || e == 'U') {
            size_t const digits = e == 'u' ? 4 : 6;
            ++p;
            if (p + digits > s.size())
                fail("bad unicode escape");
            uint32_t cp = 0;
            for (size_t i = 0; i < digits; ++i) {
                char const h = s[p + i];
                if (!is_hex(h))
                    fail("bad unicode escape");
                // h | 0x20 lowercases a hex letter, so 'A' and 'a' both give 10.
                cp = cp * 16 + uint32_t(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
            }
            p += digits;
            append_utf8(literal.value, cp);
        } else {
            fail("unknown escape in a string literal");
        }
    }
    return literal;
}

NumberLiteral read_number(std::string_view s, size_t& p)
{
    size_t const start = p;
    if (at(s, p) == '-')
        ++p;
    if (!is_digit(at(s, p)))
        fail("expected a number");
    while (is_digit(at(s, p)))
        ++p;
    if (at(s, p) == '.') {
        ++p;
        // A '.' must be followed by a digit, so "1." fails while "1.5" is read whole.
        if (!is_digit(at(s, p)))
            fail("expected digits after the decimal point");
        while (is_digit(at(s, p)))
            ++p;
    }
    NumberLiteral literal;
    // source keeps the exact spelling, such as "-0.50", next to the parsed value.
    literal.source = std::string(s.substr(start, p - start));
    std::from_chars(literal.source.data(), literal.source.data() + literal.source.size(), literal.value);
    return literal;
}

Pattern dedent(std::vector<RawElement> raw, size_t common)
{
    Pattern pattern;
    // Merges adjacent text into one TextElement and drops empty pieces, so two text elements are
    // never neighbours and only placeables separate them.
    auto add_text = [&](std::string text) {
        if (text.empty())
            return;
        if (!pattern.elements.empty())
            if (auto* last = std::get_if<TextElement>(&pattern.elements.back())) {
                last->text += text;
                return;
            }
        pattern.elements.emplace_back(TextElement{std::move(text)});
    };
    for (auto& element : raw) {
        switch (element.kind) {
        case RawElement::Kind::text:
            add_text(std::move(element.text));
            break;
        case RawElement::Kind::indent:
            // An indent piece becomes its line breaks plus the spaces above common; "\n" with
            // indent 6 and common 4 gives "\n  ".
            add_text(element.text + std::string(element.indent - std::min(element.indent, common), ' '));
            break;
        case RawElement::Kind::placeable:
            pattern.elements.emplace_back(std::move(element.placeable));
            break;
        }
    }
    // Trailing spaces and line breaks of a final text element are trimmed, and the element is
    // removed if nothing remains, so "a \n" ends as "a".
    if (!pattern.elements.empty())
        if (auto* last = std::get_if<TextElement>(&pattern.elements.back())) {
            size_t end = last->text.size();
            while (end > 0 && (last->text[end - 1] == ' ' || last->text[end - 1] == '\n' || last->text[end - 1] == '\r'))
                --end;
            last->text.resize(end);
            if (last->text.empty())
                pattern.elements.pop_back();
        }
    return pattern;
}

} // namespace file_explorer::i18n::fluent::syntax
