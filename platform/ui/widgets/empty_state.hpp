// A page in place of content: a large picture (glyph or spinner), a title, a detail line and an
// optional action button, centred in the area (loading, load error, empty folder).
#pragma once

#include "platform/ui/glyphs.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/button.hpp"
#include "platform/ui/widgets/spinner.hpp"

#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

class EmptyState : public Widget {
public:
    static constexpr double glyph_size = 56;
    // The picture's centre sits this far above the centre of the area.
    static constexpr double picture_rise = 62;

    EmptyState(std::string title, std::string detail);

    EmptyState& with_glyph(Glyph glyph, double size = glyph_size);
    // A turning spinner instead of a glyph.
    EmptyState& with_spinner(double size = Spinner::default_size);
    // The action button, placed under the detail line at its natural size.
    EmptyState& with_action(std::unique_ptr<Button> button);

    void set_title(std::string title);
    void set_detail(std::string detail);
    Button* action() const { return m_action.get(); }

    // Where the parts go inside `area`: the action rectangle is where an outside button belongs too.
    struct Geometry {
        Rect picture;
        Rect title;
        Rect detail;
        Rect action;
    };
    Geometry geometry(Rect area, Theme const& theme, Size action_size) const;

    // Paints the picture, title and detail (not the action button) in `area`.
    void paint(cairo_t* cr, Rect area, Context& ctx) const;

    void build_layout(Context& ctx) override;
    void apply_layout(Rect bounds, Context& ctx) override;
    void draw(cairo_t* cr, Context& ctx) override;
    EventResult handle_event(Event const& event, Context& ctx) override;
    std::vector<Widget*> children() override;
    CursorShape cursor_shape(Point point) const override;
    AccessibilityNode accessibility() const override;
    bool needs_animation_frame(TimePoint now) const override;

private:
    std::string m_title;
    std::string m_detail;
    std::optional<Glyph> m_glyph;
    double m_picture_size = glyph_size;
    bool m_spinner = false;
    std::unique_ptr<Button> m_action;
    bool m_reduced_motion = false;
};

}
