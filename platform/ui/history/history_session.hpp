// What the history mode shows and does, without drawing: the timeline read page by page, the
// selected version's preview and compare, and the checked restore, undo and redo with their
// outcomes.
#pragma once

#include "platform/ui/history/history_contract.hpp"
#include "platform/ui/history/history_texts.hpp"
#include "platform/ui/history/line_diff.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui::history {

struct TimelineRow {
    std::string id;
    std::string provenance;
    std::string action;
    std::string person;
    std::string device;
    std::string time;
    uint64_t timestamp_ms = 0;
    bool current = false;
};

struct ShownOutcome {
    OutcomeKind kind = OutcomeKind::Unavailable;
    RestoreOperation operation = RestoreOperation::Restore;
    std::string intent_id;
    std::string text;
};

class HistorySession {
public:
    static constexpr unsigned page_size = 50;

    HistorySession(HistoryTexts texts, PreviewRenderer preview);

    // Starts on a target (none: the mode says to select a file) and reads the first page; a
    // preselected version is selected, loading further pages until it is listed.
    void open(std::optional<Target> target, std::optional<std::string> version_id = std::nullopt);
    void close();
    bool is_open() const { return m_open; }
    std::optional<Target> const& target() const { return m_target; }

    std::vector<TimelineRow> const& rows() const { return m_rows; }
    // Why the timeline is empty: no target, no versions, or the read error in words.
    std::string const& notice() const { return m_notice; }
    bool has_more() const { return m_next_after.has_value(); }
    uint64_t total_versions() const { return m_total; }
    // Reads the next page; false when there is none or it failed.
    bool load_more();

    // Selects a listed row (loading pages until it is listed); false when there is no such row.
    bool select(std::size_t index);
    bool select_id(std::string_view version_id);
    std::optional<std::size_t> selected() const { return m_selected; }
    Preview const& preview() const { return m_preview; }

    void set_comparing(bool on);
    bool comparing() const { return m_comparing; }
    bool can_compare() const { return m_selected.has_value(); }
    std::vector<DiffLine> const& diff() const { return m_diff; }
    // Said instead of (or above) the diff: not text, no differences, current unreadable.
    std::string const& compare_note() const { return m_compare_note; }

    bool can_restore() const;
    bool can_undo() const { return m_target.has_value() && m_undoable.has_value(); }
    bool can_redo() const { return m_target.has_value() && m_redoable.has_value(); }
    void restore();
    void undo();
    void redo();
    std::optional<ShownOutcome> const& last_outcome() const { return m_outcome; }
    // The intents undo and redo act on next (kept in memory only).
    std::optional<std::string> const& undoable() const { return m_undoable; }
    std::optional<std::string> const& redoable() const { return m_redoable; }

    // Bumped whenever anything shown changes, so views know to lay out again.
    uint64_t generation() const { return m_generation; }

private:
    Transport* transport() const;
    void reset_listing();
    bool read_page();
    void append(Version const& version);
    void show_selected();
    void update_compare();
    std::optional<std::string> const& current_content();
    void run(RestoreOperation operation, std::string target_id);
    void reload();

    HistoryTexts m_texts;
    PreviewRenderer m_preview_renderer;
    bool m_open = false;
    std::optional<Target> m_target;
    std::vector<Version> m_versions;
    std::vector<TimelineRow> m_rows;
    std::string m_notice;
    std::optional<std::string> m_next_after;
    uint64_t m_total = 0;
    std::string m_current_id;
    std::optional<std::size_t> m_selected;
    Preview m_preview;
    // The selected version's text when it is text (compare needs it).
    std::optional<std::string> m_selected_text;
    bool m_comparing = false;
    std::vector<DiffLine> m_diff;
    std::string m_compare_note;
    // The current head's content, read once per listing; the read error in words otherwise.
    bool m_current_read = false;
    std::optional<std::string> m_current_text;
    std::string m_current_error;
    std::optional<std::string> m_undoable;
    std::optional<std::string> m_redoable;
    std::optional<ShownOutcome> m_outcome;
    uint64_t m_generation = 0;
};

// Whether bytes are shown as text: valid UTF-8 without NUL.
bool is_text(std::string_view bytes);

}
