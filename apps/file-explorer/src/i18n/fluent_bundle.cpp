/*
 * Resolves Fluent messages into text for one locale. MessageBundle holds parsed messages and terms
 * in two maps keyed by id, plus plural rules cloned from a per-thread cache; format finds a
 * message and hands its pattern to a fresh Resolver. Resolver appends literal text, substitutes
 * arguments, follows references recursively and picks select variants, with depth and placeable
 * counters bounding the whole call. Each problem goes to the optional error list and leaves a
 * visible placeholder in the output.
 */
#include "i18n/fluent_bundle.hpp"

#include "i18n/display_format.hpp"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <charconv>
#include <map>
#include <cmath>

namespace file_explorer::i18n::fluent {

std::string value_to_string(FluentValue const& value, std::string_view locale)
{
    if (auto const* text = std::get_if<std::string>(&value))
        return *text;
    if (auto const* integer = std::get_if<int64_t>(&value))
        return locale.empty() ? std::to_string(*integer) : format_integer_in(locale, *integer);
    double const number = std::get<double>(value);
    if (std::isnan(number))
        return "NaN";
    if (std::isinf(number))
        return number < 0 ? "-∞" : "∞";
    char buffer[64];
    // Doubles use the shortest round-trip form without locale separators: 1.5 stays "1.5" even in
    // German.
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

namespace {

// Bounds the work of one format call, so self-referencing or exponentially
// nested messages cannot hang or exhaust the stack.
constexpr int max_placeables = 100;
constexpr int max_depth = 16;

} // namespace

// Walks a pattern and writes the formatted text; one instance per format call.
class Resolver {
public:
    Resolver(MessageBundle const& bundle, Args const& args, std::vector<std::string>* errors)
        : m_bundle(bundle), m_args(args), m_errors(errors)
    {
    }

    void pattern(Pattern const& p, std::string& out)
    {
        // Depth counts nested patterns across references and selects; decrementing before the
        // early return keeps it balanced for the caller.
        if (++m_depth > max_depth) {
            error("references nested too deeply");
            --m_depth;
            return;
        }
        for (auto const& element : p.elements) {
            if (auto const* text = std::get_if<TextElement>(&element)) {
                out += text->text;
                continue;
            }
            // Never reset within one Resolver, so this limits placeables across every nested
            // pattern of the call; literal text costs nothing.
            if (++m_placeables > max_placeables) {
                error("too many placeables");
                break;
            }
            expression(*std::get<Placeable>(element).expression, out);
        }
        --m_depth;
    }

private:
    MessageBundle const& m_bundle;
    Args const& m_args;
    std::vector<std::string>* m_errors;
    int m_depth = 0;
    int m_placeables = 0;

    void error(std::string message)
    {
        if (m_errors)
            m_errors->push_back(std::move(message));
    }

    FluentValue const* argument(std::string_view name) const
    {
        // Linear search; with duplicate names the first argument given wins.
        for (auto const& [key, value] : m_args)
            if (key == name)
                return &value;
        return nullptr;
    }

    void reference(MessageBundle::Map const& map, std::string_view id, std::string_view prefix, std::string& out)
    {
        auto const it = map.find(id);
        // At depth 16 pattern would refuse anyway, but stopping here puts the id in the error and
        // in a "{id}" or "{-id}" placeholder; a self-referencing message ends that way.
        bool const too_deep = m_depth >= max_depth;
        // A message without a value, only attributes, is treated like a missing one.
        if (it == map.end() || !it->second.has_value || too_deep) {
            error((too_deep ? "cyclic or too deep reference " : "unknown reference ") + std::string(prefix) +
                  std::string(id));
            out += '{';
            out += prefix;
            out += id;
            out += '}';
            return;
        }
        pattern(it->second.value, out);
    }

    void expression(Expression const& e, std::string& out)
    {
        std::visit(
            [&](auto const& kind) {
                using T = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<T, StringLiteral>) {
                    out += kind.value;
                } else if constexpr (std::is_same_v<T, NumberLiteral>) {
                    // Number literals print as written, so "1.50" keeps its trailing zero.
                    out += kind.source;
                } else if constexpr (std::is_same_v<T, VariableReference>) {
                    if (auto const* value = argument(kind.name)) {
                        out += value_to_string(*value, m_bundle.m_locale);
                    } else {
                        error("unknown variable $" + kind.name);
                        out += "{$" + kind.name + "}";
                    }
                } else if constexpr (std::is_same_v<T, MessageReference>) {
                    reference(m_bundle.m_messages, kind.id, "", out);
                } else if constexpr (std::is_same_v<T, TermReference>) {
                    reference(m_bundle.m_terms, kind.id, "-", out);
                } else if constexpr (std::is_same_v<T, SelectExpression>) {
                    pattern(select(kind), out);
                } else if constexpr (std::is_same_v<T, Placeable>) {
                    expression(*kind.expression, out);
                }
            },
            e.kind);
    }

    Pattern const& select(SelectExpression const& s)
    {
        std::optional<double> number;
        std::optional<std::string> text;
        // Only variables and literals yield a selector value; any other kind leaves both empty,
        // which lands on the default variant.
        if (auto const* variable = std::get_if<VariableReference>(&s.selector->kind)) {
            if (auto const* value = argument(variable->name)) {
                if (auto const* str = std::get_if<std::string>(value))
                    text = *str;
                else if (auto const* integer = std::get_if<int64_t>(value))
                    number = double(*integer);
                else
                    number = std::get<double>(*value);
            } else {
                error("unknown variable $" + variable->name);
            }
        } else if (auto const* literal = std::get_if<NumberLiteral>(&s.selector->kind)) {
            number = literal->value;
        } else if (auto const* string = std::get_if<StringLiteral>(&s.selector->kind)) {
            text = string->value;
        }

        std::string category;
        if (number)
            category = m_bundle.plural_category(*number);
        // Starts at the first variant, so a select with no default marker falls back to it.
        Variant const* fallback = &s.variants.front();
        for (auto const& variant : s.variants) {
            if (variant.is_default)
                fallback = &variant;
            // Variants are tried in order and the first match wins, so with $count = 1 a [1] key
            // listed before [one] is the one taken.
            if (variant.numeric_key) {
                if (number && *number == variant.number_key)
                    return variant.value;
            } else if ((text && *text == variant.key) || (number && category == variant.key)) {
                return variant.value;
            }
        }
        return fallback->value;
    }
};

MessageBundle::MessageBundle(std::string const& plural_locale)
    : m_locale(plural_locale)
{
    // Loading rules from ICU's data is far costlier than copying loaded ones.
    thread_local std::map<std::string, std::unique_ptr<icu::PluralRules>, std::less<>> loaded;
    auto it = loaded.find(plural_locale);
    if (it == loaded.end()) {
        std::unique_ptr<icu::PluralRules> rules;
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale const locale = icu::Locale::forLanguageTag(plural_locale, status);
        if (U_SUCCESS(status)) {
            rules.reset(icu::PluralRules::forLocale(locale, status));
            if (U_FAILURE(status))
                rules.reset();
        }
        it = loaded.emplace(plural_locale, std::move(rules)).first;
    }
    if (it->second)
        m_plural_rules.reset(it->second->clone());
}

// Defined here, where PluralRules is complete, as the unique_ptr member's deleter requires.
MessageBundle::~MessageBundle() = default;
MessageBundle::MessageBundle(MessageBundle&&) noexcept = default;
MessageBundle& MessageBundle::operator=(MessageBundle&&) noexcept = default;

void MessageBundle::add_resource(Resource resource)
{
    for (auto& entry : resource.entries) {
        auto& map = entry.is_term ? m_terms : m_messages;
        std::string id = entry.id;
        // try_emplace leaves an existing entry alone; terms and messages keep separate id spaces,
        // so "-x" and "x" do not clash.
        map.try_emplace(std::move(id), std::move(entry));
    }
}

bool MessageBundle::has_message(std::string_view id) const
{
    return m_messages.find(id) != m_messages.end();
}

std::optional<std::string> MessageBundle::format(std::string_view id, Args const& args,
                                                 std::vector<std::string>* errors) const
{
    auto const it = m_messages.find(id);
    if (it == m_messages.end() || !it->second.has_value)
        return std::nullopt;
    std::string out;
    // A fresh Resolver per call starts both counters at zero.
    Resolver(*this, args, errors).pattern(it->second.value, out);
    return out;
}

std::string MessageBundle::plural_category(double number) const
{
    if (!m_plural_rules || std::isnan(number))
        return "other";
    std::string category;
    m_plural_rules->select(number).toUTF8String(category);
    return category;
}

} // namespace file_explorer::i18n::fluent
