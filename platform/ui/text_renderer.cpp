/*
 * Lays out and draws text with Pango on Cairo, keeping built layouts in a least-recently-used
 * cache keyed by everything that shapes them. Each public method bounds its text, replaces invalid
 * UTF-8, takes the one mutex and asks Impl for a layout. fitted picks the natural one-line layout,
 * or a wrapped or ellipsized one for the width at hand. get returns a cached layout or builds,
 * measures and caches a new one. draw_text places the layout in its box, snaps its y to device
 * pixels and clips only when the ink spills over.
 */
#include "platform/ui/text_renderer.hpp"

#include "platform/ui/theme.hpp"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps a few caches alive until exit; they are not ours to free.
extern "C" char const* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// print_suppressions=0 keeps the leak report from listing the suppressions it applied.
extern "C" char const* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace platform::ui {

TextStyle TextStyle::themed(Theme const& theme, double unscaled_size)
{
    TextStyle style;
    style.size = theme.scaled(unscaled_size);
    style.color = theme.text;
    style.family = theme.font_family;
    return style;
}

std::string sanitize_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    char const* p = text.data();
    char const* const end = text.data() + text.size();
    while (p < end) {
        char const* valid_end = nullptr;
        // Copies the longest valid stretch, puts one U+FFFD in place of the byte where validation
        // stopped and resumes after that byte, so each stop costs one byte and one replacement.
        g_utf8_validate(p, end - p, &valid_end);
        out.append(p, valid_end);
        // The whole remainder was valid.
        if (valid_end == end)
            break;
        out.append("\xEF\xBF\xBD");
        p = valid_end + 1;
    }
    return out;
}

namespace {

    constexpr std::size_t default_capacity = 2048;

    // Longer text is cut (at a character boundary) before layout; Pango takes int lengths.
    constexpr std::size_t max_text_bytes = std::size_t(1) << 20;

    std::string_view bounded(std::string_view text)
    {
        if (text.size() <= max_text_bytes)
            return text;
        // The cut is at 1 MiB; while the byte at the cut is a UTF-8 continuation byte the cut
        // moves back, so no character is split.
        std::size_t n = max_text_bytes;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        return text.substr(0, n);
    }

    bool is_clean_utf8(std::string_view text)
    {
        return text.empty() || g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
    }

    // Everything that changes a layout's shape; colour and position do not.
    struct KeyView {
        // For lookups these views point at the caller's strings; get copies both strings into the
        // entry before a key is stored.
        std::string_view text;
        std::string_view family;
        double size = 0;
        int weight = 0;
        int ellipsize = 0;
        int align = 0;
        int max_lines = 1;
        int width = -1; // Pango units; -1 = unconstrained
        bool operator==(KeyView const&) const = default;
    };

    struct KeyHash {
        std::size_t operator()(KeyView const& k) const
        {
            std::size_t h = std::hash<std::string_view> {}(k.text);
            auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
            mix(std::hash<std::string_view> {}(k.family));
            mix(std::hash<double> {}(k.size));
            // The four enum-sized ints are packed into 4-bit fields before mixing; larger values
            // overlap, which only adds collisions, since equality compares every member.
            mix(static_cast<std::size_t>(k.weight) | static_cast<std::size_t>(k.ellipsize) << 4
                | static_cast<std::size_t>(k.align) << 8 | static_cast<std::size_t>(k.max_lines) << 12);
            mix(std::hash<int> {}(k.width));
            return h;
        }
    };

    struct Entry {
        std::string text;
        std::string family;
        KeyView key;
        PangoLayout* layout = nullptr;
        Rect logical; // relative to the layout origin, logical pixels
        Rect ink;
    };

    Rect to_rect(PangoRectangle const& r)
    {
        // Pango rectangles are x, y, width and height in Pango units; Rect takes left, top, right
        // and bottom in pixels.
        double const s = PANGO_SCALE;
        return { r.x / s, r.y / s, (r.x + r.width) / s, (r.y + r.height) / s };
    }

    int pango_weight(int weight)
    {
        switch (static_cast<FontWeight>(weight)) {
        case FontWeight::Semibold:
            return PANGO_WEIGHT_SEMIBOLD;
        case FontWeight::Bold:
            return PANGO_WEIGHT_BOLD;
        default:
            return PANGO_WEIGHT_NORMAL;
        }
    }

    PangoEllipsizeMode pango_ellipsize(int mode)
    {
        switch (static_cast<Ellipsize>(mode)) {
        case Ellipsize::Start:
            return PANGO_ELLIPSIZE_START;
        case Ellipsize::Middle:
            return PANGO_ELLIPSIZE_MIDDLE;
        case Ellipsize::End:
            return PANGO_ELLIPSIZE_END;
        default:
            return PANGO_ELLIPSIZE_NONE;
        }
    }

    PangoAlignment pango_alignment(int align)
    {
        switch (static_cast<TextAlign>(align)) {
        case TextAlign::Center:
            return PANGO_ALIGN_CENTER;
        case TextAlign::End:
            return PANGO_ALIGN_RIGHT;
        default:
            return PANGO_ALIGN_LEFT;
        }
    }

    int to_pango_width(double width)
    {
        // A non-finite width means no constraint (-1). A finite one is converted to Pango units,
        // floored and kept within 1 to 1e9, so zero or negative widths still constrain and the int
        // cast cannot overflow.
        if (!std::isfinite(width))
            return -1;
        return static_cast<int>(std::clamp(std::floor(width * PANGO_SCALE), 1.0, 1.0e9));
    }

    // Rounds a user-space y to the device pixel grid so baselines stay sharp at any scale.
    double snap_y(cairo_t* cr, double y)
    {
        // Converting to device space, rounding and converting back puts y on a whole device pixel:
        // at scale 2, y = 10.3 becomes 20.6, then 21, then 10.5.
        double dx = 0, dy = y;
        cairo_user_to_device(cr, &dx, &dy);
        dy = std::round(dy);
        cairo_device_to_user(cr, &dx, &dy);
        return dy;
    }

}

struct TextRenderer::Impl {
    mutable std::mutex mutex;
    PangoFontMap* font_map = nullptr;
    PangoContext* context = nullptr;
    // List iterators stay valid across splice and across erasing other nodes, which lets index
    // hold them.
    std::list<Entry> entries; // most recently used first
    std::unordered_map<KeyView, std::list<Entry>::iterator, KeyHash> index;
    std::size_t capacity = default_capacity;

    Impl()
    {
        font_map = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(font_map), 96.0);
        context = pango_font_map_create_context(font_map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
    }

    ~Impl()
    {
        clear();
        g_object_unref(context);
        g_object_unref(font_map);
    }

    void clear()
    {
        index.clear();
        for (auto& e : entries)
            g_object_unref(e.layout);
        entries.clear();
    }

    void trim()
    {
        // Evicts from the back, where the least recently used entries are; after
        // set_cache_capacity lowers the capacity it may evict many at once.
        while (entries.size() > capacity && !entries.empty()) {
            index.erase(entries.back().key);
            g_object_unref(entries.back().layout);
            entries.pop_back();
        }
    }

    Entry const& get(KeyView const& key)
    {
        if (auto it = index.find(key); it != index.end()) {
            // splice moves the node to the front without invalidating the iterator stored in
            // index.
            entries.splice(entries.begin(), entries, it->second);
            return *it->second;
        }
        entries.emplace_front();
        Entry& e = entries.front();
        e.text.assign(key.text);
        e.family.assign(key.family);
        e.key = key;
        // Repointing the views at the entry's own strings keeps the stored index key valid after
        // the caller's text is gone.
        e.key.text = e.text;
        e.key.family = e.family;
        e.layout = build(e.key);
        PangoRectangle ink {}, logical {};
        pango_layout_get_extents(e.layout, &ink, &logical);
        e.ink = to_rect(ink);
        e.logical = to_rect(logical);
        index.emplace(e.key, entries.begin());
        // The new entry is at the front and capacity is at least 1, so trim never evicts it. The
        // returned reference lasts until a later get evicts that entry.
        trim();
        return entries.front();
    }

    PangoLayout* build(KeyView const& key)
    {
        PangoLayout* layout = pango_layout_new(context);
        PangoFontDescription* font = pango_font_description_new();
        std::string family(key.family);
        pango_font_description_set_family(font, family.c_str());
        pango_font_description_set_weight(font, static_cast<PangoWeight>(pango_weight(key.weight)));
        pango_font_description_set_absolute_size(font, key.size * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);

        // One line means newlines do not start paragraphs; several lines, or 0 for unlimited, wrap
        // at word and then character boundaries.
        if (key.max_lines == 1) {
            pango_layout_set_single_paragraph_mode(layout, TRUE);
        } else {
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_alignment(layout, pango_alignment(key.align));
            // A name broken across lines must not gain a hyphen it does not have.
            PangoAttrList* attributes = pango_attr_list_new();
            pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
            pango_layout_set_attributes(layout, attributes);
            pango_attr_list_unref(attributes);
        }
        // -1 leaves the width free, so ellipsizing and line limits apply only when a width is set.
        pango_layout_set_width(layout, key.width);
        if (key.width > 0) {
            pango_layout_set_ellipsize(layout, pango_ellipsize(key.ellipsize));
            // A negative height asks Pango for at most that many lines per paragraph.
            if (key.max_lines > 0)
                pango_layout_set_height(layout, -key.max_lines);
        }
        pango_layout_set_text(layout, key.text.data(), static_cast<int>(key.text.size()));
        return layout;
    }

    static KeyView key_for(std::string_view text, TextStyle const& style)
    {
        KeyView k;
        k.text = text;
        k.family = style.family;
        // A non-finite size falls back to 13 and others are kept within 1 to 1000. Ellipsize,
        // align and width keep their defaults, so every natural layout of one text and style
        // shares one key.
        k.size = std::isfinite(style.size) ? std::clamp(style.size, 1.0, 1000.0) : 13.0;
        k.weight = static_cast<int>(style.weight);
        // A negative line count becomes 0, which means unlimited.
        k.max_lines = std::max(style.max_lines, 0);
        return k;
    }

    // The layout to show text within max_width: the natural one when it fits, else one wrapped or ellipsized.
    Entry const& fitted(std::string_view text, TextStyle const& style, double max_width)
    {
        KeyView key = key_for(text, style);
        if (key.max_lines == 1) {
            Entry const& natural = get(key);
            // When ellipsizing is off, a line wider than max_width is returned as is and
            // overflows; draw_text clips it.
            if (natural.logical.width() <= max_width || style.ellipsize == Ellipsize::None)
                return natural;
            key.ellipsize = static_cast<int>(style.ellipsize);
            key.width = to_pango_width(max_width);
            // A second cached layout, constrained to the width and ellipsized in the style's mode.
            return get(key);
        }
        key.width = to_pango_width(max_width);
        if (key.width > 0) {
            // Pango ellipsizes every paragraph to one line when no line count is set; unlimited text only wraps.
            key.ellipsize = key.max_lines > 0 ? static_cast<int>(style.ellipsize) : 0;
            key.align = static_cast<int>(style.align);
        }
        return get(key);
    }
};

TextRenderer::TextRenderer()
    : m_impl(std::make_unique<Impl>())
{
}

TextRenderer::~TextRenderer() = default;

TextRenderer& TextRenderer::shared()
{
    static TextRenderer renderer;
    return renderer;
}

void TextRenderer::draw_text(cairo_t* cr, std::string_view text, Rect box, TextStyle const& style)
{
    if (box.is_empty() || text.empty() || !cr)
        return;
    text = bounded(text);
    std::string clean;
    if (!is_clean_utf8(text)) {
        clean = sanitize_utf8(text);
        text = clean;
    }

    std::lock_guard lock(m_impl->mutex);
    Entry const& e = m_impl->fitted(text, style, box.width());

    double const w = e.logical.width();
    double const h = e.logical.height();
    // Wrapped text is aligned by Pango within the box width; a single line is placed here.
    double x = box.left;
    // Subtracting logical.left puts the layout's logical left edge on box.left. Center then adds
    // half the spare width: a box 100 wide and text 60 wide gives x + 20.
    if (style.max_lines == 1) {
        x -= e.logical.left;
        if (style.align == TextAlign::Center)
            x += (box.width() - w) / 2;
        else if (style.align == TextAlign::End)
            x += box.width() - w;
    }
    double y = box.top - e.logical.top;
    // Text taller than its box shows its beginning.
    if (style.vertical == VerticalAlign::Center && h < box.height())
        y += (box.height() - h) / 2;
    else if (style.vertical == VerticalAlign::Bottom && h < box.height())
        y += box.height() - h;
    // Snapping after alignment keeps the baseline sharp whatever the vertical offset.
    y = snap_y(cr, y);

    Rect const ink = e.ink.translated(x, y);
    // The clip is set up only when ink reaches outside the box, as with overflowing lines or
    // glyphs that overhang.
    bool const clip = ink.left < box.left || ink.top < box.top || ink.right > box.right || ink.bottom > box.bottom;

    // save and restore confine the clip and the source colour to this call.
    cairo_save(cr);
    if (clip) {
        cairo_rectangle(cr, box.left, box.top, box.width(), box.height());
        cairo_clip(cr);
    }
    cairo_set_source_rgba(cr, style.color.r, style.color.g, style.color.b, style.color.a);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, e.layout);
    cairo_restore(cr);
}

Size TextRenderer::measure(std::string_view text, TextStyle const& style, double max_width)
{
    // Empty text measures as zero wide but one line tall.
    if (text.empty())
        return { 0, line_height(style) };
    text = bounded(text);
    std::string clean;
    if (!is_clean_utf8(text)) {
        clean = sanitize_utf8(text);
        text = clean;
    }
    // NaN becomes the unlimited width and a negative width becomes 0. The returned width is capped
    // at max_width even when the layout is wider.
    max_width = std::isnan(max_width) ? unlimited : std::max(max_width, 0.0);

    std::lock_guard lock(m_impl->mutex);
    Entry const& e = m_impl->fitted(text, style, max_width);
    return { std::min(std::ceil(e.logical.width()), max_width), std::ceil(e.logical.height()) };
}

double TextRenderer::line_height(TextStyle const& style)
{
    std::lock_guard lock(m_impl->mutex);
    // "Ag" has both an ascender and a descender, so its one-line height stands for a full line of
    // the style.
    KeyView key = Impl::key_for("Ag", style);
    key.max_lines = 1;
    return std::ceil(m_impl->get(key).logical.height());
}

double TextRenderer::baseline(TextStyle const& style)
{
    std::lock_guard lock(m_impl->mutex);
    KeyView key = Impl::key_for("Ag", style);
    key.max_lines = 1;
    // Pango reports the first line's baseline in Pango units; dividing by PANGO_SCALE gives pixels
    // from the layout's top.
    return pango_layout_get_baseline(m_impl->get(key).layout) / double(PANGO_SCALE);
}

std::size_t TextRenderer::cached_layouts() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->entries.size();
}

void TextRenderer::clear_cache()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->clear();
}

void TextRenderer::set_cache_capacity(std::size_t entries)
{
    std::lock_guard lock(m_impl->mutex);
    // The capacity is kept at least 1 so a new entry survives its own trim, and the cache is
    // trimmed at once.
    m_impl->capacity = std::max<std::size_t>(entries, 1);
    m_impl->trim();
}

}
