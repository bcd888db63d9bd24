// The checked-history records as they cross the attributes: the restore request written, and the
// service's answers (results, reviews, history pages and versions) read under the strict JSON rules.
#pragma once

#include "platform/ui/history/history_contract.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::model {

// The request as written, keys in their fixed order; nothing when the request breaks a rule
// (nil or malformed ids, wrong schema).
std::optional<std::string> encode_restore_request(platform::ui::history::RestoreRequest const& request);

// Decoders of the service's answers, from the raw attribute bytes (bounds are checked before).
std::optional<platform::ui::history::Outcome> decode_checked_response(std::string_view bytes);
std::expected<platform::ui::history::RestoreReview, platform::ui::history::Outcome> decode_review_response(
    std::string_view bytes);
std::expected<platform::ui::history::Page, platform::ui::history::ReadError> decode_page_response(std::string_view bytes);
std::expected<platform::ui::history::VersionRead, platform::ui::history::ReadError> decode_version_response(
    std::string_view bytes);

}
