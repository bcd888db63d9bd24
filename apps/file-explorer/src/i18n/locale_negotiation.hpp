// Chooses the process locale from LC_ALL, LANGUAGE and LANG, and parses BCP 47 language identifiers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::i18n {

// Parses a Unicode language identifier ("de-AT", "sr-Latn-RS", "qps-ploc") into its
// canonical spelling (language lower case, script title case, region upper case);
// nullopt when it is not one. Extensions and private-use subtags are not accepted.
std::optional<std::string> parse_language_identifier(std::string_view text);

// The language subtag of a canonical tag ("de" for "de-AT").
std::string_view language_subtag(std::string_view tag);

// Whether a tag selects the pseudo-locale.
bool is_pseudo_locale(std::string_view tag);

// The process's negotiated locale, computed on first use ("en-US" when none).
std::string const& negotiated_locale();

// Tag used for number and date conventions and plural rules: en-US for none and for the pseudo-locale.
std::string conventions_locale(std::string_view tag);

} // namespace file_explorer::i18n
