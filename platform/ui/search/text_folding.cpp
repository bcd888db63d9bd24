/*
 * Folds text for matching and splits folded text into words. ASCII input is only lowercased. Other
 * text is decoded from UTF-8, decomposed to NFD, stripped of nonspacing marks, case-folded with
 * ICU and encoded back. words walks the UTF-8 code points and reports each maximal run of letters
 * and digits by byte offset and length.
 */
#include "platform/ui/search/text_folding.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace platform::ui::search {

std::string fold(std::string_view text)
{
    // Most names are plain ASCII: decomposition leaves them alone and folding only lowers them.
    bool ascii = true;
    for (unsigned char c : text)
        ascii = ascii && c < 0x80;
    if (ascii) {
        std::string out(text);
        for (auto& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Fetched once and kept. If it cannot be had, text is folded without decomposition, so accents
    // on precomposed letters stay.
    static icu::Normalizer2 const* nfd = icu::Normalizer2::getNFDInstance(status);
    auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString decomposed;
    status = U_ZERO_ERROR;
    if (nfd)
        nfd->normalize(source, decomposed, status);
    if (!nfd || U_FAILURE(status))
        decomposed = source;
    icu::UnicodeString bare;
    for (std::int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        // After NFD, "è" is "e" followed by U+0300, a nonspacing mark, so only "e" is kept.
        if (u_charType(c) != U_NON_SPACING_MARK)
            bare.append(c);
        i += U16_LENGTH(c);
    }
    bare.foldCase();
    std::string out;
    bare.toUTF8String(out);
    return out;
}

std::vector<Word> words(std::string_view folded)
{
    std::vector<Word> out;
    std::int32_t i = 0;
    auto const n = static_cast<std::int32_t>(folded.size());
    std::int32_t start = -1;
    while (i < n) {
        std::int32_t const at = i;
        UChar32 c = 0;
        U8_NEXT(folded.data(), i, n, c);
        // U8_NEXT yields a negative code point for an ill-formed sequence, which ends a word like
        // any separator.
        bool const word = c >= 0 && u_isalnum(c);
        if (word && start < 0)
            start = at;
        if (!word && start >= 0) {
            out.push_back({ static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(at - start) });
            start = -1;
        }
    }
    // A word that runs to the end of the text has no separator to close it and is closed here.
    if (start >= 0)
        out.push_back({ static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(n - start) });
    return out;
}

}
