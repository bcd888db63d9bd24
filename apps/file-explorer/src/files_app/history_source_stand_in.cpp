// Stand-in for the explorer's history source until the target tracking and the checked-history
// transport are merged: the source with its preview renderer and the catalog's presentation.
// Whoever merges the two keeps one definition of history_source().
#include "files_app/explorer_controller.hpp"

#include "i18n/i18n.hpp"
#include "platform/ui/history/history_contract.hpp"

#include <string>

namespace file_explorer::files_app {

namespace history = platform::ui::history;

namespace {

// Reads the sequence length from the lead byte: below 0x80 is one byte, 110xxxxx two, 1110xxxx
// three and 11110xxx four. Any other lead, a NUL, or a sequence that runs past the end fails.
bool valid_utf8_without_nul(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto const c = static_cast<unsigned char>(bytes[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Leads C0 and C1 could only start overlong two-byte forms, and leads above F4 would
        // exceed U+10FFFF.
        if (c == 0 || len == 0 || i + len > bytes.size() || (len == 2 && c < 0xc2) || (len == 4 && c > 0xf4))
            return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xc0) != 0x80)
                return false;
        if (len == 3) {
            auto const c1 = static_cast<unsigned char>(bytes[i + 1]);
            // After E0, a second byte below A0 is overlong; after ED, a second byte of A0 or more
            // would encode a surrogate.
            if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0))
                return false;
        }
        if (len == 4) {
            auto const c1 = static_cast<unsigned char>(bytes[i + 1]);
            // After F0, a second byte below 90 is overlong; after F4, a second byte of 90 or more
            // passes U+10FFFF.
            if ((c == 0xf0 && c1 < 0x90) || (c == 0xf4 && c1 >= 0x90))
                return false;
        }
        i += len;
    }
    return true;
}

history::Preview preview_of(std::string_view version_id, history::PreviewInput const& input)
{
    history::Preview preview { "File revision " + std::string(version_id), {} };
    // Validity is checked first; empty input passes the check and then gets the empty-content
    // body.
    if (auto const* bytes = std::get_if<std::string_view>(&input)) {
        if (!valid_utf8_without_nul(*bytes))
            preview.body = "This historical media format has no read-only Files preview";
        else if (bytes->empty())
            preview.body = "Empty recorded content";
        else
            preview.body = std::string(*bytes);
    } else if (std::holds_alternative<history::NoContentReference>(input)) {
        preview.body = "This version has no recorded content reference";
    } else {
        preview.body = "Historical content unavailable: " + std::string(history::read_error_name(std::get<history::ReadError>(input)));
    }
    return preview;
}

history::Presentation presentation()
{
    history::Presentation p;
    // Digests get no display name: every one formats as an empty string.
    p.display_name = [](history::Digest const&) { return std::string(); };
    p.text = [](std::string_view id) { return i18n::tr(id); };
    p.format = [](std::string_view id, std::vector<std::pair<std::string, std::string>> const& args) {
        i18n::Args values;
        // Whole numbers go as numbers, so plural rules apply.
        for (auto const& [name, value] : args) {
            // Only plain digit strings shorter than 18 characters count as numbers, which keeps
            // stoll within int64. For example, "3" goes as 3 and "007" as 7, while "-3" stays
            // text.
            bool const number = !value.empty() && value.size() < 18
                && value.find_first_not_of("0123456789") == std::string::npos;
            if (number)
                values.emplace_back(name, static_cast<int64_t>(std::stoll(value)));
            else
                values.emplace_back(name, value);
        }
        return i18n::tr_args(id, values);
    };
    p.time = [](uint64_t ms) { return i18n::format_epoch_ms(static_cast<int64_t>(ms)); };
    return p;
}

}

history::HistorySource& ExplorerController::history_source()
{
    // Created on the first call, then returned by reference on every later call.
    if (!m_history_source)
        m_history_source = std::make_shared<history::HistorySource>("selected-file", "Selected file", preview_of, presentation());
    return *m_history_source;
}

}
