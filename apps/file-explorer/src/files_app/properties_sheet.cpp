/*
 * Builds the properties sheet from what a FileEntry already holds, reading nothing from disk.
 * Type, location, size and modified lines are always added; after them comes one line for each
 * optional part present: record id, content hash, media properties, on-device residency, sharing
 * and history. Numbers go to the translation layer as signed 64-bit values, so unsigned counts
 * pass through capped first.
 */
#include "files_app/properties_sheet.hpp"

#include "i18n/i18n.hpp"
#include "model/utf8.hpp"
#include "model/visible_name.hpp"
#include "model/uuid.hpp"
#include "platform/ui/hex.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <span>

namespace file_explorer::files_app {

namespace {

// Fluent numbers are signed 64-bit; larger counts show as the largest one.
std::int64_t capped(std::uint64_t n)
{
    // Example: 2^64-1 shows as 9223372036854775807; anything up to that passes unchanged.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max()));
}

std::string parent_text(model::RawPath const& path)
{
    // A bare name such as "a.txt" has an empty parent and shows as "/"; other parents are turned
    // into UTF-8 lossily before display.
    auto const parent = std::filesystem::path(path.native()).parent_path();
    if (parent.empty())
        return "/";
    return model::visible_name(model::lossy_utf8(parent.native()));
}

std::string residency_text(model::Residency const& residency)
{
    // Partial residency reports the resident byte count, full residency its byte total; any other
    // residency state shows as metadata only.
    if (auto const* partial = std::get_if<model::ResidencyPartial>(&residency))
        return i18n::tr_args("files-residency-partly-local", { { "bytes", capped(partial->resident_bytes) } });
    if (auto const* resident = std::get_if<model::ResidencyResident>(&residency))
        return i18n::tr_args("files-residency-local", { { "bytes", capped(resident->bytes) } });
    return i18n::tr("files-residency-metadata-only");
}

}

std::string duration_text(std::uint64_t d)
{
    // Integer division truncates each part: 3,725,999 ms is 1 h, 2 min, 5 s, printed "1:02:05";
    // 65,000 ms prints "1:05". Minutes are not padded below an hour.
    auto const h = d / 3'600'000;
    auto const m = (d / 60'000) % 60;
    auto const s = (d / 1000) % 60;
    char buffer[64];
    if (d >= 3'600'000)
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu:%02llu", static_cast<unsigned long long>(h),
            static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
    else
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu", static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
    return buffer;
}

DetailSheet properties_sheet(model::FileEntry const& entry)
{
    using i18n::tr;
    using i18n::tr_args;
    DetailSheet sheet;
    sheet.title = tr_args("files-properties-title", { { "name", model::visible_name(entry.name) } });
    // The summary differs only by whether the entry carries a collaborative record id.
    sheet.summary = tr(entry.record_id ? "files-properties-collab-summary" : "files-properties-summary");
    auto& lines = sheet.details;
    lines.push_back(tr_args("files-property-type", { { "type", entry.is_dir ? tr("files-a11y-folder") : std::string(entry.mime) } }));
    lines.push_back(tr_args("files-property-location", { { "location", parent_text(entry.path) } }));
    lines.push_back(tr_args("files-property-size",
        { { "size", entry.is_dir ? std::string("—") : i18n::format_bytes(entry.size) } }));
    lines.push_back(tr_args("files-property-modified",
        { { "time", entry.modified ? i18n::format_local_time(*entry.modified) : tr("files-property-unknown") } }));
    if (entry.record_id)
        lines.push_back(tr_args("files-property-collaborative-record", { { "record", model::format_uuid(*entry.record_id) } }));
    if (entry.content_hash)
        lines.push_back(tr_args("files-property-content",
            { { "hash", platform::to_hex(std::span(*entry.content_hash).first(8)) } }));
    if (entry.metadata) {
        auto const& p = entry.metadata->properties;
        // Dimensions need both width and height; either one alone adds no line.
        if (p.image_width && p.image_height)
            lines.push_back(tr_args("files-property-dimensions",
                { { "width", std::int64_t(*p.image_width) }, { "height", std::int64_t(*p.image_height) } }));
        if (p.duration_ms)
            lines.push_back(tr_args("files-property-duration", { { "duration", duration_text(*p.duration_ms) } }));
        if (p.page_count)
            lines.push_back(tr_args("files-property-pages", { { "count", std::int64_t(*p.page_count) } }));
        if (p.codec)
            lines.push_back(tr_args("files-property-codec", { { "codec", *p.codec } }));
        if (p.container)
            lines.push_back(tr_args("files-property-container", { { "container", *p.container } }));
    }
    if (entry.availability)
        lines.push_back(tr_args("files-property-on-device", { { "state", residency_text(entry.availability->residency) } }));
    if (entry.share) {
        // Only active grants are counted; a share with none still adds the line, with 0.
        auto const active = std::count_if(entry.share->grants.begin(), entry.share->grants.end(),
            [](auto const& g) { return g.status == model::ShareGrantStatus::Active; });
        lines.push_back(tr_args("files-property-sharing", { { "count", std::int64_t(active) } }));
    }
    if (entry.history) {
        // History reports the total version count but only the conflicts still open.
        auto const open = std::count_if(entry.history->conflicts.begin(), entry.history->conflicts.end(),
            [](auto const& c) { return c.status == model::ConflictStatus::Open; });
        lines.push_back(tr_args("files-property-history",
            { { "versions", capped(entry.history->total_versions) }, { "conflicts", std::int64_t(open) } }));
    }
    return sheet;
}

}
