// Search text folding: accents removed, case folded (ICU), and the words of a text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui::search {

// "Crème Brûlée.PDF" → "creme brulee.pdf": canonical decomposition, nonspacing marks dropped,
// full case folding. Invalid UTF-8 is replaced first.
[[nodiscard]] std::string fold(std::string_view text);

// The runs of letters and digits in a folded text, as byte offset and length.
struct Word {
    std::uint32_t offset;
    std::uint32_t length;
};
[[nodiscard]] std::vector<Word> words(std::string_view folded);

}
