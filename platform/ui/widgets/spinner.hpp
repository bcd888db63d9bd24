// A busy indicator: a turning arc, or a still ring of graded ticks when motion is reduced.
#pragma once

#include "platform/ui/widget.hpp"

#include <string>

namespace platform::ui {

class Spinner : public Widget {
public:
    static constexpr double default_size = 28;

    explicit Spinner(double size = default_size) : m_size(size) { }

    Spinner& with_accessible_name(std::string name);
    double size() const { return m_size; }
    void set_size(double size) { m_size = size; }
    // A spinner that is not spinning draws nothing and asks for no frames.
    void set_active(bool active) { m_active = active; }
    bool is_active() const { return m_active; }

    // Paints a spinner of `size` centred at `center`; `phase` (0..1) is ignored with reduced motion.
    static void paint(cairo_t* cr, Point center, double size, double phase, Color color, bool reduced_motion);
    // One turn per period, from the frame time.
    static double phase_at(TimePoint now);

    void apply_layout(Rect bounds, Context& ctx) override;
    void draw(cairo_t* cr, Context& ctx) override;
    AccessibilityNode accessibility() const override;
    bool needs_animation_frame(TimePoint now) const override;

private:
    double m_size = default_size;
    bool m_active = true;
    bool m_reduced_motion = false;
    std::string m_accessible_name;
};

}
