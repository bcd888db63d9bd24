#include "i18n/localizer.hpp"

#include "i18n/catalogs.hpp"
#include "i18n/fluent_parser.hpp"
#include "i18n/locale_negotiation.hpp"
#include "i18n/pseudo_locale.hpp"

namespace file_explorer::i18n {
namespace {

// Plural rules follow the negotiated locale, except that the pseudo-locale shows
// English texts and so takes English rules (ICU has none for "qps").
std::string plural_locale(std::string_view locale)
{
    return conventions_locale(locale);
}

fluent::MessageBundle make_bundle(std::string_view locale, std::string_view source)
{
    fluent::MessageBundle bundle(plural_locale(locale));
    // Entries with syntax errors are dropped by the parser; the rest stays usable.
    bundle.add_resource(fluent::parse_resource(source));
    return bundle;
}

} // namespace

Localizer::Localizer(std::string_view locale)
    : Localizer(locale, en_us_catalog(), de_de_catalog())
{
}

Localizer::Localizer(std::string_view locale, std::string_view en_us_source, std::string_view de_de_source)
    : m_locale(locale)
    , m_pseudo(is_pseudo_locale(locale))
    , m_fallback(make_bundle(locale, en_us_source))
{
    if (language_subtag(locale) == "de")
        m_primary = make_bundle(locale, de_de_source);
}

std::string Localizer::format(std::string_view id, Args const& args) const
{
    std::optional<std::string> text;
    if (m_primary)
        text = m_primary->format(id, args);
    if (!text)
        text = m_fallback.format(id, args);
    if (!text)
        text = std::string(id);
    if (!m_pseudo)
        return std::move(*text);
    std::vector<std::string> values;
    values.reserve(args.size());
    for (auto const& arg : args)
        values.push_back(fluent::value_to_string(arg.second, plural_locale(m_locale)));
    return pseudo_localize(*text, values);
}

} // namespace file_explorer::i18n
