/*
 * Decides the process locale from environment values and puts language tags into canonical
 * spelling. negotiate_locale tries LC_ALL, LANGUAGE and LANG in that order. consider reduces each
 * value to a tag and hands it to parse_language_identifier, and the first value that decides wins.
 * negotiated_locale runs this only once per process, so later changes to the environment are not
 * seen.
 */
#include "i18n/locale_negotiation.hpp"

#include "i18n/i18n.hpp"

#include <cstdlib>
#include <vector>

namespace file_explorer::i18n {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool all_of(std::string_view s, bool (*pred)(char))
{
    for (char c : s)
        if (!pred(c))
            return false;
    return true;
}

bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

// Rejects bytes that are not well-formed UTF-8: bad lead or continuation bytes, truncated
// sequences, overlong forms, surrogates and values above U+10FFFF. For example 0xC0 0x80 is an
// overlong U+0000 and fails.
bool valid_utf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        auto const c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size())
            return false;
        for (size_t k = 1; k < len; ++k) {
            auto const cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string_view trim(std::string_view s)
{
    auto const space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

enum class Decision { skip, decided };

// Returns decided and writes locale when the variable fixes the locale. Returns skip so the next
// variable is tried when the variable is unset, not valid UTF-8, blank or unparseable.
Decision consider(std::optional<std::string> const& variable, std::optional<std::string>& locale)
{
    if (!variable || !valid_utf8(*variable))
        return Decision::skip;
    std::string_view value = trim(*variable);
    if (value.empty())
        return Decision::skip;
    // Only the text before the first ':' is used, and then any encoding or modifier after '.' or
    // '@' is cut; "de_AT.UTF-8@euro:en" becomes "de_AT" and then "de-AT".
    value = trim(value.substr(0, value.find(':')));
    value = value.substr(0, value.find_first_of(".@"));
    // "C" and "POSIX" decide English at once instead of falling through to later variables.
    if (value == "C" || value == "POSIX") {
        locale = "en-US";
        return Decision::decided;
    }
    if (value.empty())
        return Decision::skip;
    std::string tag(value);
    for (char& c : tag)
        if (c == '_')
            c = '-';
    if (auto parsed = parse_language_identifier(tag)) {
        locale = std::move(*parsed);
        return Decision::decided;
    }
    return Decision::skip;
}

} // namespace

std::optional<std::string> parse_language_identifier(std::string_view text)
{
    // Splits on '-'. An empty or non-alphanumeric subtag, as in "" or "de--AT", fails, so subtags
    // holds at least one entry by the time the language is read.
    std::vector<std::string> subtags;
    size_t start = 0;
    while (true) {
        size_t const dash = text.find('-', start);
        std::string_view const part = text.substr(start, dash == std::string_view::npos ? dash : dash - start);
        if (part.empty() || !all_of(part, is_alnum))
            return std::nullopt;
        subtags.emplace_back(part);
        if (dash == std::string_view::npos)
            break;
        start = dash + 1;
    }
    size_t i = 0;
    std::string& language = subtags[i++];
    // The language subtag must be 2, 3 or 5 to 8 letters, and it is lowercased.
    if (!all_of(language, is_alpha) || !(language.size() == 2 || language.size() == 3 ||
                                         (language.size() >= 5 && language.size() <= 8)))
        return std::nullopt;
    for (char& c : language)
        c = lower(c);
    std::string out = language;
    // An optional four-letter script follows and is title-cased, then an optional region of two
    // letters or three digits, which is uppercased; "SR-latn-rs" gives "sr-Latn-RS".
    if (i < subtags.size() && subtags[i].size() == 4 && all_of(subtags[i], is_alpha)) {
        std::string& script = subtags[i++];
        for (char& c : script)
            c = lower(c);
        script[0] = upper(script[0]);
        out += '-' + script;
    }
    if (i < subtags.size() && ((subtags[i].size() == 2 && all_of(subtags[i], is_alpha)) ||
                               (subtags[i].size() == 3 && all_of(subtags[i], is_digit)))) {
        std::string& region = subtags[i++];
        for (char& c : region)
            c = upper(c);
        out += '-' + region;
    }
    // Each remaining subtag must be a variant of 5 to 8 alphanumerics, or 4 characters starting
    // with a digit, and it is lowercased; anything else, such as a second region, rejects the
    // whole tag.
    for (; i < subtags.size(); ++i) {
        std::string& variant = subtags[i];
        bool const long_variant = variant.size() >= 5 && variant.size() <= 8;
        bool const digit_variant = variant.size() == 4 && is_digit(variant[0]);
        if (!long_variant && !digit_variant)
            return std::nullopt;
        for (char& c : variant)
            c = lower(c);
        out += '-' + variant;
    }
    return out;
}

std::string_view language_subtag(std::string_view tag)
{
    return tag.substr(0, tag.find('-'));
}

bool is_pseudo_locale(std::string_view tag)
{
    return language_subtag(tag) == "qps";
}

std::string conventions_locale(std::string_view tag)
{
    // An empty tag or the pseudo-locale falls back to en-US conventions; any other tag is used as
    // given.
    if (tag.empty() || is_pseudo_locale(tag))
        return "en-US";
    return std::string(tag);
}

std::optional<std::string> negotiate_locale(LocaleEnv const& env)
{
    std::optional<std::string> locale;
    // The order matters: an LC_ALL value that decides hides LANGUAGE and LANG, while a value that
    // only skips lets the next variable decide.
    for (auto const* variable : {&env.lc_all, &env.language, &env.lang})
        if (consider(*variable, locale) == Decision::decided)
            return locale;
    return std::nullopt;
}

LocaleEnv read_locale_env()
{
    auto const get = [](char const* name) -> std::optional<std::string> {
        char const* value = std::getenv(name);
        // An unset variable gives nullopt. An empty value is kept as a string, and consider later
        // skips it as blank.
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    return {get("LC_ALL"), get("LANGUAGE"), get("LANG")};
}

std::string const& negotiated_locale()
{
    // A function-local static is initialised exactly once, even with concurrent first callers.
    static std::string const locale = negotiate_locale(read_locale_env()).value_or("en-US");
    return locale;
}

std::string current_locale()
{
    return negotiated_locale();
}

} // namespace file_explorer::i18n
