// The merge review sheet of a version conflict: what it shows while the service's merge check
// runs, and what it shows once the verdict (or its absence) is known.
#pragma once

#include "files_app/detail_sheet.hpp"
#include "model/projections.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::files_app {

// Which review a verdict belongs to: the file, the conflict, and its current and incoming versions.
struct MergeReviewKey {
    std::string path;
    model::Uuid conflict {};
    model::Uuid current {};
    model::Uuid incoming {};
    bool operator==(MergeReviewKey const&) const = default;
};

DetailSheet merge_review_checking(std::string_view file_name, std::string_view device);
// Only a safe verdict offers to apply the merge.
DetailSheet merge_review_verdict(std::string_view file_name, MergeReviewKey const& key,
    std::optional<model::MergePreflightProjectionV1> const& preflight);

}
