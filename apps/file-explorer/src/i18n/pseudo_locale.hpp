// Pseudo-localisation for layout testing: accents vowels and a few consonants and brackets the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::i18n {

// Transforms text; every occurrence of a protected value (the formatted arguments, in
// argument order) is kept exactly as it is, so paths and names stay readable.
std::string pseudo_localize(std::string_view text, std::vector<std::string> const& protected_values);

} // namespace file_explorer::i18n
