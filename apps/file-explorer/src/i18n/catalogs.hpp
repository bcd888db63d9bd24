// The Fluent catalogs compiled into the program (generated from en-US.ftl and de-DE.ftl).
#pragma once

#include <string_view>

namespace file_explorer::i18n {

std::string_view en_us_catalog();
std::string_view de_de_catalog();

} // namespace file_explorer::i18n
