#include "i18n/localizer.hpp"
#include "i18n/pseudo_locale.hpp"

#include <gtest/gtest.h>

using namespace file_explorer::i18n;

TEST(PseudoLocale, TransformsTextButNotArguments)
{
    Localizer const qps("qps-Ploc");
    EXPECT_EQ(qps.format("files-app-title", {}), "[Fílés !!]");
    EXPECT_EQ(qps.format("files-directory-read-failed", {{"error", "No access"}}),
              "[Çóúld ñót ópéñ thís fóldér: No access !!]");
    EXPECT_EQ(qps.format("files-name-exists", {{"name", "Concerto.ogg"}}), "[“Concerto.ogg” álréády éxísts !!]");
    EXPECT_EQ(qps.format("files-loading-folder", {{"path", "/home/ann/Music"}}), "[Lóádíñg /home/ann/Music… !!]");
    EXPECT_EQ(qps.format("files-missing-id", {}), "[fílés-míssíñg-íd !!]");
    // English plural rules, not ICU's root rules, under the pseudo-locale.
    EXPECT_EQ(qps.format("files-a11y-shared-recipients", {{"count", int64_t(1)}}), "[Sháréd wíth 1 réçípíéñt !!]");
}

TEST(PseudoLocale, ProtectsEveryOccurrenceInArgumentOrder)
{
    struct Case {
        char const* what;
        char const* text;
        std::vector<std::string> values;
        char const* expected;
    } const cases[] = {
        {"no arguments", "Once upon", {}, "[Óñçé úpóñ !!]"},
        {"value twice", "an a an", {"an"}, "[an á an !!]"},
        {"empty value ignored", "one", {""}, "[óñé !!]"},
        // A later value must not match inside an earlier one or its marker.
        {"later value inside earlier", "/home/ann 1", {"/home/ann", "1", "n"}, "[/home/ann 1 !!]"},
        {"non-ASCII kept", "Größe écu", {}, "[Größé éçú !!]"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(pseudo_localize(c.text, c.values), c.expected) << c.what;
}

// Counts read with the locale's digit grouping; the pseudo-locale groups as English and still
// protects the grouped value.
TEST(NumberArguments, GroupDigitsByLocale)
{
    struct Case {
        char const* locale;
        int64_t count;
        char const* expected;
    } const cases[] = {
        {"en-US", 999, "999 items"},
        {"en-US", 1000000, "1,000,000 items"},
        {"de-DE", 1000000, "1.000.000 Elemente"},
        {"qps-Ploc", 12345, "[12,345 ítéms !!]"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Localizer(c.locale).format("files-item-count", {{"count", c.count}}), c.expected) << c.locale;
}
