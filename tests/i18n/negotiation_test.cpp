/*
 * Checks how a locale tag is chosen from the three environment values in LocaleEnv, and how a
 * single language identifier is parsed and canonicalised. It also checks the helpers that derive a
 * language subtag, a conventions locale or the pseudo-locale test. Negotiation takes the first
 * value, in the struct's order, that yields a valid identifier. C and POSIX map to en-US, and
 * encoding and modifier suffixes are stripped before parsing.
 */
#include "i18n/i18n.hpp"
#include "i18n/locale_negotiation.hpp"

#include <gtest/gtest.h>

namespace i18n = file_explorer::i18n;
using Env = i18n::LocaleEnv;
using std::nullopt;

namespace {

// One row holds a label, the environment fields in the order LC_ALL, LANGUAGE, LANG, and the
// expected tag. The tag is nullopt when nothing usable is found.
struct NegotiationCase {
    char const* what;
    Env env;
    std::optional<std::string> expected;
};

} // namespace

TEST(LocaleNegotiation, ChoosesFromEnvironmentInOrder)
{
    NegotiationCase const cases[] = {
        {"nothing set", {nullopt, nullopt, nullopt}, nullopt},
        {"LANG only", {nullopt, nullopt, "de_DE.UTF-8"}, "de-DE"},
        {"LANGUAGE list, first entry counts", {nullopt, "de_AT:en", "en_US.UTF-8"}, "de-AT"},
        {"LC_ALL=C beats LANG", {"C", nullopt, "de_DE.UTF-8"}, "en-US"},
        {"POSIX is en-US", {nullopt, nullopt, "POSIX"}, "en-US"},
        {"C with an encoding", {"C.UTF-8", "de", nullopt}, "en-US"},
        {"modifier dropped", {nullopt, nullopt, "de_DE.UTF-8@euro"}, "de-DE"},
        {"modifier without encoding", {nullopt, nullopt, "sr_RS@latin"}, "sr-RS"},
        {"unparsable value falls through", {nullopt, "xx_!!", "fr_FR.UTF-8"}, "fr-FR"},
        {"unparsable last value gives none", {nullopt, nullopt, "xx_!!"}, nullopt},
        {"empty and blank values skipped", {"", "   ", "it_IT"}, "it-IT"},
        {"value trimmed", {"  pt_BR.UTF-8  ", nullopt, nullopt}, "pt-BR"},
        {"empty before the dot is skipped", {".UTF-8", nullopt, "de_CH"}, "de-CH"},
        {"empty first LANGUAGE entry is skipped", {nullopt, ":de", "en_GB"}, "en-GB"},
        {"invalid UTF-8 is skipped", {"\xff\xfe", nullopt, "de_DE"}, "de-DE"},
        {"pseudo-locale", {nullopt, nullopt, "qps_PLOC"}, "qps-Ploc"},
        {"case is canonicalised", {nullopt, nullopt, "DE_at"}, "de-AT"},
        {"bare language", {nullopt, nullopt, "de"}, "de"},
        {"script and region", {nullopt, nullopt, "zh_Hant_TW"}, "zh-Hant-TW"},
    };
    // Blank, invalid UTF-8 and unparsable values are skipped, and nullopt comes back only when
    // nothing usable remains. An empty first LANGUAGE entry skips the whole list, so ":de" falls
    // through to LANG rather than giving de.
    for (auto const& c : cases)
        EXPECT_EQ(i18n::negotiate_locale(c.env), c.expected) << c.what;
}

TEST(LocaleNegotiation, ParsesLanguageIdentifiers)
{
    struct Case {
        char const* text;
        std::optional<std::string> expected;
    } const cases[] = {
        {"en-US", "en-US"},         {"EN-us", "en-US"},         {"es-419", "es-419"},
        {"de-CH-1901", "de-CH-1901"}, {"sl-rozaj", "sl-rozaj"}, {"qps-ploc", "qps-Ploc"},
        {"x", nullopt},             {"e1-US", nullopt},         {"en--US", nullopt},
        {"en-", nullopt},           {"", nullopt},              {"en-US-u-ca-buddhist", nullopt},
        {"toolonglanguage", nullopt}, {"en-US-abc", nullopt},
    };
    // A valid identifier is a language, then an optional script, a region of two letters or three
    // digits, and variants. Case is normalised, so qps-ploc becomes qps-Ploc. Rejected: one-letter
    // or digit-bearing languages, empty subtags, extensions, overlong languages, and a
    // three-letter alphabetic subtag after the region.
    for (auto const& c : cases)
        EXPECT_EQ(i18n::parse_language_identifier(c.text), c.expected) << c.text;
}

TEST(LocaleNegotiation, ConventionsAndLanguage)
{
    EXPECT_EQ(i18n::language_subtag("de-AT"), "de");
    EXPECT_EQ(i18n::conventions_locale(""), "en-US");
    // The pseudo-locale and the empty tag both take en-US conventions.
    EXPECT_EQ(i18n::conventions_locale("qps-Ploc"), "en-US");
    EXPECT_EQ(i18n::conventions_locale("de-AT"), "de-AT");
    EXPECT_TRUE(i18n::is_pseudo_locale("qps"));
    // Only the exact qps language counts as the pseudo-locale, not one that merely starts with it.
    EXPECT_FALSE(i18n::is_pseudo_locale("qpsx-AB"));
}
