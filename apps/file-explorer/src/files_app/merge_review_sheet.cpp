/*
 * Builds the merge review sheet in two stages: one shown while the merge check runs, and one shown
 * once its verdict, or the lack of one, is known. Both use the same title, which names the file.
 */
#include "files_app/merge_review_sheet.hpp"

#include "i18n/i18n.hpp"

namespace file_explorer::files_app {

namespace {

std::string title(std::string_view file_name)
{
    return i18n::tr_args("files-merge-review-title", { { "name", std::string(file_name) } });
}

}

DetailSheet merge_review_checking(std::string_view file_name, std::string_view device)
{
    return DetailSheet { title(file_name), i18n::tr("files-merge-review-checking"),
        { i18n::tr_args("files-merge-review-incoming", { { "device", std::string(device) } }),
            i18n::tr("files-merge-review-checking-detail") },
        std::nullopt };
}

DetailSheet merge_review_verdict(std::string_view file_name, MergeReviewKey const& key,
    std::optional<model::MergePreflightProjectionV1> const& preflight)
{
    // Starts as needing review with no confirm; only the safe branch changes the summary and adds
    // a confirm.
    DetailSheet sheet { title(file_name), i18n::tr("files-merge-review-needs-review"), {}, std::nullopt };
    if (!preflight) {
        // Without a verdict the sheet says the check is unavailable and that nothing can be
        // applied.
        sheet.details = { i18n::tr("files-merge-review-unavailable"), i18n::tr("files-merge-review-no-apply") };
        return sheet;
    }
    sheet.details = { preflight->explanation, preflight->diff_summary };
    if (!preflight->safe) {
        sheet.details.push_back(i18n::tr("files-merge-review-no-apply"));
        return sheet;
    }
    sheet.summary = i18n::tr("files-merge-review-safe");
    sheet.details.push_back(i18n::tr("files-merge-review-undo"));
    // The confirm carries only the conflict and incoming ids; the key's path and current version
    // are not used here.
    sheet.confirm = ApplySafeMerge { key.conflict, key.incoming };
    return sheet;
}

}
