/*
 * A search card over the explorer. Opening either resets the card or keeps its state. take_query
 * hands the owner each changed text. The owner answers with catalog records through set_records,
 * drives the name filter through filter() and supplies folder names through set_items. Every draw
 * lays the card out again in the area of the last apply_layout call, rebuilding the rows from the
 * query, the records and the filter's matches so far. The highlight is an index into those rows,
 * and keys and pointer presses turn a row into a SearchChoice for the owner to act on.
 */
#include "files_app/search_panel.hpp"

#include "i18n/i18n.hpp"
#include "model/mime_guess.hpp"
#include "platform/ui/glyphs.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widgets/button.hpp"
#include "platform/ui/widgets/text_input.hpp"
#include "views/file_view/file_glyphs.hpp"

#include <algorithm>

namespace file_explorer::files_app {

using namespace platform::ui;

namespace {

// Widest the card gets; apply_layout narrows it to the area less 48, but never below 200.
constexpr double card_width = 620;
constexpr double padding = 12;
constexpr double input_height = 38;
constexpr double header_height = 30;
constexpr double record_height = 54;
constexpr double entry_height = 36;
constexpr double note_height = 40;
// set_records keeps only this many catalog records.
constexpr std::size_t records_shown = 5;
// Only this many matching entries get rows, while the header's count still counts every match.
constexpr std::size_t entries_shown = 6;

// The middle ellipsis keeps both the start and the end of a long title, detail or name visible.
TextStyle style_of(Theme const& theme, double size, Color color, FontWeight weight = FontWeight::Regular)
{
    auto style = TextStyle::themed(theme, size);
    style.color = color;
    style.weight = weight;
    style.ellipsize = Ellipsize::Middle;
    return style;
}

}

SearchPanel::SearchPanel()
    : m_input(std::make_unique<TextInput>("files.search_input"))
{
    m_input->with_placeholder(i18n::tr("files-search-placeholder"));
    m_input->with_accessible_name(i18n::tr("files-a11y-search"));
}

SearchPanel::~SearchPanel() = default;

// State is reset only when the card was closed. Opening it again while open keeps the query and
// selects all of it, so typing replaces it. After a reset the input and m_last_query are both
// empty, so take_query reports nothing until the user types.
void SearchPanel::open()
{
    if (!m_open) {
        m_input->set_text("");
        m_last_query.clear();
        m_records.clear();
        m_filter.set_query("");
        m_highlight.reset();
    }
    m_open = true;
    m_input->set_focus(true);
    m_input->select_all();
}

// The records go, but the input text, the filter and m_last_query stay until the next open resets
// them.
void SearchPanel::close()
{
    m_open = false;
    m_input->set_focus(false);
    m_records.clear();
}

// Clearing the field counts as a change: after "ab", an empty field returns "" once. The highlight
// is dropped because the rows it pointed into will be rebuilt for the new query.
std::optional<std::string> SearchPanel::take_query()
{
    if (m_input->text() == m_last_query)
        return std::nullopt;
    m_last_query = m_input->text();
    m_highlight.reset();
    return m_last_query;
}

// Rows are not rebuilt here; the next draw lays them out from the trimmed records.
void SearchPanel::set_records(std::vector<search::SearchResult> records)
{
    if (records.size() > records_shown)
        records.resize(records_shown);
    m_records = std::move(records);
}

// Stacks the rows downward from just below the input, each as wide as the card less half the
// padding on each side, then sets the card's bottom from where they end. Example: a query, two
// records and three finished matches give header 30, two records of 54, header 30 and three
// entries of 36. The rows span 276, so the card ends 58 + 276 + 6 below its top.
void SearchPanel::rebuild_rows(Theme const& theme)
{
    m_rows.clear();
    double const left = m_card.left + padding / 2, right = m_card.right - padding / 2;
    double y = m_card.top + padding + input_height + 8;
    auto add = [&](Row row, double height) {
        row.rect = { left, y, right, y + height };
        y += height;
        m_rows.push_back(std::move(row));
    };
    // Without a query only the hint shows; records and matches are not listed.
    if (m_last_query.empty()) {
        add({ .kind = Row::Kind::Note, .text = i18n::tr("files-search-hint") }, note_height);
    } else {
        // One header stands over all records, named after the first record's section.
        if (!m_records.empty())
            add({ .kind = Row::Kind::Header, .text = m_records.front().section }, header_height);
        for (std::size_t i = 0; i < m_records.size(); ++i) {
            Row row { .kind = Row::Kind::Record, .index = i };
            // Only a record with an action gets a reveal button, and the empty label doubles as
            // that test.
            auto const label = m_records[i].actions.empty() ? std::string() : i18n::tr("files-action-reveal");
            auto const size = Button::natural_size(label, std::nullopt, ButtonStyle::Standard, theme, theme.text_size_small);
            // The button is 28 high, centred in the 54-high row 13 below its top, and ends a
            // padding short of the row's right edge.
            double const top = y + (record_height - 28) / 2;
            row.button = label.empty() ? Rect {} : Rect { right - padding - size.width, top, right - padding, top + 28 };
            add(std::move(row), record_height);
        }
        auto const& matches = m_filter.matches();
        // While the filter is still running, the header says it is searching instead of giving a
        // count.
        std::string aside = m_filter.done() ? i18n::tr_args("files-search-matches", { { "count", static_cast<int64_t>(matches.size()) } })
                                            : i18n::tr("files-search-searching");
        add({ .kind = Row::Kind::Header, .text = i18n::tr("files-search-this-folder"), .aside = std::move(aside) }, header_height);
        for (std::size_t i = 0; i < std::min(matches.size(), entries_shown); ++i)
            add({ .kind = Row::Kind::Entry, .index = matches[i] }, entry_height);
        // The no-matches note waits for the filter to finish, so an unfinished search shows only
        // the header.
        if (matches.empty() && m_filter.done())
            add({ .kind = Row::Kind::Note, .text = i18n::tr("files-search-no-matches") }, note_height);
    }
    m_card.bottom = y + padding / 2;
    // A highlight past the last row, left from a longer row list, is dropped.
    if (m_highlight && *m_highlight >= m_rows.size())
        m_highlight.reset();
}

// Card width examples: an area 500 wide gives min(620, 452) = 452, one 1000 wide gives 620, and
// one 150 wide gives 200, wider than the area. The card starts 16 below the area's top with zero
// height until rebuild_rows sets its bottom.
void SearchPanel::apply_layout(Rect area, Theme const& theme)
{
    m_area = area;
    double const width = std::min(card_width, std::max(area.width() - 48, 200.0));
    double const left = std::round(area.left + (area.width() - width) / 2);
    m_card = { left, area.top + 16, left + width, area.top + 16 };
    m_input->apply_layout_external({ left + padding, m_card.top + padding, left + width - padding,
                                       m_card.top + padding + input_height },
        theme);
    rebuild_rows(theme);
}

void SearchPanel::draw(cairo_t* cr, Context& ctx)
{
    if (!m_open)
        return;
    auto const& theme = ctx.look();
    // The filter moves on between frames: the rows follow what it found so far.
    apply_layout(m_area, theme);
    panel_shadow(cr, m_card, theme.panel_radius, theme);
    panel_ground(cr, m_card, theme.panel_radius, theme);
    panel_border(cr, m_card, theme.panel_radius, theme);
    m_input->draw(cr, ctx);
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        auto const& row = m_rows[r];
        // An explicit highlight decides alone; without one, the entry that type-to-find selected
        // is marked.
        bool const current = m_highlight ? m_highlight == r : row.kind == Row::Kind::Entry && m_current_entry == row.index;
        // Headers and notes never show hover, since they cannot be chosen.
        bool const hovered = row.kind != Row::Kind::Header && row.kind != Row::Kind::Note && row.rect.contains(m_pointer);
        if (current || hovered)
            fill_rounded(cr, row.rect, 6, current ? theme.selection : theme.hover);
        draw_row(cr, row, theme);
    }
}

void SearchPanel::draw_row(cairo_t* cr, Row const& row, Theme const& theme) const
{
    auto& text = TextRenderer::shared();
    {
        double const x = row.rect.left + padding;
        switch (row.kind) {
        case Row::Kind::Header: {
            auto style = style_of(theme, theme.text_size_small, theme.text_secondary, FontWeight::Semibold);
            // The title stops 140 short of the right edge, and the aside is right-aligned within
            // the last 200.
            text.draw_text(cr, row.text, { x, row.rect.top + 6, row.rect.right - 140, row.rect.bottom }, style);
            style.align = TextAlign::End;
            style.weight = FontWeight::Regular;
            text.draw_text(cr, row.aside, { row.rect.right - 200, row.rect.top + 6, row.rect.right - padding, row.rect.bottom }, style);
            break;
        }
        case Row::Kind::Record: {
            auto const& result = m_records[row.index];
            Glyph const glyph = glyph_named(result.icon);
            // Folder glyphs take the theme's folder colour; all others take the secondary text
            // colour.
            draw_glyph(cr, glyph, Rect::from_xywh(x, row.rect.top + 15, 24, 24),
                glyph == Glyph::Folder ? theme.folder : theme.text_secondary);
            // Title and detail stop before the button when there is one.
            double const text_right = (row.button.is_empty() ? row.rect.right : row.button.left) - padding;
            text.draw_text(cr, result.title, { x + 36, row.rect.top + 7, text_right, row.rect.top + 28 },
                style_of(theme, theme.text_size_body, theme.text, FontWeight::Semibold));
            text.draw_text(cr, result.detail, { x + 36, row.rect.top + 28, text_right, row.rect.bottom - 6 },
                style_of(theme, theme.text_size_small, theme.text_secondary));
            if (!row.button.is_empty()) {
                ButtonLook look;
                look.hovered = row.button.contains(m_pointer);
                Button::paint(cr, row.button, i18n::tr("files-action-reveal"), std::nullopt, ButtonStyle::Standard, look,
                    theme, theme.text_size_small);
            }
            break;
        }
        case Row::Kind::Entry: {
            // Without an item source the entry is drawn as a file with an empty name.
            auto const [name, folder] = m_item_of ? m_item_of(row.index) : std::pair<std::string, bool> {};
            // Files get a glyph from the MIME type guessed from their name.
            Glyph const glyph = folder ? Glyph::Folder : views::glyph_for_mime(model::mime_for_name(name));
            draw_glyph(cr, glyph, Rect::from_xywh(x, row.rect.top + 8, 20, 20), folder ? theme.folder : theme.text_secondary);
            text.draw_text(cr, name, { x + 36, row.rect.top, row.rect.right - padding, row.rect.bottom },
                style_of(theme, theme.text_size_body, theme.text));
            break;
        }
        case Row::Kind::Note:
            text.draw_text(cr, row.text, { x, row.rect.top, row.rect.right - padding, row.rect.bottom },
                style_of(theme, theme.text_size_body, theme.text_secondary));
            break;
        }
    }
}

// Returns the row indices of records and entries in display order, skipping headers and notes.
// Highlight moves, Enter and the accessibility list all work from this.
std::vector<std::size_t> SearchPanel::choosable() const
{
    std::vector<std::size_t> out;
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].kind == Row::Kind::Record || m_rows[r].kind == Row::Kind::Entry)
            out.push_back(r);
    return out;
}

// Moves through the choosable rows without wrapping. With no highlight, or one not on a choosable
// row, Down picks the first and Up the last. Example: with choosable rows 1, 2 and 4 and the
// highlight on 4, Down gives position 3, which is clamped to 2, so the highlight stays on row 4.
void SearchPanel::move_highlight(int step)
{
    auto const rows = choosable();
    if (rows.empty())
        return;
    auto at = m_highlight ? std::find(rows.begin(), rows.end(), *m_highlight) : rows.end();
    if (at == rows.end()) {
        m_highlight = step > 0 ? rows.front() : rows.back();
        return;
    }
    auto const i = static_cast<std::ptrdiff_t>(at - rows.begin()) + step;
    m_highlight = rows[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(rows.size()) - 1))];
}

// A record without actions, a header or a note gives the default None choice. Reveal carries the
// first action's payload, and Open carries the entry index.
SearchChoice SearchPanel::choose(Row const& row) const
{
    if (row.kind == Row::Kind::Record && !m_records[row.index].actions.empty())
        return { SearchChoice::Kind::Reveal, m_records[row.index].actions.front().payload, std::nullopt };
    if (row.kind == Row::Kind::Entry)
        return { SearchChoice::Kind::Open, {}, row.index };
    return {};
}

EventResult SearchPanel::handle_event(Event const& event, Context& ctx, SearchChoice& choice)
{
    // Every pressed key is taken: Escape, the arrows and Enter drive the card, and the rest edit
    // the field.
    if (auto const* key = std::get_if<KeyEvent>(&event); key && key->pressed) {
        if (key->key == "Escape") {
            close();
            choice.kind = SearchChoice::Kind::Close;
        } else if (key->key == "ArrowDown" || key->key == "ArrowUp") {
            move_highlight(key->key == "ArrowDown" ? 1 : -1);
        } else if (key->key == "Enter") {
            // Enter with nothing highlighted chooses the first choosable row, so typing and then
            // pressing Enter acts on the top result.
            auto const rows = choosable();
            if (m_highlight)
                choice = choose(m_rows[*m_highlight]);
            else if (!rows.empty())
                choice = choose(m_rows[rows.front()]);
        } else {
            m_input->handle_event(event, ctx);
        }
        return EventResult::Handled;
    }
    // Released keys and text input also go to the field, so no keyboard event reaches the explorer
    // while the card is open.
    if (std::holds_alternative<TextInputEvent>(event) || std::holds_alternative<KeyEvent>(event)) {
        m_input->handle_event(event, ctx);
        return EventResult::Handled;
    }
    auto const* at = event_position(event);
    if (!at)
        return EventResult::Ignored;
    // Any positioned event updates the hover point, whether inside the card or not.
    m_pointer = *at;
    // A press outside the card closes it but returns Ignored, so the owner can still act on that
    // press.
    if (!m_card.contains(*at)) {
        if (auto const* b = std::get_if<PointerButtonEvent>(&event); b && b->pressed) {
            close();
            choice.kind = SearchChoice::Kind::Close;
        }
        return EventResult::Ignored;
    }
    // Only a primary press chooses; a press on a row without an action leaves choice at None.
    if (auto const* b = std::get_if<PointerButtonEvent>(&event); b && b->pressed && b->button == PointerButton::Primary) {
        for (auto const& row : m_rows)
            if (row.rect.contains(*at))
                choice = choose(row);
    }
    // The field gets pointer events only when they fall inside its bounds.
    if (m_input->bounds().contains(*at))
        m_input->handle_event(event, ctx);
    return EventResult::Handled;
}

// Exposes a dialog holding the field and a list of the choosable rows, numbered from 1 out of
// their count. Selection follows the same rule as drawing. Records take their id from the catalog
// id and offer a reveal action. Entries take their id from the entry index and have the folder
// section as their description.
AccessibilityNode SearchPanel::accessibility() const
{
    AccessibilityNode node;
    node.role = Role::Dialog;
    node.id = "files.search";
    node.label = i18n::tr("files-a11y-search");
    node.bounds = m_card;
    node.children.push_back(m_input->accessibility());
    AccessibilityNode list;
    list.role = Role::List;
    list.id = "files.search_results";
    list.bounds = m_card;
    auto const rows = choosable();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        auto const& row = m_rows[rows[k]];
        AccessibilityNode item;
        item.role = Role::ListItem;
        item.bounds = row.rect;
        item.position = static_cast<uint32_t>(k + 1);
        item.set_size = static_cast<uint32_t>(rows.size());
        item.selected = m_highlight ? m_highlight == rows[k] : row.kind == Row::Kind::Entry && m_current_entry == row.index;
        if (row.kind == Row::Kind::Record) {
            auto const& result = m_records[row.index];
            item.id = "search_result:" + result.id;
            item.label = result.title;
            item.description = result.section + " · " + result.detail;
            item.actions.push_back("reveal");
        } else {
            item.id = "search_match:" + std::to_string(row.index);
            item.label = m_item_of ? m_item_of(row.index).first : std::string();
            item.description = i18n::tr("files-search-this-folder");
        }
        list.children.push_back(std::move(item));
    }
    node.children.push_back(std::move(list));
    return node;
}

}
