/*
 * Fills a sheet with translated title and summary, then one translated line per id in
 * shortcuts_detail_ids, in array order.
 */
#include "files_app/shortcuts_sheet.hpp"

#include "i18n/i18n.hpp"

namespace file_explorer::files_app {

DetailSheet shortcuts_sheet()
{
    DetailSheet sheet;
    sheet.title = i18n::tr("files-shortcuts-title");
    sheet.summary = i18n::tr("files-shortcuts-summary");
    sheet.details.reserve(shortcuts_detail_ids.size());
    for (auto id : shortcuts_detail_ids)
        sheet.details.push_back(i18n::tr(id));
    return sheet;
}

}
