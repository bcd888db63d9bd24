#include "views/file_view/file_view.hpp"

#include "i18n/i18n.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"

#include <algorithm>
#include <cmath>

namespace file_explorer::views {

using namespace platform::ui;

namespace {

constexpr double base_row_height = 36;
constexpr double top_padding = 6;
constexpr double size_column = 110;
constexpr double modified_column = 170;

}

Glyph glyph_for(model::FileEntry const& entry)
{
    if (entry.is_dir)
        return Glyph::Folder;
    std::string_view mime = entry.mime;
    if (mime.starts_with("image/"))
        return Glyph::FileImage;
    if (mime.starts_with("audio/"))
        return Glyph::FileAudio;
    if (mime.starts_with("video/"))
        return Glyph::FileVideo;
    if (mime == "application/pdf")
        return Glyph::FilePdf;
    if (mime == "application/epub+zip")
        return Glyph::FileEbook;
    if (mime == "application/zip" || mime == "application/x-tar" || mime == "application/gzip"
        || mime == "application/x-compressed-tar" || mime == "application/x-7z-compressed")
        return Glyph::FileArchive;
    if (mime.find("spreadsheet") != std::string_view::npos || mime == "text/csv")
        return Glyph::FileSpreadsheet;
    if (mime.find("presentation") != std::string_view::npos)
        return Glyph::FilePresentation;
    if (mime.find("wordprocessing") != std::string_view::npos || mime == "application/msword"
        || mime.find("opendocument.text") != std::string_view::npos)
        return Glyph::FileText;
    if (mime.starts_with("text/x-") || mime == "application/json" || mime == "application/javascript"
        || mime == "text/rust")
        return Glyph::FileCode;
    if (mime.starts_with("text/"))
        return Glyph::FileText;
    return Glyph::File;
}

FileView::FileView(command::CommandQueue& commands)
    : m_commands(commands)
{
}

void FileView::set_model(std::vector<model::FileEntry> const* entries, SelectionModel const* selection, int zoom_level)
{
    m_entries = entries;
    m_selection = selection;
    m_zoom = zoom_level;
    if (m_hover && (!m_entries || *m_hover >= m_entries->size()))
        m_hover.reset();
}

double FileView::scale() const { return std::clamp(1.0 + 0.15 * m_zoom, 0.5, 3.0); }

double FileView::row_height() const { return std::round(base_row_height * scale()); }

Size FileView::content_size(double viewport_width) const
{
    std::size_t count = m_entries ? m_entries->size() : 0;
    return { viewport_width, top_padding * 2 + row_height() * static_cast<double>(count) };
}

void FileView::apply_layout(Rect bounds, Context&)
{
    m_bounds = bounds;
    m_laid_out = true;
    if (m_clip.is_empty())
        m_clip = bounds;
}

Rect FileView::row_rect(std::size_t index) const
{
    double top = m_bounds.top + top_padding + row_height() * static_cast<double>(index);
    return { m_bounds.left + 8, top, m_bounds.right - 8, top + row_height() };
}

std::optional<std::size_t> FileView::index_at(Point point) const
{
    if (!m_entries || !m_bounds.contains(point) || !m_clip.contains(point))
        return std::nullopt;
    double y = point.y - m_bounds.top - top_padding;
    if (y < 0)
        return std::nullopt;
    auto index = static_cast<std::size_t>(y / row_height());
    if (index >= m_entries->size() || !row_rect(index).contains(point))
        return std::nullopt;
    return index;
}

std::optional<Rect> FileView::viewport_rect() const
{
    if (!m_laid_out)
        return std::nullopt;
    return m_clip;
}

std::optional<Rect> FileView::content_rect() const
{
    if (!m_laid_out)
        return std::nullopt;
    return m_bounds;
}

void FileView::draw(cairo_t* cr, Context& ctx)
{
    auto const& theme = ctx.look();
    fill_rect(cr, m_clip, theme.content_background);
    if (!m_entries || m_entries->empty())
        return;
    double h = row_height();
    double first = std::floor((m_clip.top - m_bounds.top - top_padding) / h);
    double last = std::ceil((m_clip.bottom - m_bounds.top - top_padding) / h);
    auto begin = static_cast<std::size_t>(std::max(0.0, first));
    auto end = std::min(m_entries->size(), static_cast<std::size_t>(std::max(0.0, last)));
    cairo_save(cr);
    cairo_rectangle(cr, m_clip.left, m_clip.top, m_clip.width(), m_clip.height());
    cairo_clip(cr);
    for (auto i = begin; i < end; ++i)
        draw_row(cr, ctx, i);
    cairo_restore(cr);
}

void FileView::draw_row(cairo_t* cr, Context& ctx, std::size_t index)
{
    auto const& theme = ctx.look();
    auto const& entry = (*m_entries)[index];
    Rect row = row_rect(index);
    bool selected = m_selection && m_selection->is_selected(index);
    if (selected)
        fill_rounded(cr, row, 6, theme.selection);
    else if (m_hover == index)
        fill_rounded(cr, row, 6, theme.hover);
    if (selected && m_selection->primary() == index && has_focus())
        focus_ring(cr, row, 6, theme);

    double s = scale();
    double icon = std::round(20 * s);
    Rect icon_box = Rect::from_xywh(row.left + 10, row.top + (row.height() - icon) / 2, icon, icon);
    if (entry.is_dir)
        draw_folder_icon(cr, icon_box.inset(-1), theme.folder);
    else
        draw_glyph(cr, glyph_for(entry), icon_box, theme.text_secondary);

    auto& text = TextRenderer::shared();
    auto style = TextStyle::themed(theme, theme.text_size_body * s);
    style.color = theme.text;
    style.ellipsize = Ellipsize::Middle;
    style.vertical = VerticalAlign::Center;
    bool wide = row.width() > 520;
    double name_right = row.right - 12 - (wide ? size_column + modified_column : 0);
    text.draw_text(cr, entry.name, { icon_box.right + 12, row.top, name_right, row.bottom }, style);
    if (!wide)
        return;
    auto detail = TextStyle::themed(theme, theme.text_size_body * s);
    detail.color = theme.text_secondary;
    detail.vertical = VerticalAlign::Center;
    detail.align = TextAlign::End;
    std::string size_text = entry.is_dir ? std::string("—") : i18n::format_bytes(entry.size);
    text.draw_text(cr, size_text, { name_right, row.top, name_right + size_column - 16, row.bottom }, detail);
    detail.align = TextAlign::Start;
    std::string when = entry.modified ? i18n::format_local_time(*entry.modified) : i18n::tr("files-time-unknown");
    text.draw_text(cr, when, { name_right + size_column + 8, row.top, row.right - 8, row.bottom }, detail);
}

EventResult FileView::handle_event(Event const& event, Context&)
{
    if (auto const* move = std::get_if<PointerMoveEvent>(&event)) {
        m_hover = index_at(move->position);
        return EventResult::Ignored;
    }
    auto const* button = std::get_if<PointerButtonEvent>(&event);
    if (!button || !button->pressed || button->button != PointerButton::Primary)
        return EventResult::Ignored;
    if (!m_bounds.contains(button->position) || !m_clip.contains(button->position))
        return EventResult::Ignored;
    if (auto index = index_at(button->position))
        m_commands.push(command::ClickItem { *index, has_primary(button->mods), (button->mods & ModShift) != 0 });
    else
        m_commands.push(command::ClickEmpty {});
    return EventResult::Handled;
}

CursorShape FileView::cursor_shape(Point) const { return CursorShape::Default; }

AccessibilityNode FileView::accessibility() const
{
    AccessibilityNode node;
    node.role = Role::List;
    node.id = "file_view";
    node.label = i18n::tr("files-a11y-list");
    node.bounds = m_clip;
    if (!m_entries)
        return node;
    // Only the rows on screen are described, so a folder of a million items stays cheap.
    double h = row_height();
    auto begin = static_cast<std::size_t>(std::max(0.0, std::floor((m_clip.top - m_bounds.top - top_padding) / h)));
    auto end = std::min(m_entries->size(),
        static_cast<std::size_t>(std::max(0.0, std::ceil((m_clip.bottom - m_bounds.top - top_padding) / h))));
    for (auto i = begin; i < end; ++i) {
        auto const& entry = (*m_entries)[i];
        AccessibilityNode row;
        row.role = Role::ListItem;
        row.id = "file_row:" + entry.name;
        row.label = entry.name;
        row.description = i18n::tr(entry.is_dir ? "files-a11y-folder" : "files-a11y-file");
        row.bounds = row_rect(i);
        row.selected = m_selection && m_selection->is_selected(i);
        row.position = static_cast<uint32_t>(i + 1);
        row.set_size = static_cast<uint32_t>(m_entries->size());
        node.children.push_back(std::move(row));
    }
    return node;
}

}
