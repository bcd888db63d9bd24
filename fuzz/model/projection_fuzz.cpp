// One libFuzzer target for every projection decoder: the first byte picks the decoder, the rest is the value.
#include "model/projection_decoding.hpp"
#include "model/strict_json.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace file_explorer::model;

namespace {

// The conflict id handed to decode_merge_preflight; an accepted result must carry this same id
// back.
constexpr Uuid asked_conflict { 0x67, 0xe5, 0x50, 0x44, 0x10, 0xb1, 0x42, 0x6f, 0x92, 0x47, 0xbb, 0x68, 0x0e, 0x5f, 0xe0, 0xc8 };

// Accepted values must hold what the acceptance rules promise.
void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The value starts after the selector byte, so it may be empty.
    std::string_view const value(reinterpret_cast<char const*>(data + 1), size - 1);
    // Thirteen cases, picked by the first byte modulo 13: a first byte of 14 selects case 1.
    switch (data[0] % 13) {
    case 0: json::parse_strict(value); break;
    case 1: decode_sync_state(value); break;
    case 2:
        if (auto a = decode_availability(value))
            check(a->schema_version == 1 && a->transfer.last_error.has_value() == a->transfer.last_error_at_ms.has_value());
        break;
    case 3:
        if (auto s = decode_share(value))
            check(s->grants.size() <= ShareProjection::max_grants);
        break;
    case 4:
        if (auto h = decode_history(value))
            check(h->versions.size() <= HistoryProjection::max_versions && h->total_versions >= h->versions.size());
        break;
    case 5:
        if (auto m = decode_metadata(value))
            check(!is_nil(m->record_id));
        break;
    case 6:
        if (auto p = decode_merge_preflight(value, asked_conflict))
            check(p->conflict_id == asked_conflict && !p->explanation.empty());
        break;
    case 7: decode_share_control(value); break;
    case 8:
        if (auto index = decode_record_index(value, "/ws")) {
            for (auto const& r : index->records) {
                auto const& location = r.location.native();
                // Checking "/ws/" rather than "/ws" as a prefix keeps siblings such as "/wsx" out;
                // the next check rejects any ".." that would climb out.
                check(location == "/ws" || location.starts_with("/ws/"));
                check(location.find("/../") == std::string::npos && !location.ends_with("/.."));
            }
        }
        break;
    case 9: decode_record_index_manifest_v2(value); break;
    case 10: decode_record_index_manifest_v3(value); break;
    case 11: decode_record_index_page_v2(value); break;
    case 12: decode_record_index_page_v3(value); break;
    }
    return 0;
}
