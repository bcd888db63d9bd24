/*
 * Checks the Fluent-syntax parser and the message bundle together. Each test parses source text,
 * loads it into a bundle for a locale, and then compares formatted output or checks whether a
 * message is present. The table-driven cases cover blank and indentation rules, placeables,
 * literals, references, selectors and comments. Other tests check that a broken entry is dropped
 * without losing its neighbours, that junk runs to the next entry, and that excessive nesting
 * fails. They also check that the first definition of an id wins, that self-reference terminates,
 * and that plural categories come from the bundle's locale.
 */
#include "i18n/fluent_bundle.hpp"
#include "i18n/fluent_parser.hpp"

#include <gtest/gtest.h>

using namespace file_explorer::i18n;
using namespace file_explorer::i18n::fluent;

namespace {

// Formats one message of a freshly parsed source under en-US plural rules.
std::string format(std::string_view source, std::string_view id, Args const& args = {})
{
    // Each call builds a new bundle, so cases never share messages, and en-US decides which plural
    // category a number such as 1 selects.
    MessageBundle bundle("en-US");
    bundle.add_resource(parse_resource(source));
    // When format yields no value, as for an id the bundle lacks, the result is "<missing>". This
    // lets a dropped entry be told apart from an empty value.
    return bundle.format(id, args).value_or("<missing>");
}

} // namespace

TEST(FluentParser, FormatsPatterns)
{
    struct Case {
        char const* what;
        char const* source;
        // Variable values are given as strings, int64_t or double, as the cases show.
        Args args;
        char const* expected;
    } const cases[] = {
        {"plain text", "m = Hello", {}, "Hello"},
        {"inline blanks trimmed", "m =    Hello world   ", {}, "Hello world"},
        {"inner blanks kept", "m = { $a }  ·  { $b }", {{"a", "x"}, {"b", int64_t(2)}}, "x  ·  2"},
        {"variable", "m = Hi { $name }!", {{"name", "Ann"}}, "Hi Ann!"},
        {"missing variable keeps a placeholder", "m = Hi { $name }", {}, "Hi {$name}"},
        {"double argument", "m = { $n }", {{"n", 1.5}}, "1.5"},
        {"block value dedented", "m =\n    first\n      second\n    third", {}, "first\n  second\nthird"},
        {"blank line inside value", "m = one\n\n    two", {}, "one\n\ntwo"},
        {"trailing blank lines dropped", "m = one\n    two\n\n\n", {}, "one\ntwo"},
        {"CRLF line ends", "m =\r\n    one\r\n    two\r\n", {}, "one\ntwo"},
        {"string literal with escapes", "m = { \"a\\\"b\\\\c\\u00e9\" }", {}, "a\"b\\cé"},
        {"number literal", "m = { -1.50 }", {}, "-1.50"},
        {"nested placeable", "m = { { $x } }", {{"x", "y"}}, "y"},
        {"message reference", "a = A\nm = { a }+", {}, "A+"},
        {"term reference", "-brand = Zed\nm = { -brand } app", {}, "Zed app"},
        {"unknown reference", "m = { nope }", {}, "{nope}"},
        {"attribute ignored", "m = Value\n    .title = Title", {}, "Value"},
        {"unindented attribute", "m = Value\n.title = Title\n", {}, "Value"},
        {"select on a string", "m = { $g ->\n [f] she\n *[other] they\n}", {{"g", "f"}}, "she"},
        {"select default for unknown string", "m = { $g ->\n [f] she\n *[other] they\n}", {{"g", "x"}}, "they"},
        {"exact number before category", "m = { $n ->\n [0] none\n [one] one\n *[other] many\n}", {{"n", int64_t(0)}}, "none"},
        {"missing selector takes default", "m = { $n ->\n [one] one\n *[other] many\n}", {}, "many"},
        {"multi-line variant", "m = { $n ->\n    [one]\n        one\n        line\n   *[other] many\n}", {{"n", int64_t(1)}},
         "one\nline"},
        {"odd indentation", "m =\n\n A multiline value\n\n     indented.", {}, "A multiline value\n\n    indented."},
        {"unindented placeable line sets the common indent", "m =\n    four\n{ \".\" }", {}, "    four\n."},
        {"tab after equals is text", "m =\tValue", {}, "\tValue"},
        {"select written flat", "m =\n{\n$n\n->\n*[\nother\n] Other\n[\none\n] One\n}", {{"n", int64_t(1)}}, "One"},
        {"variants without indent", "m = { $n ->\n*[other] Value\n       Continued\n[one]\n    One\n    Line\n}",
         {{"n", int64_t(5)}}, "Value\nContinued"},
        {"comment before message", "# note\n## group\n### file\nm = ok", {}, "ok"},
    };
    // The rows encode several rules. An unknown variable or reference prints as its name in
    // braces. A select prefers an exact numeric key over a plural category. A block value loses
    // the indent common to its lines, and an unindented placeable line makes that indent zero. A
    // tab is neither indentation nor allowed before the equals sign.
    for (auto const& c : cases)
        EXPECT_EQ(format(c.source, "m", c.args), c.expected) << c.what;
}

TEST(FluentParser, BrokenEntryIsDroppedAlone)
{
    struct Case {
        char const* what;
        char const* broken;
    } const cases[] = {
        {"no equals sign", "bad Hello"},
        {"unclosed placeable", "bad = { $x"},
        {"stray closing brace", "bad = a } b"},
        {"select without default", "bad = { $n ->\n [one] x\n [other] y\n}"},
        {"select with two defaults", "bad = { $n ->\n *[one] x\n *[other] y\n}"},
        {"function call", "bad = { NUMBER($n) }"},
        {"message attribute reference", "bad = { other.attr }"},
        {"unterminated string", "bad = { \"abc }"},
        {"unknown escape", "bad = { \"\\q\" }"},
        {"message without value", "bad ="},
        {"comment without space", "#bad = x"},
        {"tab before equals", "bad\t= x"},
        {"tab is no indent", "bad =\n\tnot indented"},
        {"message reference as selector", "bad = { other ->\n *[a] x\n}"},
    };
    for (auto const& c : cases) {
        // The broken entry sits between two valid ones. Each case therefore checks both that
        // parsing resumes after it and that the entry before it survives.
        std::string const source = std::string("before = B\n") + c.broken + "\nafter = A\n";
        Resource const resource = parse_resource(source);
        // The resource records an error even though parsing carries on past the bad entry.
        EXPECT_FALSE(resource.errors.empty()) << c.what;
        MessageBundle bundle("en-US");
        bundle.add_resource(parse_resource(source));
        EXPECT_EQ(bundle.format("before", {}), "B") << c.what;
        EXPECT_EQ(bundle.format("after", {}), "A") << c.what;
        // No partial message is registered for the broken id.
        EXPECT_FALSE(bundle.has_message("bad")) << c.what;
    }
}

TEST(FluentParser, JunkRunsToTheNextEntry)
{
    // The indented lines after the unclosed placeable all belong to the junk. Only b, starting at
    // column zero, begins the next entry.
    std::string_view const source = "a = { $x\n    still junk\n  } more junk\nb = B\n";
    EXPECT_EQ(format(source, "a"), "<missing>");
    EXPECT_EQ(format(source, "b"), "B");
}

TEST(FluentParser, DeepNestingIsAnErrorNotACrash)
{
    // A hundred thousand brace levels around a literal must end as a parse error, not a crash. The
    // entry on the next line must still load.
    std::string const source = "bad = " + std::string(100000, '{') + "1" + std::string(100000, '}') + "\nok = fine\n";
    EXPECT_EQ(format(source, "bad"), "<missing>");
    EXPECT_EQ(format(source, "ok"), "fine");
    // Ten levels stay within the limit and reduce to the inner literal.
    std::string const shallow = "m = " + std::string(10, '{') + "1" + std::string(10, '}');
    EXPECT_EQ(format(shallow, "m"), "1");
}

TEST(FluentParser, FirstDefinitionWins)
{
    // The second m does not replace the first.
    EXPECT_EQ(format("m = one\nm = two", "m"), "one");
}

TEST(FluentParser, SelfReferenceTerminates)
{
    // m refers to itself twice. The test requires only a {m} placeholder somewhere in the output
    // and a length under 10000, so the recursion must be cut off early.
    std::string const text = format("m = { m }{ m }", "m");
    EXPECT_NE(text.find("{m}"), std::string::npos);
    EXPECT_LT(text.size(), 10000u);
}

TEST(FluentParser, PluralCategoriesFollowTheBundleLocale)
{
    // The select offers one, few, many and other, so the chosen key shows which category the
    // locale's rules assign.
    std::string_view const source = "m = { $n ->\n [one] one\n [few] few\n [many] many\n *[other] other\n}";
    struct Case {
        char const* locale;
        int64_t n;
        char const* expected;
    } const cases[] = {
        {"en-US", 1, "one"}, {"en-US", 0, "other"}, {"en-US", 2, "other"},
        {"de-DE", 1, "one"}, {"de-DE", 21, "other"},
        {"fr-FR", 0, "one"}, {"fr-FR", 1, "one"}, {"fr-FR", 2, "other"},
        {"pl-PL", 3, "few"}, {"pl-PL", 5, "many"},
        {"ja-JP", 1, "other"},
    };
    // For example, fr-FR puts 0 in one while en-US puts it in other. ja-JP has only other, even
    // for 1. pl-PL separates 3 (few) from 5 (many).
    for (auto const& c : cases) {
        MessageBundle bundle(c.locale);
        bundle.add_resource(parse_resource(source));
        EXPECT_EQ(bundle.format("m", {{"n", c.n}}), c.expected) << c.locale << " " << c.n;
    }
}
