// A text field with a completion list below it: the owner supplies candidates for the typed text.
#pragma once

#include "platform/ui/glyphs.hpp"
#include "platform/ui/widgets/text_input.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::ui {

struct Completion {
    std::string label;        // shown in the list
    std::string replacement;  // the field's text once chosen
    std::optional<Glyph> glyph;
};

using CompletionProvider = std::function<std::vector<Completion>(std::string_view text)>;

// How an edit ended: Enter with the text, or Escape without one.
struct AutocompleteOutcome {
    bool submitted = false;
    std::string text;
};

// The candidates whose label starts with `typed`, ignoring case, in their order: a provider for
// fixed lists.
std::vector<Completion> filter_completions(std::span<Completion const> candidates, std::string_view typed);

// While editing, Down and Up move through the list (Down from the field enters it at the top,
// both stop at the ends, Up from the first entry returns to the field); Enter or Tab on an entry
// takes its replacement and asks again, Tab without one takes the first; Enter without one
// submits the text; Escape ends the edit without a text. Every change of the text asks the
// provider again.
class Autocomplete : public Widget {
public:
    Autocomplete();

    Autocomplete& with_id(std::string id);
    Autocomplete& with_placeholder(std::string placeholder);

    // Starts editing `text` (all selected, so typing replaces it) with this provider.
    void begin_edit(std::string_view text, CompletionProvider provider);
    // Replaces the text, caret at the end, and asks the provider again.
    void set_text(std::string_view text);
    // Ends editing: hides the list and forgets the text and any outcome.
    void close();
    bool is_editing() const { return m_editing; }
    std::optional<AutocompleteOutcome> take_outcome();

    TextInput& input() { return m_input; }
    TextInput const& input() const { return m_input; }
    std::vector<Completion> const& completions() const { return m_completions; }
    std::optional<std::size_t> highlighted() const { return m_highlight; }
    bool list_visible() const { return m_editing && !m_completions.empty(); }
    // Where the list is drawn (empty when hidden); it stays inside the viewport.
    Rect list_rect() const;
    void set_viewport(Rect viewport) { m_viewport = viewport; }

    void apply_layout(Rect bounds, Context& ctx) override;
    void draw(cairo_t* cr, Context& ctx) override;
    void draw_overlay(cairo_t* cr, Context& ctx) override;
    EventResult handle_event(Event const& event, Context& ctx) override;
    CursorShape cursor_shape(Point point) const override;
    bool is_focusable() const override { return m_editing; }
    void set_focus(bool focused) override;
    AccessibilityNode accessibility() const override;

    static constexpr std::size_t visible_rows = 8;
    static constexpr double row_height = 32;
    static constexpr double list_padding = 6;
    static constexpr double list_gap = 4;

private:
    void refresh();
    void accept(std::size_t index);
    void set_highlight(std::optional<std::size_t> index);
    std::optional<std::size_t> row_at(Point point) const;
    Rect row_rect(std::size_t index) const;
    EventResult handle_key(KeyEvent const& key, Context& ctx);

    TextInput m_input;
    CompletionProvider m_provider;
    std::vector<Completion> m_completions;
    std::optional<std::size_t> m_highlight;
    std::size_t m_first_row = 0;
    std::optional<AutocompleteOutcome> m_outcome;
    bool m_editing = false;
    Rect m_viewport;
    Theme const* m_theme = &Theme::standard();
};

}
