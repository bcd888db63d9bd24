// A single-line text field: caret, selection, word moves, clipboard and IME-safe text entry.
#pragma once

#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widget.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ui {

// Text arrives only through TextInputEvent (what the input method commits); key events edit and
// move. Positions are byte offsets into the UTF-8 text and always fall on grapheme boundaries, so
// an edit never splits a character. Keys while focused: Left/Right (Ctrl: by word, Shift: extend),
// Home/End, Backspace/Delete (Ctrl: by word), Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V. Enter, Escape, Tab,
// Up and Down are left to the owner.
class TextInput : public Widget {
public:
    explicit TextInput(std::string id = "text_input");
    ~TextInput() override;

    TextInput& with_placeholder(std::string placeholder);
    TextInput& with_accessible_name(std::string name);

    std::string const& id() const { return m_id; }
    void set_id(std::string id) { m_id = std::move(id); }
    std::string const& placeholder() const { return m_placeholder; }
    void set_placeholder(std::string placeholder) { m_placeholder = std::move(placeholder); }

    // Replaces the text (made valid single-line UTF-8), caret at the end; not an edit for take_dirty.
    void set_text(std::string_view text);
    std::string const& text() const { return m_text; }
    // True once after the user changed the text.
    bool take_dirty() { return std::exchange(m_dirty, false); }

    std::size_t caret() const { return m_caret; }
    std::size_t anchor() const { return m_anchor; }
    bool has_selection() const { return m_caret != m_anchor; }
    // The selected byte range, start first.
    std::pair<std::size_t, std::size_t> selection() const;
    std::string selected_text() const;
    // Both ends snapped back to the nearest grapheme boundary.
    void set_selection(std::size_t anchor, std::size_t caret);
    void select_all();
    // Replaces the selection with the text as typing would; an edit for take_dirty.
    void insert(std::string_view text);

    // Lays the field out in `bounds` for an owner that draws and routes it itself.
    void apply_layout_external(Rect bounds, Theme const& theme = Theme::standard());

    void apply_layout(Rect bounds, Context& ctx) override;
    void draw(cairo_t* cr, Context& ctx) override;
    EventResult handle_event(Event const& event, Context& ctx) override;
    CursorShape cursor_shape(Point point) const override;
    bool is_focusable() const override { return true; }
    AccessibilityNode accessibility() const override;

    // Byte offset of the grapheme boundary nearest to the x coordinate (in this widget's frame).
    std::size_t offset_at(double x) const;
    // The x coordinate of a byte offset, in this widget's frame.
    double x_of(std::size_t offset) const;

    static constexpr double horizontal_padding = 10;

private:
    struct Layout;

    void rebuild();
    std::size_t next_boundary(std::size_t at) const;
    std::size_t prev_boundary(std::size_t at) const;
    std::size_t next_word_end(std::size_t at) const;
    std::size_t prev_word_start(std::size_t at) const;
    std::size_t snap(std::size_t at) const;
    void move_to(std::size_t to, bool extend);
    void erase(std::size_t from, std::size_t to);
    void keep_caret_visible();
    EventResult handle_key(KeyEvent const& key, Context& ctx);
    EventResult handle_pointer(Event const& event, Context& ctx);
    TextStyle style() const;
    Rect text_box() const;

    std::string m_id;
    std::string m_placeholder;
    std::string m_accessible_name;
    std::string m_text;
    std::size_t m_caret = 0;
    std::size_t m_anchor = 0;
    bool m_dirty = false;
    bool m_dragging = false;
    double m_scroll = 0;
    TimePoint m_last_click {};
    Point m_last_click_at {};
    Theme const* m_theme = &Theme::standard();
    // Byte offsets of every character start plus the end, and per offset its boundary flags.
    std::vector<std::size_t> m_offsets;
    std::vector<uint8_t> m_flags;
    std::unique_ptr<Layout> m_layout;
};

}
