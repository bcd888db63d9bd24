#include "model/visible_name.hpp"

#include <gtest/gtest.h>

using file_explorer::model::visible_name;

TEST(VisibleName, BidirectionalControlsShowAsMarks)
{
    struct Case {
        std::string name;
        std::string shown;
    };
    std::vector<Case> const cases = {
        { "report.pdf", "report.pdf" },
        { "", "" },
        { "invoice\u202Etxt.exe", "invoice\u27E8U+202E\u27E9txt.exe" },
        { "\u200Ea\u200Fb\u061C", "\u27E8U+200E\u27E9a\u27E8U+200F\u27E9b\u27E8U+061C\u27E9" },
        { "\u202A\u202B\u202C\u202D", "\u27E8U+202A\u27E9\u27E8U+202B\u27E9\u27E8U+202C\u27E9\u27E8U+202D\u27E9" },
        { "\u2066x\u2067y\u2068z\u2069", "\u27E8U+2066\u27E9x\u27E8U+2067\u27E9y\u27E8U+2068\u27E9z\u27E8U+2069\u27E9" },
        // Their neighbours stay as they are: a zero-width joiner, an en dash, Arabic letters, U+2065.
        { "a\u200Db\u2013\u0627\u0644\u2065", "a\u200Db\u2013\u0627\u0644\u2065" },
        // Truncated sequences and replacement characters are left alone.
        { std::string("x\xE2\x80"), std::string("x\xE2\x80") },
        { "\xEF\xBF\xBD.txt", "\xEF\xBF\xBD.txt" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(visible_name(c.name), c.shown) << c.name;
}
