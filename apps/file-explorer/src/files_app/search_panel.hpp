// The explorer's search field: a card over the rows with a text field, the collaborative records
// the search catalog finds, and the items of the shown folder whose names match as the user types.
// It draws and routes its own input; what a choice means is left to its owner.
#pragma once

#include "platform/ui/search/name_filter.hpp"
#include "platform/ui/search/search_catalog.hpp"
#include "platform/ui/widget.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui {
class TextInput;
}

namespace file_explorer::files_app {

// What a key or press in the field asks of the explorer.
struct SearchChoice {
    enum class Kind { None, Close, Reveal, Open };
    Kind kind = Kind::None;
    std::string payload;           // Reveal: the action's JSON payload
    std::optional<std::size_t> entry; // Open: the shown entry
};

class SearchPanel {
public:
    SearchPanel();
    ~SearchPanel();

    [[nodiscard]] bool is_open() const { return m_open; }
    void open();
    void close();
    // The text typed, unchanged since the last call when null.
    [[nodiscard]] std::optional<std::string> take_query();
    platform::ui::search::NameFilter& filter() { return m_filter; }
    platform::ui::search::NameFilter const& filter() const { return m_filter; }

    // New catalog results for the query; the folder's names come from `name_of` when drawn.
    void set_records(std::vector<platform::ui::search::SearchResult> records);
    // A shown entry's name and whether it is a folder.
    using ItemOf = std::function<std::pair<std::string, bool>(std::size_t)>;
    void set_items(ItemOf item_of) { m_item_of = std::move(item_of); }
    // The match type-to-find selected: its row is marked until the user moves the highlight.
    void set_current_entry(std::optional<std::size_t> entry) { m_current_entry = entry; }

    void apply_layout(platform::ui::Rect area, platform::ui::Theme const& theme);
    void draw(cairo_t* cr, platform::ui::Context& ctx);
    // Takes every key and text while open; a press outside the card closes it and is not taken.
    platform::ui::EventResult handle_event(platform::ui::Event const& event, platform::ui::Context& ctx,
        SearchChoice& choice);
    [[nodiscard]] platform::ui::AccessibilityNode accessibility() const;
    [[nodiscard]] platform::ui::Rect card() const { return m_card; }

private:
    struct Row {
        enum class Kind { Header, Record, Entry, Note };
        Kind kind;
        std::size_t index = 0; // Record: into m_records; Entry: the shown entry
        std::string text;      // Header and Note
        std::string aside;     // Header: the count on its right
        platform::ui::Rect rect;
        platform::ui::Rect button; // Record: "Reveal in Files"
    };
    void rebuild_rows(platform::ui::Theme const& theme);
    void draw_row(cairo_t* cr, Row const& row, platform::ui::Theme const& theme) const;
    [[nodiscard]] std::vector<std::size_t> choosable() const;
    void move_highlight(int step);
    SearchChoice choose(Row const& row) const;

    bool m_open = false;
    std::unique_ptr<platform::ui::TextInput> m_input;
    platform::ui::search::NameFilter m_filter;
    ItemOf m_item_of;
    std::vector<platform::ui::search::SearchResult> m_records;
    std::vector<Row> m_rows;
    std::optional<std::size_t> m_highlight; // into m_rows
    std::optional<std::size_t> m_current_entry;
    platform::ui::Rect m_area;
    platform::ui::Rect m_card;
    platform::ui::Point m_pointer;
    std::string m_last_query;
};

}
