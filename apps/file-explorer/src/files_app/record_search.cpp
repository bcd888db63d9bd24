/*
 * Turns index records into search catalog results and keeps RecordSearch's own map of them in step
 * with the catalog. step pulls one batch from the walker, inserts each record's result and
 * remembers the record. A restarted walk bumps the generation and removes this object's results
 * from the catalog but keeps the records, so find still answers for them. lookup answers only ids
 * this object currently has in the catalog.
 */
#include "files_app/record_search.hpp"

#include "files_app/content_pages.hpp"
#include "i18n/i18n.hpp"
#include "model/mime_guess.hpp"
#include "views/file_view/file_glyphs.hpp"
#include "platform/ui/search/search_resources.hpp"

namespace file_explorer::files_app {

using platform::ui::search::SearchAction;
using platform::ui::search::SearchResult;

namespace {

constexpr std::string_view record_prefix = "files.record:";
constexpr char reveal_label[] = "Reveal in Files";

}

std::string search_record_id(model::Uuid const& record) { return std::string(record_prefix) + model::format_uuid(record); }

SearchResult search_result(model::RecordEntry const& record)
{
    auto const uuid = model::format_uuid(record.record_id);
    SearchResult result;
    // Insert, removal and lookup all rely on this same id text, so each must build it through
    // search_record_id.
    result.id = search_record_id(record.record_id);
    result.section = i18n::tr("files-search-collaborative-records");
    result.title = record.name;
    result.detail = i18n::tr_args("files-search-record-provenance",
        { { "path", display_path(record.path) }, { "record", uuid } });
    // The glyph's name, as the file view would draw the item.
    result.icon = platform::ui::glyph_name(
        record.is_dir ? platform::ui::Glyph::Folder : views::glyph_for_mime(model::mime_for_name(record.name)));
    result.kind = "files.record";
    // The reveal payload is the formatted record id encoded as a JSON string.
    result.actions.push_back(SearchAction { .id = "reveal", .label = reveal_label, .address = "files.reveal-record",
        .payload = nlohmann::json(uuid).dump() });
    return result;
}

RecordSearch::RecordSearch(std::vector<std::filesystem::path> roots, platform::ui::search::SearchCatalog& catalog)
    : m_walker(std::move(roots))
    , m_catalog(catalog)
{
}

// The catalog outlives the explorer: what this one put there goes with it.
RecordSearch::~RecordSearch() { drop_results(); }

void RecordSearch::drop_results()
{
    for (auto& [id, known] : m_records) {
        if (known.in_catalog)
            m_catalog.remove(search_record_id(id));
        // The record stays in m_records; only its catalog mark is cleared.
        known.in_catalog = false;
    }
}

bool RecordSearch::step()
{
    auto batch = m_walker.next_batch();
    if (batch.restart) {
        ++m_generation;
        drop_results();
    }
    for (auto& record : batch.records) {
        // The same id met twice (two roots, or a page read again) keeps one result: the last.
        m_catalog.insert(search_result(record));
        auto id = record.record_id;
        m_records.insert_or_assign(id, Known { std::move(record), true });
    }
    return batch.incomplete;
}

model::RecordEntry const* RecordSearch::find(model::Uuid const& record) const
{
    auto it = m_records.find(record);
    return it == m_records.end() ? nullptr : &it->second.entry;
}

std::optional<platform::ui::Resource> RecordSearch::lookup(std::string_view id) const
{
    if (!id.starts_with(record_prefix))
        return std::nullopt;
    auto const record = model::parse_uuid(id.substr(record_prefix.size()));
    auto it = record ? m_records.find(*record) : m_records.end();
    // The rebuilt id must equal the one asked for, so only the exact text search_record_id
    // produces is answered, not another spelling that parses to the same uuid.
    if (it == m_records.end() || !it->second.in_catalog || search_record_id(*record) != id)
        return std::nullopt;
    auto const* result = m_catalog.find(id);
    if (!result)
        return std::nullopt;
    return platform::ui::search::result_resource(*result);
}

}
