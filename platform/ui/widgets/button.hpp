// A push button: a label and/or a glyph in one of the toolkit's styles, pressed by pointer, by
// Enter or Space while focused, or by its control id from automation.
#pragma once

#include "platform/ui/glyphs.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/scroll_content.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

enum class ButtonStyle {
    Flat,        // toolbar icon button: no ground until hovered
    Standard,    // neutral raised ground
    Suggested,   // the accent colour, for the one expected action
    Destructive, // the error colour, for actions that lose data
};

// The visual state a button is painted in.
struct ButtonLook {
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
    bool enabled = true;
    bool checked = false;
};

class Button : public Widget, public ScrollContent {
public:
    Button(std::string id, std::string label, std::optional<Glyph> glyph = std::nullopt);

    Button& on_action(std::function<void()> action);
    Button& with_accessible_name(std::string name);
    Button& with_description(std::string description);
    // The action id published on the accessibility node (defaults to "press").
    Button& with_action_id(std::string action_id);
    Button& with_style(ButtonStyle style);
    // Text size before the text scale; the body size unless set.
    Button& with_text_size(double unscaled);
    // Where the glyph and label sit: centred unless set (Start suits list-like buttons).
    Button& with_content_align(TextAlign align);

    std::string const& id() const { return m_id; }
    std::string const& label() const { return m_label; }
    void set_label(std::string label);
    void set_glyph(std::optional<Glyph> glyph) { m_glyph = glyph; }
    void set_enabled(bool enabled);
    bool is_enabled() const { return m_enabled; }
    // A toggle-looking state (e.g. the current view mode); drawn as a pressed ground.
    void set_checked(bool checked) { m_checked = checked; }
    bool is_checked() const { return m_checked; }
    ButtonStyle style() const { return m_style; }
    std::optional<Glyph> glyph() const { return m_glyph; }
    // The natural size of this button under a theme.
    Size natural_size(Theme const& theme) const;

    // Runs the action as a click would; false when disabled.
    bool activate();

    // Paints a button of any style in any rectangle; the sheet's confirm button uses it directly.
    static void paint(cairo_t* cr, Rect rect, std::string_view label, std::optional<Glyph> glyph, ButtonStyle style,
        ButtonLook look, Theme const& theme, double text_size, TextAlign align = TextAlign::Center);
    // The natural size: padding around the label and glyph, at least the theme's control height.
    static Size natural_size(std::string_view label, std::optional<Glyph> glyph, ButtonStyle style, Theme const& theme,
        double text_size);

    void build_layout(Context& ctx) override;
    void apply_layout(Rect bounds, Context& ctx) override;
    void draw(cairo_t* cr, Context& ctx) override;
    EventResult handle_event(Event const& event, Context& ctx) override;
    CursorShape cursor_shape(Point point) const override;
    bool is_focusable() const override { return m_enabled; }
    void set_focus(bool focused) override;
    AccessibilityNode accessibility() const override;
    Size content_size(double viewport_width) const override;

    bool is_hovered() const { return m_hovered; }
    bool is_pressed() const { return m_pressed; }

private:
    std::string m_id;
    std::string m_label;
    std::optional<Glyph> m_glyph;
    std::string m_accessible_name;
    std::string m_description;
    std::string m_action_id = "press";
    std::function<void()> m_action;
    ButtonStyle m_style = ButtonStyle::Standard;
    std::optional<double> m_text_size;
    TextAlign m_align = TextAlign::Center;
    bool m_enabled = true;
    bool m_checked = false;
    bool m_hovered = false;
    bool m_pressed = false;
    Theme const* m_theme = &Theme::standard();
};

// Finds the enabled button with this control id below `root` and activates it.
bool press_button(Widget& root, std::string_view id);

}
