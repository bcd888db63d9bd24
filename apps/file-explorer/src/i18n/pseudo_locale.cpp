/*
 * Pseudo-localises a message: ASCII vowels and C and N become accented letters, and the result is
 * wrapped in "[" and " !!]". Protected values are first cut out as argument segments. Later values
 * never search those segments, and they are copied unaccented.
 */
#include "i18n/pseudo_locale.hpp"

namespace file_explorer::i18n {
namespace {

char const* accented(char c)
{
    switch (c) {
    case 'A': return "Á";
    case 'C': return "Ç";
    case 'E': return "É";
    case 'I': return "Í";
    case 'N': return "Ñ";
    case 'O': return "Ó";
    case 'U': return "Ú";
    case 'a': return "á";
    case 'c': return "ç";
    case 'e': return "é";
    case 'i': return "í";
    case 'n': return "ñ";
    case 'o': return "ó";
    case 'u': return "ú";
    default: return nullptr;
    }
}

struct Segment {
    bool is_argument = false;
    std::string text;
};

} // namespace

std::string pseudo_localize(std::string_view text, std::vector<std::string> const& protected_values)
{
    // Arguments are cut out as separate segments instead of being replaced by markers in
    // the text itself: a later value (say "1") can then never match inside the marker of
    // an earlier one.
    std::vector<Segment> segments{{false, std::string(text)}};
    for (auto const& value : protected_values) {
        // An empty value would be found at start again and again without start advancing, so it is
        // skipped.
        if (value.empty())
            continue;
        std::vector<Segment> next;
        // Example: "Copy 1 of 10" with values "10" then "1" splits into "Copy ", "1", " of ",
        // "10", giving "[Çópy 1 óf 10 !!]".
        for (auto& segment : segments) {
            if (segment.is_argument) {
                next.push_back(std::move(segment));
                continue;
            }
            size_t start = 0;
            while (true) {
                size_t const hit = segment.text.find(value, start);
                if (hit == std::string::npos)
                    break;
                if (hit > start)
                    next.push_back({false, segment.text.substr(start, hit - start)});
                next.push_back({true, value});
                start = hit + value.size();
            }
            if (start < segment.text.size())
                next.push_back({false, segment.text.substr(start)});
        }
        segments = std::move(next);
    }

    std::string out = "[";
    for (auto const& segment : segments) {
        if (segment.is_argument) {
            out += segment.text;
            continue;
        }
        // Only ASCII letters have replacements, so the bytes of multi-byte UTF-8 characters are
        // copied unchanged.
        for (char c : segment.text) {
            if (char const* replacement = accented(c))
                out += replacement;
            else
                out += c;
        }
    }
    out += " !!]";
    return out;
}

} // namespace file_explorer::i18n
