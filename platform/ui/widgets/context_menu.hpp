// A pop-up menu of entries, separators and submenus, driven by pointer and keyboard and kept inside its viewport.
#pragma once

#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widget.hpp"

#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

struct MenuItem {
    enum class Kind { Entry, Separator };
    Kind kind = Kind::Entry;
    // What take_activation reports; an entry without id is an inert line that only closes the menu.
    std::string id;
    std::string label;
    // Shown right-aligned in the secondary colour, such as "Ctrl+C".
    std::string accelerator;
    bool enabled = true;
    std::vector<MenuItem> submenu;

    static MenuItem entry(std::string id, std::string label) { return { Kind::Entry, std::move(id), std::move(label) }; }
    static MenuItem separator() { return { Kind::Separator }; }
    static MenuItem sub(std::string label, std::vector<MenuItem> items)
    {
        MenuItem m { Kind::Entry, {}, std::move(label) };
        m.submenu = std::move(items);
        return m;
    }
    MenuItem& disabled()
    {
        enabled = false;
        return *this;
    }
    MenuItem& with_accelerator(std::string text)
    {
        accelerator = std::move(text);
        return *this;
    }
    bool is_selectable() const { return kind == Kind::Entry && enabled; }
    bool has_submenu() const { return !submenu.empty(); }
};

// While open the menu takes every pointer and key event (offer them to it first). Up and Down
// move through the enabled entries of the innermost open level and wrap around; Home and End go
// to the first and last; Enter or Space choose; Right opens the highlighted submenu, Left and
// Escape close the innermost level (Escape on the top level closes the menu). A press outside
// every level closes the menu and is consumed. Choosing an entry closes the menu and records its
// id for take_activation; choosing a submenu entry opens the submenu instead.
class ContextMenu : public Widget {
public:
    explicit ContextMenu(std::string id = "menu");

    void push(MenuItem item);
    void clear();
    std::vector<MenuItem> const& items() const { return m_items; }

    // The rectangle every level stays inside; apply_layout sets it to the given bounds. Open levels
    // follow a changed viewport: moved back inside, shortened (they scroll) where it got too low.
    void set_viewport(Rect viewport);
    void set_theme(Theme const& theme) { m_theme = &theme; }
    // Opens with the top-left corner at `at`, flipped to the left or upwards where it would leave
    // the viewport, then shifted inside it. Replaces any open state.
    void open_at(Point at);
    // Opens below a toolbar button: the top-right corner at `top_right`, so the menu lines up with
    // the button's right edge, then shifted inside the viewport.
    void open_end_aligned(Point top_right);
    void close();
    bool is_open() const { return !m_levels.empty(); }

    // The top-level item index under the point (separators included), if the menu is open.
    std::optional<std::size_t> item_at(Point point) const;
    // The id of the entry chosen since the last call, once.
    std::optional<std::string> take_activation();

    // Open levels: 0 is the menu, 1 its open submenu, and so on.
    std::size_t open_levels() const { return m_levels.size(); }
    Rect level_rect(std::size_t level) const { return m_levels.at(level).rect; }
    std::optional<std::size_t> highlighted(std::size_t level) const { return m_levels.at(level).highlight; }

    void apply_layout(Rect bounds, Context& ctx) override;
    void draw_overlay(cairo_t* cr, Context& ctx) override;
    EventResult handle_event(Event const& event, Context& ctx) override;
    CursorShape cursor_shape(Point) const override { return CursorShape::Default; }
    AccessibilityNode accessibility() const override;

    static constexpr double row_height = 32;
    static constexpr double separator_height = 9;
    static constexpr double padding = 6;
    static constexpr double submenu_overlap = 6;

private:
    struct Level {
        std::size_t parent_row = 0; // the row of the level above that opened it
        Rect rect;
        std::vector<Rect> rows;     // unscrolled
        std::optional<std::size_t> highlight;
        double scroll = 0;
    };

    std::vector<MenuItem> const& items_of(std::size_t level) const;
    Level make_level(std::vector<MenuItem> const& items, Point at) const;
    void open_submenu(std::size_t level, std::size_t row, bool highlight_first);
    Rect row_rect(std::size_t level, std::size_t row) const;
    std::optional<std::pair<std::size_t, std::size_t>> hit(Point point) const;
    void choose(std::size_t level, std::size_t row, bool by_keyboard);
    void move_highlight(std::size_t level, int step, bool from_end);
    void keep_visible(std::size_t level);
    void keep_levels_inside();
    EventResult handle_key(KeyEvent const& key);
    EventResult handle_pointer(Event const& event);
    Rect bounds_for_levels() const;
    void draw_level(cairo_t* cr, std::size_t level) const;
    AccessibilityNode level_node(std::size_t level, std::vector<MenuItem> const& items) const;

    std::string m_id;
    std::vector<MenuItem> m_items;
    std::vector<Level> m_levels;
    Rect m_viewport;
    bool m_viewport_set = false;
    Theme const* m_theme = &Theme::standard();
    std::optional<std::string> m_activation;
};

}
