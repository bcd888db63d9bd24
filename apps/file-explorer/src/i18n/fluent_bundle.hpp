// A set of parsed messages for one locale that formats a message with named arguments.
#pragma once

#include "i18n/fluent_ast.hpp"
#include "i18n/i18n.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class PluralRules;
U_NAMESPACE_END

namespace file_explorer::i18n::fluent {

// Text of an argument as it appears in formatted messages: whole numbers with the digit grouping
// of `locale` (a BCP 47 tag; empty for none), so a count reads "1,000,000 items".
std::string value_to_string(FluentValue const& value, std::string_view locale = {});

class MessageBundle {
public:
    // plural_locale is the BCP 47 tag whose CLDR plural rules drive select expressions.
    explicit MessageBundle(std::string const& plural_locale);
    ~MessageBundle();
    MessageBundle(MessageBundle&&) noexcept;
    MessageBundle& operator=(MessageBundle&&) noexcept;

    // Adds the resource's entries; an id already present keeps its first definition.
    void add_resource(Resource resource);

    bool has_message(std::string_view id) const;

    // The formatted value, or nullopt when the message is missing or has no value.
    // Resolution problems (missing argument, unknown reference) are appended to errors
    // and leave a visible placeholder such as "{$name}" in the text.
    std::optional<std::string> format(std::string_view id, Args const& args,
                                      std::vector<std::string>* errors = nullptr) const;

    // CLDR plural category ("one", "other", ...) of a number under this bundle's rules.
    std::string plural_category(double number) const;

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Map = std::unordered_map<std::string, Message, Hash, std::equal_to<>>;

    friend class Resolver;
    Map m_messages;
    Map m_terms;
    std::unique_ptr<icu::PluralRules> m_plural_rules;
    std::string m_locale;
};

} // namespace file_explorer::i18n::fluent
