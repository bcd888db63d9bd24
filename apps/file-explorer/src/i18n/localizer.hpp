// The message bundles for one locale: German primary when asked for, en-US fallback, pseudo-locale.
#pragma once

#include "i18n/fluent_bundle.hpp"
#include "i18n/i18n.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::i18n {

class Localizer {
public:
    // locale is a canonical BCP 47 tag, or empty for none (en-US).
    explicit Localizer(std::string_view locale);

    // Same, with other catalog sources in place of the compiled-in en-US and de-DE ones.
    Localizer(std::string_view locale, std::string_view en_us_source, std::string_view de_de_source);

    // The formatted message: the first bundle that has it formats it; the id itself when none does.
    std::string format(std::string_view id, Args const& args) const;

    std::string const& locale() const { return m_locale; }

private:
    std::string m_locale;
    bool m_pseudo = false;
    std::optional<fluent::MessageBundle> m_primary;
    fluent::MessageBundle m_fallback;
};

} // namespace file_explorer::i18n
