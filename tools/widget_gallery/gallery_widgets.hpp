// Small layout helpers of the widget gallery: a row, a board of fixed places, a theme override
// and a long demo list. Only the gallery uses them.
#pragma once

#include "platform/ui/glyphs.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/scroll_content.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gallery {

using namespace platform::ui;

// Children placed left to right at their natural widths; one child may take the rest.
class Row : public Widget {
public:
    // The returned reference stays valid after later pushes, because the vector moves only the
    // owning pointers and never the widgets; callers use it to adjust a child after handing it
    // over.
    Widget& push(std::unique_ptr<Widget> child, bool stretch = false)
    {
        m_items.push_back({ std::move(child), stretch });
        return *m_items.back().widget;
    }
    Row& with_spacing(double spacing, double padding)
    {
        m_spacing = spacing;
        m_padding = padding;
        return *this;
    }
    void apply_layout(Rect bounds, Context& ctx) override
    {
        m_bounds = bounds;
        // Padding insets only the left and right sides; children are centred vertically in the
        // full height.
        Rect inner = bounds.inset(m_padding, 0);
        // fixed sums the widths of every non-stretch child plus one gap between each neighbouring
        // pair; for six children at spacing 4 that is their widths plus 20.
        double fixed = 0;
        for (auto& item : m_items)
            if (!item.stretch)
                fixed += width_of(item);
        fixed += m_spacing * double(m_items.size() - 1);
        double x = inner.left;
        for (auto& item : m_items) {
            // A stretch child gets the inner width minus fixed, floored at zero: with an inner
            // width of 984 and fixed at 20 it gets 964.
            double w = item.stretch ? std::max(inner.width() - fixed, 0.0) : width_of(item);
            // Non-stretch children take the theme's control height, capped by the inner height; a
            // stretch child takes the full inner height.
            double h = item.stretch ? inner.height() : std::min(ctx.look().control_height, inner.height());
            double y = inner.top + (inner.height() - h) / 2;
            item.widget->apply_layout({ x, y, x + w, y + h }, ctx);
            x += w + m_spacing;
        }
    }
    void draw(cairo_t* cr, Context& ctx) override
    {
        for (auto& item : m_items)
            item.widget->draw(cr, ctx);
    }
    std::vector<Widget*> children() override
    {
        std::vector<Widget*> out;
        for (auto& item : m_items)
            out.push_back(item.widget.get());
        return out;
    }
    AccessibilityNode accessibility() const override
    {
        AccessibilityNode node;
        node.role = Role::Toolbar;
        node.bounds = m_bounds;
        for (auto& item : m_items)
            node.children.push_back(item.widget->accessibility());
        return node;
    }

private:
    struct Item {
        std::unique_ptr<Widget> widget;
        bool stretch;
    };
    // Natural width comes from content_size at width 0, but only for children that also implement
    // ScrollContent; any other child counts as zero wide.
    static double width_of(Item const& item)
    {
        if (auto const* c = dynamic_cast<ScrollContent const*>(item.widget.get()))
            return c->content_size(0).width;
        return 0;
    }
    std::vector<Item> m_items;
    double m_spacing = 6;
    double m_padding = 8;
};

// Children at fixed places, relative to the board's top-left; a painter for the decoration.
class Board : public Widget {
public:
    Widget& place(std::unique_ptr<Widget> child, Rect at)
    {
        m_items.push_back({ std::move(child), at });
        return *m_items.back().widget;
    }
    std::function<void(cairo_t*, Context&, Rect)> decorate;
    std::function<void(cairo_t*, Context&, Rect)> overlay;

    void apply_layout(Rect bounds, Context& ctx) override
    {
        m_bounds = bounds;
        for (auto& item : m_items)
            item.widget->apply_layout(item.at.translated(bounds.left, bounds.top), ctx);
    }
    void draw(cairo_t* cr, Context& ctx) override
    {
        // The decoration is painted first, so the children cover it.
        if (decorate)
            decorate(cr, ctx, m_bounds);
        for (auto& item : m_items)
            item.widget->draw(cr, ctx);
    }
    void draw_overlay(cairo_t* cr, Context& ctx) override
    {
        // Only the overlay callback runs here; the board passes no draw_overlay call on to its
        // children.
        if (overlay)
            overlay(cr, ctx, m_bounds);
    }
    std::vector<Widget*> children() override
    {
        std::vector<Widget*> out;
        for (auto& item : m_items)
            out.push_back(item.widget.get());
        return out;
    }

private:
    struct Item {
        std::unique_ptr<Widget> widget;
        Rect at;
    };
    std::vector<Item> m_items;
};

// Draws its child under another theme (the still spinner of reduced motion).
class Themed : public Widget {
public:
    // The theme is held by pointer only, so it must outlive this widget; the gallery passes a
    // function-local static.
    Themed(std::unique_ptr<Widget> child, Theme const& theme) : m_child(std::move(child)), m_theme(&theme) { }
    void apply_layout(Rect bounds, Context& ctx) override
    {
        m_bounds = bounds;
        // Layout and drawing each run the child on a copy of the context with the theme swapped,
        // leaving the caller's context untouched.
        Context inner = ctx;
        inner.theme = m_theme;
        m_child->apply_layout(bounds, inner);
    }
    void draw(cairo_t* cr, Context& ctx) override
    {
        Context inner = ctx;
        inner.theme = m_theme;
        m_child->draw(cr, inner);
    }

private:
    std::unique_ptr<Widget> m_child;
    Theme const* m_theme;
};

// Rows of a long list, drawn only where visible, to show the scroller and its bar.
class DemoList : public Widget, public ScrollContent {
public:
    static constexpr double row = 36;
    explicit DemoList(int count) : m_count(count) { }
    // Height is row times count, so 200 rows give 7200, at whatever width is offered.
    Size content_size(double width) const override { return { width, row * m_count }; }
    void set_visible_clip(Rect clip) override { m_clip = clip; }
    void draw(cairo_t* cr, Context& ctx) override
    {
        auto const& theme = ctx.look();
        // Only rows meeting the clip are drawn: with the clip 100 to 400 below the list's top,
        // first is int(100/36) = 2 and last is int(400/36) + 1 = 12, clamped to the row count.
        int first = std::max(0, int((m_clip.top - m_bounds.top) / row));
        int last = std::min(m_count, int((m_clip.bottom - m_bounds.top) / row) + 1);
        auto style = TextStyle::themed(theme, theme.text_size_body);
        auto meta = TextStyle::themed(theme, theme.text_size_small);
        meta.color = theme.text_secondary;
        meta.align = TextAlign::End;
        for (int i = first; i < last; ++i) {
            Rect r = Rect::from_xywh(m_bounds.left, m_bounds.top + i * row, m_bounds.width(), row);
            // Row 7 carries a selection highlight, inset 6 across and 2 down.
            if (i == 7)
                fill_rounded(cr, r.inset(6, 2), 6, theme.selection);
            // Every third row, starting with row 0, is a folder showing an item count of i % 9 +
            // 1; the others are ".odt" files of 12 + 7i kB, so row 1 reads "Report 2.odt" and 19
            // kB.
            draw_glyph(cr, i % 3 == 0 ? Glyph::Folder : Glyph::FileText, Rect::from_xywh(r.left + 16, r.top + 10, 16, 16),
                i % 3 == 0 ? theme.folder : theme.text_secondary);
            TextRenderer::shared().draw_text(cr, "Report " + std::to_string(i + 1) + (i % 3 ? ".odt" : ""),
                { r.left + 44, r.top, r.right - 84, r.bottom }, style);
            // The size column runs from 84 to 20 px before the right edge, end-aligned; the name
            // column stops where it begins.
            TextRenderer::shared().draw_text(cr, i % 3 ? std::to_string(12 + i * 7) + " kB" : std::to_string(i % 9 + 1) + " items",
                { r.right - 84, r.top, r.right - 20, r.bottom }, meta);
        }
    }

private:
    int m_count;
    Rect m_clip;
};

}
