// Lexical pieces of the Fluent parser: character classes, literals and the dedenting of patterns.
#pragma once

#include "i18n/fluent_ast.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::i18n::fluent::syntax {

// Thrown by the parser's pieces and caught where an entry starts; never leaves parse_resource.
struct SyntaxError {
    std::string message;
};

[[noreturn]] void fail(char const* what);

inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ident_char(char c) { return is_alpha(c) || is_digit(c) || c == '_' || c == '-'; }

// "\n" or "\r\n" at p.
inline bool at_eol(std::string_view s, size_t p)
{
    return p < s.size() && (s[p] == '\n' || (s[p] == '\r' && p + 1 < s.size() && s[p + 1] == '\n'));
}

// A quoted string literal starting at p (on its opening quote), escapes resolved; p ends after it.
StringLiteral read_string(std::string_view s, size_t& p);

// A number literal (-?digits(.digits)?) starting at p; p ends after it.
NumberLiteral read_number(std::string_view s, size_t& p);

// Pattern pieces before dedenting: text, a run of line breaks with the next line's indent, or a placeable.
struct RawElement {
    enum class Kind { text, indent, placeable } kind;
    std::string text;  // text, or the line breaks of an indent
    size_t indent = 0; // spaces of an indent
    Placeable placeable;
};

// Removes the common indent of continuation lines, joins adjacent text and trims the end.
Pattern dedent(std::vector<RawElement> raw, size_t common);

} // namespace file_explorer::i18n::fluent::syntax
