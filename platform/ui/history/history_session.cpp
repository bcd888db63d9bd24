/*
 * Holds what the history mode shows and does for one target, reading through the target's
 * transport. open clears the listing and reads the first page. select loads further pages until a
 * row is listed, then reads that version's content for the preview and the compare against the
 * current version. restore, undo and redo first ask the transport for a review, then send a
 * restore request under a fresh intent id, record which intent undo or redo acts on next, and
 * reload the listing. Each visible change bumps m_generation.
 */
#include "platform/ui/history/history_session.hpp"

#include "platform/ui/text_renderer.hpp"

#include <algorithm>

namespace platform::ui::history {

// Bytes count as text only when sanitize_utf8 returns them unchanged.
bool is_text(std::string_view bytes) { return sanitize_utf8(bytes) == bytes; }

HistorySession::HistorySession(HistoryTexts texts, PreviewRenderer preview)
    : m_texts(texts)
    , m_preview_renderer(std::move(preview))
{
}

Transport* HistorySession::transport() const { return m_target ? m_target->transport.get() : nullptr; }

void HistorySession::open(std::optional<Target> target, std::optional<std::string> version_id)
{
    // Intents belong to the file they were made on.
    if (!target || !m_target || target->target_id != m_target->target_id) {
        // Reopening the same target id keeps both intents, so undo still works after a close and
        // reopen.
        m_undoable.reset();
        m_redoable.reset();
    }
    m_open = true;
    m_target = std::move(target);
    m_outcome.reset();
    m_comparing = false;
    // Clearing m_next_after here makes read_page start from the first page.
    reset_listing();
    if (!transport()) {
        m_notice = m_texts.get("files-history-mode-no-target");
        ++m_generation;
        return;
    }
    read_page();
    // A preselected id that is not found after every page has been read falls back to the first
    // row; on an empty listing select(0) just returns false.
    if (!version_id || !select_id(*version_id))
        select(0);
    ++m_generation;
}

void HistorySession::close()
{
    m_open = false;
    ++m_generation;
}

// Clears what belongs to one listing, including the cached current content, so compare rereads it.
// The comparing flag, outcome and intents are left alone.
void HistorySession::reset_listing()
{
    m_versions.clear();
    m_rows.clear();
    m_notice.clear();
    m_next_after.reset();
    m_total = 0;
    m_current_id.clear();
    m_selected.reset();
    m_preview = {};
    m_selected_text.reset();
    m_diff.clear();
    m_compare_note.clear();
    m_current_read = false;
    m_current_text.reset();
    m_current_error.clear();
}

bool HistorySession::read_page()
{
    auto* t = transport();
    if (!t)
        return false;
    // The first call sends no cursor; later calls pass the service's next_after.
    auto page = t->read_page(PageQuery { .limit = page_size, .after = m_next_after });
    if (!page) {
        // A failed read ends paging, so has_more turns false. Rows already listed stay, but the
        // notice now shows the error.
        m_next_after.reset();
        m_notice = m_texts.get("files-history-mode-read-failed", { { "error", std::string(read_error_name(page.error())) } });
        ++m_generation;
        return false;
    }
    bool const first = m_versions.empty();
    if (first) {
        // Fixed once per listing from the first page: current_revision, else the first head, else
        // the first listed version.
        m_current_id = page->current_revision.value_or(page->heads.empty() ? std::string() : page->heads.front());
        if (m_current_id.empty() && !page->versions.empty())
            m_current_id = page->versions.front().id;
    }
    // The total never drops below what is listed. For example, a reported total of 0 with 12
    // versions read gives 12.
    m_total = std::max<uint64_t>(page->total_versions, m_versions.size() + page->versions.size());
    for (auto const& version : page->versions)
        append(version);
    // A page that adds nothing ends the listing, so a looping cursor cannot spin.
    m_next_after = page->versions.empty() ? std::nullopt : page->next_after;
    if (m_rows.empty())
        m_notice = m_texts.get("files-history-mode-no-versions");
    else
        m_notice.clear();
    ++m_generation;
    return true;
}

void HistorySession::append(Version const& version)
{
    TimelineRow row;
    row.id = version.id;
    row.provenance = version.provenance;
    row.action = m_texts.action(version.provenance);
    row.person = m_texts.person(version.actor);
    row.device = device_short_id(version.actor.device);
    row.time = m_texts.time(version.timestamp_ms);
    row.timestamp_ms = version.timestamp_ms;
    // Compared against the id chosen on the first page, so at most that one version is marked
    // current.
    row.current = version.id == m_current_id;
    m_rows.push_back(std::move(row));
    m_versions.push_back(version);
}

bool HistorySession::load_more() { return has_more() && read_page(); }

bool HistorySession::select(std::size_t index)
{
    // Reads pages until the index is listed. With 50-row pages and 50 rows shown, index 120 reads
    // two more pages, giving 150 rows.
    while (index >= m_rows.size() && load_more()) { }
    if (index >= m_rows.size())
        return false;
    m_selected = index;
    show_selected();
    ++m_generation;
    return true;
}

bool HistorySession::select_id(std::string_view version_id)
{
    for (;;) {
        // Rescans every listed row after each loaded page.
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].id == version_id)
                return select(i);
        if (!load_more())
            return false;
    }
}

void HistorySession::show_selected()
{
    // m_versions and m_rows are appended together, so the row index is also the version index.
    auto const& version = m_versions[*m_selected];
    m_selected_text.reset();
    std::optional<std::string> bytes;
    PreviewInput input = NoContentReference {};
    // Without a content hash, or when the read reports NoContent, the renderer gets
    // NoContentReference. Any other read error is passed on as the error.
    if (version.content_hash) {
        auto content = transport()->read_content(version.id);
        if (content) {
            bytes = std::move(*content);
            // The view points into bytes, which stays alive until after the renderer call below.
            input = std::string_view(*bytes);
        } else if (content.error() != ReadError::NoContent) {
            input = content.error();
        }
    }
    if (m_preview_renderer)
        m_preview = m_preview_renderer(version.id, input);
    else
        m_preview = { version.id, bytes.value_or(std::string()) };
    if (bytes && is_text(*bytes))
        m_selected_text = std::move(bytes);
    update_compare();
}

void HistorySession::set_comparing(bool on)
{
    // Comparing can only be on while a version is selected.
    m_comparing = on && can_compare();
    update_compare();
    ++m_generation;
}

std::optional<std::string> const& HistorySession::current_content()
{
    // The read is marked done even when it fails, so a failure is not retried until reset_listing.
    if (!m_current_read && !m_current_id.empty() && transport()) {
        m_current_read = true;
        auto content = transport()->read_content(m_current_id);
        if (content)
            m_current_text = std::move(*content);
        else
            m_current_error = std::string(read_error_name(content.error()));
    }
    return m_current_text;
}

void HistorySession::update_compare()
{
    m_diff.clear();
    m_compare_note.clear();
    if (!m_comparing || !m_selected)
        return;
    if (!m_selected_text) {
        m_compare_note = m_texts.get("files-history-mode-not-text");
        return;
    }
    auto const& current = current_content();
    if (!current) {
        m_compare_note = m_texts.get("files-history-mode-current-unavailable",
            { { "error", m_current_error.empty() ? std::string("Unavailable") : m_current_error } });
        return;
    }
    if (!is_text(*current)) {
        m_compare_note = m_texts.get("files-history-mode-not-text");
        return;
    }
    m_diff = line_diff(*m_selected_text, *current);
    // A diff made only of Same lines, including an empty one, gets the no-differences note.
    if (std::ranges::all_of(m_diff, [](DiffLine const& l) { return l.kind == DiffLine::Kind::Same; }))
        m_compare_note = m_texts.get("files-history-mode-no-differences");
}

bool HistorySession::can_restore() const { return m_target.has_value() && m_selected.has_value(); }

void HistorySession::restore()
{
    if (can_restore())
        run(RestoreOperation::Restore, m_rows[*m_selected].id);
}

void HistorySession::undo()
{
    if (can_undo())
        run(RestoreOperation::Undo, *m_undoable);
}

void HistorySession::redo()
{
    if (can_redo())
        run(RestoreOperation::Redo, *m_redoable);
}

void HistorySession::run(RestoreOperation operation, std::string target_id)
{
    auto* t = transport();
    if (!t)
        return;
    // Taken before reload replaces the rows, so the outcome sentence names the version that was
    // selected.
    std::string const version_time = m_selected ? m_rows[*m_selected].time : std::string();
    auto review = t->review();
    Outcome outcome;
    std::string intent;
    if (!review) {
        // When the review fails, intent stays empty, so the undo and redo intents are not touched.
        outcome = std::move(review.error());
    } else {
        intent = random_uuid_v4();
        outcome = t->restore(RestoreRequest { intent, *review, operation, std::move(target_id) });
    }
    // An intent the service reports as already applied counts as applied for undo and redo.
    bool const applied = outcome.kind == OutcomeKind::Applied || outcome.kind == OutcomeKind::Unchanged;
    if (applied && !intent.empty()) {
        // An applied undo makes its intent redoable. A restore or redo makes its intent undoable
        // and drops any redo.
        if (operation == RestoreOperation::Undo) {
            m_redoable = intent;
            m_undoable.reset();
        } else {
            m_undoable = intent;
            m_redoable.reset();
        }
    }
    m_outcome = ShownOutcome { outcome.kind, operation, intent, m_texts.outcome(outcome, operation, version_time) };
    // Reloads after every run, whether it failed or not, so the timeline shows any new version.
    reload();
}

void HistorySession::reload()
{
    // The listing as far as it was read, the same version selected where it still is.
    auto const shown = m_rows.size();
    std::optional<std::string> selected_id;
    if (m_selected)
        selected_id = m_rows[*m_selected].id;
    bool const comparing = m_comparing;
    reset_listing();
    m_comparing = comparing;
    // Reads pages until at least as many rows are listed as before.
    if (read_page())
        while (m_rows.size() < shown && load_more()) { }
    // When the selected version is no longer listed, the first row is selected instead.
    if (!selected_id || !select_id(*selected_id))
        select(0);
    ++m_generation;
}

}
