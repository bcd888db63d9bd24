# Writes INPUT (a UTF-8 text) as a C++ raw string returned by the function SYMBOL into OUTPUT.
file(READ "${INPUT}" content)
string(FIND "${content}" ")ftl_catalog\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; edit that file instead.
#include \"i18n/catalogs.hpp\"

namespace file_explorer::i18n {

std::string_view ${SYMBOL}()
{
    static constexpr char text[] = R\"ftl_catalog(${content})ftl_catalog\";
    return {text, sizeof text - 1};
}

} // namespace file_explorer::i18n
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
