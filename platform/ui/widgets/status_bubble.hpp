// When the status pill shows and how it fades: shown on every change, held for a while, kept while
// the pointer is near it, then faded out (or hidden at once when motion is reduced).
#pragma once

#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widget.hpp"

#include <chrono>
#include <optional>
#include <string_view>

namespace platform::ui {

class StatusBubble {
public:
    static constexpr auto fade_in = std::chrono::milliseconds(150);
    static constexpr auto hold = std::chrono::milliseconds(3000);
    static constexpr auto fade_out = std::chrono::milliseconds(400);

    void set_reduced_motion(bool reduced) { m_reduced_motion = reduced; }
    bool reduced_motion() const { return m_reduced_motion; }

    // The text changed: show the pill (fading in when it was hidden) and restart the hold.
    void poke(TimePoint now);
    // The pointer is near the pill (or the pill must stay readable): a shown pill stays at full
    // strength while hovered and is held again from the moment the hover ends. A hidden pill is
    // not brought back by hovering.
    void set_hover(bool hovered, TimePoint now);
    void hide();

    double alpha(TimePoint now) const;
    bool is_visible(TimePoint now) const;
    // True while the pill is shown and not held by hover, so that a loop that only asks this
    // still fades (or hides) it on time.
    bool needs_frame(TimePoint now) const;
    // True only while the alpha is changing; with next_change a loop can sleep through the hold.
    bool is_fading(TimePoint now) const;
    // The next instant the pill changes without input (fade start or hiding), for sleeping loops.
    std::optional<TimePoint> next_change(TimePoint now) const;
    bool is_hovered() const { return m_hovered; }

    // The pill's text: the theme's small size in the primary text colour.
    static TextStyle pill_style(Theme const& theme);
    // Where the pill goes for this text: the bottom-right corner of `content`, inset by the theme's
    // content margin.
    static Rect pill_rect(Rect content, std::string_view text, Theme const& theme);
    // The band at the bottom of the content the pill floats in, with a little air above it:
    // scrolled content ends with this much room so its last row can come out from under the pill.
    static double bottom_room(Theme const& theme);
    // Draws the pill at the alpha of `now` (at full strength while visible with reduced motion),
    // clipped to the room its shadow needs. Draws nothing for an empty text or a hidden pill.
    void paint(cairo_t* cr, Rect pill, std::string_view text, Theme const& theme, TimePoint now) const;

private:
    double fade_in_alpha(TimePoint now) const;

    bool m_shown = false;
    bool m_hovered = false;
    bool m_reduced_motion = false;
    TimePoint m_fade_in_start {};
    double m_fade_in_from = 0;
    // With no hover, the fade-out starts here.
    TimePoint m_hold_until {};
};

}
