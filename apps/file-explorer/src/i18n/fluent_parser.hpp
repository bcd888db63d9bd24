// Parses Fluent (FTL) source into a resource; a broken entry is dropped with an error, the rest is kept.
#pragma once

#include "i18n/fluent_ast.hpp"

#include <string_view>

namespace file_explorer::i18n::fluent {

Resource parse_resource(std::string_view source);

} // namespace file_explorer::i18n::fluent
