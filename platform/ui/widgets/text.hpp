// A label: one piece of text in a theme size and colour role, aligned and ellipsized in its box.
#pragma once

#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/scroll_content.hpp"

#include <optional>
#include <string>

namespace platform::ui {

// Theme text sizes, before the theme's text scale.
enum class TextSize { Small, Body, Title, Heading };
// Theme colour roles for text.
enum class TextTone { Primary, Secondary, Disabled, Accent, Error };

double theme_text_size(Theme const& theme, TextSize size);
Color theme_text_color(Theme const& theme, TextTone tone);

class Text : public Widget, public ScrollContent {
public:
    explicit Text(std::string text, TextSize size = TextSize::Body);

    Text& with_size(TextSize size);
    Text& with_weight(FontWeight weight);
    Text& with_tone(TextTone tone);
    // A colour of its own instead of a theme role.
    Text& with_color(Color color);
    Text& with_align(TextAlign align);
    Text& with_vertical_align(VerticalAlign align);
    Text& with_ellipsize(Ellipsize ellipsize);
    Text& with_max_lines(int lines);
    Text& with_role(Role role);
    // Space kept free left and right of the text inside the box.
    Text& with_inset(double pixels);

    void set_text(std::string text);
    std::string const& text() const { return m_text; }

    // The text style this label draws with under a theme.
    TextStyle style(Theme const& theme) const;

    void build_layout(Context&) override;
    void apply_layout(Rect bounds, Context&) override;
    void draw(cairo_t* cr, Context& ctx) override;
    AccessibilityNode accessibility() const override;
    Size content_size(double viewport_width) const override;

private:
    std::string m_text;
    TextSize m_size = TextSize::Body;
    FontWeight m_weight = FontWeight::Regular;
    TextTone m_tone = TextTone::Primary;
    std::optional<Color> m_color;
    TextAlign m_align = TextAlign::Start;
    VerticalAlign m_vertical = VerticalAlign::Center;
    Ellipsize m_ellipsize = Ellipsize::End;
    int m_max_lines = 1;
    Role m_role = Role::Label;
    double m_inset = 0;
    // The theme of the last layout, for measuring outside a protocol call.
    Theme const* m_theme = &Theme::standard();
};

}
