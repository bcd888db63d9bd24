// The look of every widget: colours, text sizes and scale, motion and the shared metrics.
#pragma once

#include "platform/ui/geometry.hpp"

#include <string>

namespace platform::ui {

struct Theme {
    // Surfaces and text.
    Color window_background = Color::rgb(0xfafafb);
    Color content_background = Color::rgb(0xffffff);
    Color sidebar_background = Color::rgb(0xf1f2f4);
    Color toolbar_background = Color::rgb(0xf6f6f7);
    Color text = Color::rgb(0x1f2328);
    Color text_secondary = Color::rgb(0x5e6670);
    Color text_disabled = Color::rgb(0xa3a9b1);
    Color separator = Color::rgb(0xdfe2e6);
    Color border = Color::rgb(0xd0d4da);
    Color hover = Color::rgb(0x1f2328, 0.06);
    Color pressed = Color::rgb(0x1f2328, 0.12);
    // One accent colour: selection, focus ring, primary buttons.
    Color accent = Color::rgb(0x3574e3);
    Color accent_text = Color::rgb(0xffffff);
    Color selection = Color::rgb(0x3574e3, 0.16);
    Color focus_ring = Color::rgb(0x3574e3, 0.9);
    Color error = Color::rgb(0xc4314b);
    Color warning = Color::rgb(0xc77c02);
    Color success = Color::rgb(0x2e8540);
    Color folder = Color::rgb(0x5b8def);
    Color scrim = Color::rgb(0x000000, 0.32);
    Color shadow = Color::rgb(0x000000, 0.14);
    // Floating panels (sheets, menus, pills) and the hairline around them and around images.
    Color surface_raised = Color::rgb(0xffffff);
    Color edge = Color::rgb(0x000000, 0.11);

    // Text: family and sizes in logical pixels, before the text scale.
    std::string font_family = "DejaVu Sans";
    double text_size_small = 11.0;
    double text_size_body = 13.0;
    double text_size_title = 16.0;
    double text_size_heading = 20.0;
    double text_scale = 1.0;

    bool reduced_motion = false;

    double content_margin = 16.0;
    double panel_radius = 8.0;
    double control_height = 34.0;
    double line_width = 1.5;

    double scaled(double text_size) const { return text_size * text_scale; }

    static Theme const& standard();
    // The screenshot theme: the standard look with motion off, so shots are repeatable.
    static Theme const& shot();
};

}
