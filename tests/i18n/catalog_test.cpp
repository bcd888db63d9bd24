/*
 * Checks the en-US and de-DE Fluent catalogs against each other and against the id table in
 * catalog_ids. Both must parse cleanly and hold the listed ids in the listed groups and order, and
 * each German message must keep the English variables and plural selects. Helpers split a catalog
 * at its group comments and reduce each parsed message to a Shape, so two languages compare as
 * plain values. Further tests format sample messages through Localizer. They pin English wording,
 * plural forms in several locales, fallback from a broken or missing translation to English and
 * then to the id, and the absence of isolation marks.
 */
#include "catalog_ids.hpp"

#include "i18n/catalogs.hpp"
#include "i18n/fluent_parser.hpp"
#include "i18n/localizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

using namespace file_explorer::i18n;
namespace fl = file_explorer::i18n::fluent;

namespace {

struct Section {
    std::string title;
    std::vector<std::string> ids;
};

// Splits a catalog at its "## " group comments, keeping the message ids of each part.
std::vector<Section> sections(std::string_view source)
{
    // The first, untitled section collects ids that come before any group comment. It lines up
    // with the first entry of catalog_ids::groups.
    std::vector<Section> out(1);
    std::istringstream in{std::string(source)};
    for (std::string line; std::getline(in, line);) {
        // Only lines starting with a lowercase letter count as message ids, so comments, blank
        // lines and indented continuations are skipped. The id ends at the first space:
        // "files-app-title = Files" gives files-app-title.
        if (line.rfind("## ", 0) == 0)
            out.push_back({line.substr(3), {}});
        else if (!line.empty() && line[0] >= 'a' && line[0] <= 'z')
            out.back().ids.push_back(line.substr(0, line.find(' ')));
    }
    return out;
}

// What a translation must keep: the variables used and, per select, its selector and keys.
struct Shape {
    std::set<std::string> variables;
    // A multiset, so two selects with the same signature in one message are both counted.
    std::multiset<std::string> selects;
    bool operator==(Shape const&) const = default;
};

// Declared ahead because patterns and expressions recurse into each other.
void collect(fl::Pattern const& pattern, Shape& shape);

void collect(fl::Expression const& e, Shape& shape)
{
    if (auto const* v = std::get_if<fl::VariableReference>(&e.kind)) {
        shape.variables.insert(v->name);
    } else if (auto const* s = std::get_if<fl::SelectExpression>(&e.kind)) {
        collect(*s->selector, shape);
        // For a select on $count with variants one and default other, the signature grows from
        // "$count:" to "$count: one" to "$count: one *other".
        std::string signature;
        if (auto const* v = std::get_if<fl::VariableReference>(&s->selector->kind))
            signature = "$" + v->name + ":";
        for (auto const& variant : s->variants) {
            // Variant order is kept, so a translation that reorders its keys gets a different
            // signature.
            signature += (variant.is_default ? " *" : " ") + variant.key;
            collect(variant.value, shape);
        }
        shape.selects.insert(signature);
    } else if (auto const* p = std::get_if<fl::Placeable>(&e.kind)) {
        collect(*p->expression, shape);
    }
}

void collect(fl::Pattern const& pattern, Shape& shape)
{
    // Only placeables can hold variables or selects; plain text elements are skipped.
    for (auto const& element : pattern.elements)
        if (auto const* p = std::get_if<fl::Placeable>(&element))
            collect(*p->expression, shape);
}

std::map<std::string, Shape> shapes(fl::Resource const& resource)
{
    std::map<std::string, Shape> out;
    for (auto const& message : resource.entries) {
        Shape shape;
        collect(message.value, shape);
        // A repeated id keeps only the last message's shape.
        out[message.id] = shape;
    }
    return out;
}

// Flattens all groups, in table order, into the single list of expected ids.
std::vector<std::string> expected_ids()
{
    std::vector<std::string> ids;
    for (auto const& group : catalog_ids::groups)
        ids.insert(ids.end(), group.ids.begin(), group.ids.end());
    return ids;
}

} // namespace

TEST(Catalogs, ParseWithoutErrors)
{
    for (auto source : {en_us_catalog(), de_de_catalog()}) {
        fl::Resource const resource = fl::parse_resource(source);
        EXPECT_TRUE(resource.errors.empty()) << (resource.errors.empty() ? "" : resource.errors[0].message);
        for (auto const& message : resource.entries) {
            EXPECT_TRUE(message.has_value) << message.id;
            EXPECT_FALSE(message.is_term) << message.id;
        }
    }
}

TEST(Catalogs, HoldTheListedIdsInOrderAndGroups)
{
    std::vector<std::string> const ids = expected_ids();
    // Pins the table at 471 ids, so an entry added or dropped must be reflected here.
    ASSERT_EQ(ids.size(), 471u);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << "duplicate id in the table";

    auto const en = sections(en_us_catalog());
    auto const de = sections(de_de_catalog());
    // One section per group, the untitled leading one included.
    ASSERT_EQ(en.size(), catalog_ids::groups.size());
    ASSERT_EQ(de.size(), catalog_ids::groups.size());
    size_t k = 0;
    for (auto const& group : catalog_ids::groups) {
        std::vector<std::string> const want(group.ids.begin(), group.ids.end());
        EXPECT_EQ(en[k].title, group.title);
        EXPECT_EQ(en[k].ids, want) << group.title;
        EXPECT_EQ(de[k].ids, want) << group.title;
        // Group 0 is the untitled leading section, which has no title to translate.
        if (k > 0) {
            EXPECT_NE(de[k].title, en[k].title) << "German group title untranslated: " << en[k].title;
        }
        ++k;
    }
}

TEST(Catalogs, GermanMatchesEnglishStructurally)
{
    auto const en = shapes(fl::parse_resource(en_us_catalog()));
    auto const de = shapes(fl::parse_resource(de_de_catalog()));
    // Equal sizes, plus every English id found in German, means the two id sets are identical.
    ASSERT_EQ(en.size(), de.size());
    for (auto const& [id, shape] : en) {
        auto const it = de.find(id);
        ASSERT_NE(it, de.end()) << id;
        EXPECT_EQ(it->second.variables, shape.variables) << id;
        EXPECT_EQ(it->second.selects, shape.selects) << id;
        for (auto const& select : shape.selects)
            EXPECT_EQ(select.substr(select.find(':')), ": one *other") << id;
    }
}

TEST(Catalogs, HeadersStateTheirRules)
{
    std::string_view const en = en_us_catalog();
    std::string_view const de = de_de_catalog();
    ASSERT_TRUE(en.starts_with("# "));
    ASSERT_TRUE(de.starts_with("# "));
    // The header runs up to the first line that starts with files-, the first message id.
    std::string_view const en_header = en.substr(0, en.find("\nfiles-"));
    std::string_view const de_header = de.substr(0, de.find("\nfiles-"));
    EXPECT_NE(en_header.find("never carries preformatted"), std::string_view::npos);
    EXPECT_NE(de_header.find("must match en-US.ftl structurally"), std::string_view::npos);
}

TEST(Catalogs, EnglishTextsAsQuoted)
{
    // Each case formats one message with its arguments, including plural counts of 0, 1 and more,
    // and compares the exact text.
    Localizer const en("en-US");
    struct Case {
        char const* id;
        Args args;
        char const* expected;
    } const cases[] = {
        {"files-time-unknown", {}, "unknown time"},
        {"files-item-count", {{"count", int64_t(1)}}, "1 item"},
        {"files-item-count", {{"count", int64_t(5)}}, "5 items"},
        {"files-selected-count", {{"base", "5 items"}, {"count", int64_t(2)}}, "5 items  ·  2 selected"},
        {"files-empty-trash-summary", {{"count", int64_t(1)}}, "1 item will be removed from Trash."},
        {"files-empty-trash-summary", {{"count", int64_t(4)}}, "All 4 items will be removed from Trash."},
        {"files-undo-trash-restored", {{"count", int64_t(1)}}, "Restored 1 item"},
        {"files-undo-trash-restored", {{"count", int64_t(2)}}, "Restored 2 items"},
        {"files-archive-extracted", {{"count", int64_t(0)}}, "Extracted 0 files"},
        {"files-archive-extracted", {{"count", int64_t(1)}}, "Extracted 1 file"},
        {"files-menu-new-file", {}, "New File  ›"},
        {"files-path-placeholder", {}, "Type a path, e.g. ~/Documents"},
        {"files-name-exists", {{"name", "a.txt"}}, "“a.txt” already exists"},
        {"files-moved-with-failures", {{"moved", int64_t(2)}, {"destination", "Docs"}, {"failed", int64_t(1)}},
         "Moved 2 to “Docs” (1 failed)"},
        {"files-drag-items", {{"count", int64_t(3)}}, "3 items"},
        {"files-share-invalid-uses", {}, "Share links require a use limit from 1 to 1,000"},
        {"files-shortcuts-size", {}, "Change item size: Primary + + / − · reset size: Primary + 0"},
        {"files-a11y-panel-details", {{"title", "T"}, {"summary", "S"}, {"details", "D"}},
         "T. S. D. Press Escape to close"},
        {"files-a11y-shared-recipients", {{"count", int64_t(1)}}, "Shared with 1 recipient"},
        {"files-a11y-shared-recipients", {{"count", int64_t(0)}}, "Shared with 0 recipients"},
        {"files-a11y-load-error", {{"error", "E"}}, "Could not load folder: E. Try Again is available"},
        {"files-a11y-dialog-close", {{"summary", "S"}}, "S. Press Escape to close"},
        {"files-directory-read-failed", {{"error", "E"}}, "Could not open this folder: E"},
        {"files-destination-inspect-failed", {{"path", "/p"}, {"error", "E"}}, "Cannot check “/p”: E"},
        {"files-destination-names-exhausted", {{"name", "n"}, {"path", "/p"}},
         "Too many files named “n” in “/p”. Choose another name or folder."},
        {"files-property-history", {{"versions", int64_t(3)}, {"conflicts", int64_t(1)}},
         "History: 3 versions, 1 open conflict"},
        {"files-property-sharing", {{"count", int64_t(1)}}, "Sharing: 1 active grant"},
        {"files-residency-partly-local", {{"bytes", int64_t(512)}}, "partly local (512 bytes)"},
        {"files-property-content", {{"hash", "0011223344556677"}}, "Content: 0011223344556677…"},
        {"files-property-dimensions", {{"width", int64_t(640)}, {"height", int64_t(480)}},
         "Dimensions: 640 × 480 px"},
        {"files-properties-title", {{"name", "a"}}, "Properties — a"},
        {"files-search-record-provenance", {{"path", "/w/a"}, {"record", "r"}}, "/w/a · record r"},
        {"files-new-from-template", {{"name", "Text"}}, "New Text"},
        {"files-merge-review-checking", {}, "Checking the exact immutable revisions…"},
        {"files-eviction-needs-confirmation", {}, "Safety could not be verified; confirmation is required"},
        {"files-undo-trash-unavailable", {}, "Undo is no longer available because Trash changed"},
        {"files-conflict-request-too-large", {}, "Conflict request exceeds its wire bound"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(en.format(c.id, c.args), c.expected) << c.id;
}

TEST(Catalogs, PluralsInBothLanguages)
{
    Localizer const en("en-US");
    Localizer const de("de-DE");
    Localizer const at("de-AT");
    // de-AT yields the same German texts as de-DE.
    for (auto const* localizer : {&de, &at}) {
        EXPECT_EQ(localizer->format("files-moved-to-trash", {{"count", int64_t(1)}}),
                  "1 Element in den Papierkorb verschoben");
        EXPECT_EQ(localizer->format("files-moved-to-trash", {{"count", int64_t(3)}}),
                  "3 Elemente in den Papierkorb verschoben");
    }
    EXPECT_EQ(en.format("files-moved-to-trash", {{"count", int64_t(1)}}), "Moved 1 item to Trash");
    EXPECT_EQ(en.format("files-moved-to-trash", {{"count", int64_t(3)}}), "Moved 3 items to Trash");
    EXPECT_EQ(de.format("files-a11y-shared-recipients", {{"count", int64_t(1)}}), "Geteilt mit 1 Person");
    EXPECT_EQ(de.format("files-a11y-shared-recipients", {{"count", int64_t(0)}}), "Geteilt mit 0 Personen");
    EXPECT_EQ(de.format("files-undo-trash-restored", {{"count", int64_t(2)}}), "2 Elemente wiederhergestellt");

    // Other languages use the English texts with their own plural rules: French counts 0 as "one".
    Localizer const fr("fr-FR");
    // French selects the "one" variant for 0, giving the singular word.
    EXPECT_EQ(fr.format("files-copied", {{"count", int64_t(0)}}), "Copied 0 item");
    EXPECT_EQ(fr.format("files-copied", {{"count", int64_t(2)}}), "Copied 2 items");
    EXPECT_EQ(fr.format("files-app-title", {}), "Files");
}

TEST(Catalogs, FallbackChain)
{
    // Inline sources replace the built-in catalogs. broken-de holds an unclosed placeable in the
    // German text.
    std::string_view const en_source = "both = English both\nonly-en = English only\nbroken-de = English broken\n";
    std::string_view const de_source = "both = Deutsch beide\nbroken-de = { $x\nlater = Deutsch später\n";
    Localizer const de("de-DE", en_source, de_source);
    EXPECT_EQ(de.format("both", {}), "Deutsch beide");
    EXPECT_EQ(de.format("only-en", {}), "English only");
    // The German entry that fails to parse falls back to English, while the later German entry
    // still parses.
    EXPECT_EQ(de.format("broken-de", {}), "English broken");
    EXPECT_EQ(de.format("later", {}), "Deutsch später");
    // An id found in neither catalog formats as the id itself.
    EXPECT_EQ(de.format("files-not-a-message", {}), "files-not-a-message");

    Localizer const en("en-GB", en_source, de_source);
    EXPECT_EQ(en.format("both", {}), "English both");
    // An English locale never reads the German source, so a German-only id comes back as the id.
    EXPECT_EQ(en.format("later", {}), "later");
}

TEST(Catalogs, MissingArgumentLeavesTheRestFormatted)
{
    Localizer const en("en-US");
    // The missing variable is written back as {$error}, while the surrounding text is still
    // formatted.
    EXPECT_EQ(en.format("files-rename-failed", {}), "Could not rename: {$error}");
}

TEST(Catalogs, NoIsolationMarksAroundArguments)
{
    Localizer const en("en-US");
    std::string const text = en.format("files-name-exists", {{"name", "x"}});
    // U+2068 and U+2069 are the Unicode first-strong-isolate and pop-directional-isolate marks;
    // neither may wrap an argument.
    EXPECT_EQ(text.find("\u2068"), std::string::npos);
    EXPECT_EQ(text.find("\u2069"), std::string::npos);
}
