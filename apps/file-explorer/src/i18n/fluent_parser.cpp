/*
 * Turns Fluent source text into a Resource of messages and terms by recursive descent over one
 * string_view with a single cursor, m_p. run walks the input entry by entry from column zero.
 * parse_entry reads the id, then maybe_pattern and parse_pattern collect the inline text and the
 * indented continuation lines as raw pieces. parse_placeable and parse_select handle braces and
 * variants, and the syntax helpers read literals and dedent the result. Every error is a thrown
 * SyntaxError caught in run, which records the entry's start offset and the message, rewinds, and
 * skips to the next line that can begin an entry, so later entries are still read.
 */
#include "i18n/fluent_parser.hpp"

#include "i18n/fluent_syntax.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace file_explorer::i18n::fluent {
namespace {

using namespace syntax;

// Views the caller's text without owning it, so the source must outlive run; m_depth is shared by
// the recursive placeable calls and counts the braces open at the moment.
class Parser {
public:
    explicit Parser(std::string_view source) : m_s(source) {}

    Resource run()
    {
        Resource resource;
        while (m_p < m_s.size()) {
            size_t const start = m_p;
            char const c = m_s[m_p];
            // Lines that start with a line end or a space are not entries. A line of only spaces
            // is skipped, while other indented text at top level, such as "  foo = x", is reported
            // and skipped as junk.
            if (at_eol(m_p) || c == ' ') {
                if (skip_blank_line())
                    continue;
                resource.errors.push_back({start, "unexpected indented content"});
                skip_junk();
                continue;
            }
            try {
                // A '#' starts a comment, a letter starts a message and '-' starts a term;
                // anything else, such as a digit or '{', is an error for the whole line.
                if (c == '#')
                    parse_comment();
                else if (is_alpha(c) || c == '-')
                    resource.entries.push_back(parse_entry());
                else
                    throw SyntaxError{"expected an entry"};
            } catch (SyntaxError const& error) {
                resource.errors.push_back({start, error.message});
                // A throw from inside nested placeables skips their --m_depth, so the count is
                // reset here; without this the next entry would start with a stale depth and could
                // reach max_nesting early.
                m_depth = 0;
                // Junk skipping restarts from the entry's first line, so the failed entry is
                // dropped together with its indented continuation lines, up to the next line that
                // starts with a letter, '-' or '#'.
                m_p = start;
                skip_junk();
            }
        }
        return resource;
    }

private:
    // Deeply nested placeables would otherwise recurse without bound on hostile input.
    static constexpr int max_nesting = 64;

    std::string_view m_s;
    size_t m_p = 0;
    int m_depth = 0;

    bool at_end() const { return m_p >= m_s.size(); }
    // Returns '\0' past the end, so checks like cur() == ' ' stop there without a separate bounds
    // test.
    char cur() const { return m_p < m_s.size() ? m_s[m_p] : '\0'; }
    bool at_eol(size_t p) const { return syntax::at_eol(m_s, p); }
    // Meant only for positions where at_eol(p) holds: a '\r' there is always followed by '\n', so
    // it counts as a two-byte line end.
    size_t eol_length(size_t p) const { return m_s[p] == '\r' ? 2 : 1; }

    void expect(char c, char const* what)
    {
        if (cur() != c)
            fail(what);
        ++m_p;
    }

    // Skips a line of only spaces (and its line end); false when the line holds anything else.
    bool skip_blank_line()
    {
        size_t q = m_p;
        while (q < m_s.size() && m_s[q] == ' ')
            ++q;
        // Trailing spaces at the end of the input count as a blank line that has no line end.
        if (q >= m_s.size()) {
            m_p = q;
            return true;
        }
        if (!at_eol(q))
            return false;
        m_p = q + eol_length(q);
        return true;
    }

    // Broken content runs until a line that starts an entry or a comment.
    void skip_junk()
    {
        while (m_p < m_s.size()) {
            size_t const nl = m_s.find('\n', m_p);
            if (nl == std::string_view::npos) {
                m_p = m_s.size();
                return;
            }
            // Always moves past at least one line break before testing, so run's loop advances
            // even when the failing line itself starts with a letter.
            m_p = nl + 1;
            char const c = cur();
            if (is_alpha(c) || c == '-' || c == '#')
                return;
        }
    }

    void skip_to_line_end()
    {
        while (!at_end() && !at_eol(m_p))
            ++m_p;
    }

    void end_line()
    {
        // Every entry and comment must end at a line end or at the end of input; exactly one line
        // end is consumed.
        if (at_end())
            return;
        if (!at_eol(m_p))
            fail("unexpected content after the entry");
        m_p += eol_length(m_p);
    }

    void skip_blank_inline()
    {
        while (cur() == ' ')
            ++m_p;
    }

    // Spaces and line ends, as allowed inside placeables.
    void skip_blank()
    {
        while (cur() == ' ' || at_eol(m_p))
            m_p += cur() == ' ' ? 1 : eol_length(m_p);
    }

    void parse_comment()
    {
        size_t level = 0;
        // Accepts "#", "##" or "###". The loop stops after four marks, so "####" is rejected
        // instead of being read further.
        while (cur() == '#' && level < 4) {
            ++m_p;
            ++level;
        }
        if (level > 3)
            fail("too many # in a comment");
        // An empty comment line is allowed; otherwise a space must follow the marks before the
        // rest of the line is skipped.
        if (!at_end() && !at_eol(m_p)) {
            if (cur() != ' ')
                fail("a comment needs a space after #");
            skip_to_line_end();
        }
        end_line();
    }

    std::string parse_identifier()
    {
        // An identifier starts with an ASCII letter and continues with letters, digits, '_' or
        // '-', so "files-time-unknown" is read whole.
        if (!is_alpha(cur()))
            fail("expected an identifier");
        size_t const start = m_p;
        while (!at_end() && is_ident_char(cur()))
            ++m_p;
        return std::string(m_s.substr(start, m_p - start));
    }

    Message parse_entry()
    {
        Message message;
        // The id of a term is stored without its leading dash, and only is_term tells the two
        // kinds apart.
        if (cur() == '-') {
            ++m_p;
            message.is_term = true;
        }
        message.id = parse_identifier();
        skip_blank_inline();
        expect('=', "expected = after the message id");
        if (auto value = maybe_pattern()) {
            message.value = std::move(*value);
            message.has_value = true;
        }
        bool has_attribute = false;
        while (at_attribute_start()) {
            parse_attribute();
            has_attribute = true;
        }
        // A term must have a value. A message may instead have only attributes: "key =\n    .title
        // = Hi" passes, while "-brand =\n    .x = y" fails.
        if (!message.has_value && (message.is_term || !has_attribute))
            fail("an entry needs a value");
        end_line();
        return message;
    }

    // A later line (after optional blank lines and indent) that starts with ".".
    bool at_attribute_start()
    {
        // m_p moves only when the function returns true; otherwise the cursor stays at the line
        // end for end_line.
        size_t q = m_p;
        bool new_line = false;
        while (q < m_s.size()) {
            if (at_eol(q)) {
                q += eol_length(q);
                new_line = true;
            } else if (m_s[q] == ' ') {
                ++q;
            } else {
                break;
            }
        }
        // A line break is required, so a '.' on the entry's own line stays text; the '.' may sit
        // at any indent, including column zero.
        if (!new_line || q >= m_s.size() || m_s[q] != '.')
            return false;
        m_p = q;
        return true;
    }

    // Attributes are parsed for validity and dropped: the catalogs format message values only.
    void parse_attribute()
    {
        expect('.', "expected an attribute");
        parse_identifier();
        skip_blank_inline();
        expect('=', "expected = after the attribute name");
        if (!maybe_pattern())
            fail("an attribute needs a value");
    }

    // Measures what follows a line end: the line breaks up to the next non-blank line and its indent.
    struct Continuation {
        size_t breaks = 0;
        size_t indent = 0;
        size_t position = 0; // first non-space character of that line
        bool valid = false;
    };

    // Does not move the cursor. breaks counts every line end passed, blank lines included, and
    // indent is that of the last line reached; for example "\n\n    abc" gives breaks 2, indent 4
    // and position at 'a'.
    Continuation peek_continuation(size_t q) const
    {
        Continuation c;
        while (true) {
            // Input that ends after only blank lines gives no continuation, and valid stays false.
            if (q >= m_s.size())
                return c;
            if (at_eol(q)) {
                q += eol_length(q);
                ++c.breaks;
                size_t indent = 0;
                while (q < m_s.size() && m_s[q] == ' ') {
                    ++q;
                    ++indent;
                }
                c.indent = indent;
                continue;
            }
            break;
        }
        c.position = q;
        char const ch = m_s[q];
        // A '{' continues a pattern at any indent. Other text needs some indent and must not start
        // with '}', '[', '*' or '.', which close a placeable, begin a variant or default variant,
        // or begin an attribute.
        if (ch == '{')
            c.valid = true;
        else if (c.indent > 0)
            c.valid = ch != '}' && ch != '[' && ch != '*' && ch != '.';
        return c;
    }

    std::optional<Pattern> maybe_pattern()
    {
        skip_blank_inline();
        // Text on the same line after the '=' makes an inline pattern; otherwise the pattern can
        // only start on a later continuation line.
        if (!at_end() && !at_eol(m_p))
            return parse_pattern(false, 0);
        if (at_end())
            return std::nullopt;
        Continuation const c = peek_continuation(m_p);
        // nullopt leaves m_p at the line end, so the caller sees an entry, attribute or variant
        // without a value.
        if (!c.valid)
            return std::nullopt;
        m_p = c.position;
        return parse_pattern(true, c.indent);
    }

    Pattern parse_pattern(bool block, size_t first_indent)
    {
        std::vector<RawElement> raw;
        // common is the smallest indent over all continuation lines. An inline first line has no
        // indent of its own, so it starts at the largest size_t and does not lower common.
        size_t common = block ? first_indent : std::numeric_limits<size_t>::max();
        if (block) // the first line's own indent above the common one is text
            raw.push_back({RawElement::Kind::indent, {}, first_indent, {}});
        while (true) {
            while (!at_end() && !at_eol(m_p)) {
                char const c = cur();
                if (c == '{') {
                    raw.push_back({RawElement::Kind::placeable, {}, 0, parse_placeable()});
                } else if (c == '}') {
                    // A stray '}' in text is an error. Text runs stop at both braces so that each
                    // brace is handled by this loop.
                    fail("unbalanced }");
                } else {
                    size_t const start = m_p;
                    while (!at_end() && !at_eol(m_p) && cur() != '{' && cur() != '}')
                        ++m_p;
                    raw.push_back({RawElement::Kind::text, std::string(m_s.substr(start, m_p - start)), 0, {}});
                }
            }
            if (at_end())
                break;
            Continuation const c = peek_continuation(m_p);
            // Stops with m_p at the line end, which end_line, at_attribute_start or the select
            // loop then consume.
            if (!c.valid)
                break;
            // Lines in a block indented 4 and 6 give common 4, so "a" and "b" become "a\n  b"; an
            // inline "a" with one continuation indented 4 gives "a\nb".
            common = std::min(common, c.indent);
            raw.push_back({RawElement::Kind::indent, std::string(c.breaks, '\n'), c.indent, {}});
            m_p = c.position;
        }
        return dedent(std::move(raw), common);
    }

    Placeable parse_placeable()
    {
        expect('{', "expected {");
        // With max_nesting at 64, the 65th nested '{' fails.
        if (++m_depth > max_nesting)
            fail("placeables nested too deeply");
        skip_blank();
        auto expression = std::make_unique<Expression>();
        // "{{ ... }}" nests a placeable as the expression itself.
        if (cur() == '{') {
            expression->kind = parse_placeable();
        } else {
            Expression inline_expression = parse_inline_expression();
            skip_blank();
            // "->" after the selector starts a select expression; the skip_blank before it lets
            // the arrow follow on a later line.
            if (cur() == '-' && m_p + 1 < m_s.size() && m_s[m_p + 1] == '>') {
                m_p += 2;
                expression->kind = parse_select(std::move(inline_expression));
            } else {
                *expression = std::move(inline_expression);
            }
        }
        skip_blank();
        expect('}', "expected } to close a placeable");
        // Reached only on success; error paths rely on run resetting m_depth.
        --m_depth;
        return Placeable{std::move(expression)};
    }

    SelectExpression parse_select(Expression selector)
    {
        // Only variables, numbers and strings can select; message and term references are rejected
        // here.
        if (!std::holds_alternative<VariableReference>(selector.kind) &&
            !std::holds_alternative<NumberLiteral>(selector.kind) &&
            !std::holds_alternative<StringLiteral>(selector.kind))
            fail("unsupported selector");
        SelectExpression select;
        select.selector = std::make_unique<Expression>(std::move(selector));
        skip_blank_inline();
        // After "->" only spaces may follow on that line, so the first variant always starts on a
        // new line.
        if (!at_eol(m_p))
            fail("variants start on a new line");
        bool has_default = false;
        while (true) {
            // Variants are read until a line whose first non-blank character is neither '*' nor
            // '['. The loop breaks with m_p there, which is where parse_placeable expects the
            // closing '}'.
            skip_blank();
            Variant variant;
            if (cur() == '*') {
                ++m_p;
                variant.is_default = true;
            }
            if (cur() != '[') {
                if (variant.is_default)
                    fail("expected [ after *");
                break;
            }
            ++m_p;
            skip_blank();
            // A key that starts with a digit or '-' is numeric and keeps both its parsed value and
            // its spelling; other keys must be identifiers, such as "one" or "other".
            if (is_digit(cur()) || cur() == '-') {
                NumberLiteral key = read_number(m_s, m_p);
                variant.numeric_key = true;
                variant.number_key = key.value;
                variant.key = key.source;
            } else {
                variant.key = parse_identifier();
            }
            skip_blank();
            expect(']', "expected ] after a variant key");
            auto value = maybe_pattern();
            if (!value)
                fail("a variant needs a value");
            variant.value = std::move(*value);
            if (variant.is_default) {
                // A second '*' variant fails even when its key differs from the first.
                if (has_default)
                    fail("more than one default variant");
                has_default = true;
            }
            select.variants.push_back(std::move(variant));
        }
        if (select.variants.empty())
            fail("a select expression needs variants");
        if (!has_default)
            fail("a select expression needs a default variant");
        return select;
    }

    Expression parse_inline_expression()
    {
        Expression expression;
        char const c = cur();
        if (c == '"') {
            expression.kind = read_string(m_s, m_p);
        } else if (is_digit(c) || (c == '-' && m_p + 1 < m_s.size() && is_digit(m_s[m_p + 1]))) {
            expression.kind = read_number(m_s, m_p);
        } else if (c == '$') {
            ++m_p;
            expression.kind = VariableReference{parse_identifier()};
        } else if (c == '-') {
            ++m_p;
            expression.kind = TermReference{parse_identifier()};
            // Only bare references are accepted; a following '.' or '(' makes the whole entry
            // fail.
            if (cur() == '.' || cur() == '(')
                fail("term attributes and arguments are not supported");
        } else if (is_alpha(c)) {
            expression.kind = MessageReference{parse_identifier()};
            if (cur() == '.' || cur() == '(')
                fail("attributes and functions are not supported");
        } else {
            fail("expected an expression");
        }
        return expression;
    }

};

} // namespace

Resource parse_resource(std::string_view source)
{
    // Uses a fresh Parser on each call, so no cursor or depth state carries over between
    // resources.
    return Parser(source).run();
}

} // namespace file_explorer::i18n::fluent
