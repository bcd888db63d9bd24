// The window's side of a drag: offering it to the window system, finding the drop target under
// the pointer (a folder row or tile, the parent-folder button, the sidebar) and the drop card.
#include "files_app/file_explorer_widget.hpp"

#include "files_app/drag_log.hpp"
#include "i18n/i18n.hpp"
#include "model/utf8.hpp"
#include "platform/ui/glyphs.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widgets/button.hpp"
#include "views/file_view/file_view.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/toolbar/file_toolbar.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;
using std::filesystem::path;

void FileExplorerWidget::begin_drag(command::BeginDrag const& c)
{
    // Gets the paths being dragged, or nothing when no drag begins.
    auto dragged = m_controller->begin_drag(c, m_last_cursor);
    if (!dragged)
        return;
    if (m_start_file_drag) {
        // The window system gets native path strings, in the order the controller gave them.
        std::vector<std::string> paths;
        for (auto const& p : *dragged)
            paths.push_back(p.native());
        // When the window system takes the drag, the in-app drag ends at once; otherwise it stays
        // in-app and gets its first target from the last cursor position.
        if (m_start_file_drag(paths)) {
            drag_log().info("carrying the drag out of this app as a client drag");
            m_controller->end_drag();
            return;
        }
    }
    update_drop_target(m_last_cursor);
}

void FileExplorerWidget::update_drop_target(Point pointer)
{
    auto const& drag = state().drag;
    auto const& entries = state().entries;
    // Linear search; a folder that is itself being dragged can never be its own drop target.
    auto is_dragged = [&](path const& p) {
        return std::find(drag.dragged.begin(), drag.dragged.end(), p) != drag.dragged.end();
    };
    auto const& view = m_content->file_view();
    if (m_content->page() == ContentPage::Files) {
        auto clip = view.viewport_rect();
        // When the view reports no viewport rectangle, every pointer position is tested against
        // the rows.
        if (!clip || clip->contains(pointer)) {
            // The index is bounds-checked against the entries, since the view may report a row the
            // listing no longer has.
            if (auto index = view.index_at(pointer); index && *index < entries.size()) {
                auto const& entry = entries[*index];
                // A folder row under the pointer takes priority; the sidebar highlight and the up
                // button are not consulted in that case.
                if (entry.is_dir && !is_dragged(path(entry.path))) {
                    m_controller->set_drop_target(path(entry.path), *index, pointer);
                    return;
                }
            }
        }
    }
    // The sidebar lights only for a single dragged folder while the sidebar is not overlaid; this
    // is recomputed on every move, so it clears once the pointer leaves it.
    m_sidebar->set_drop_highlight(drag.dragged.size() == 1 && drag.source_is_folder && !m_shell->sidebar_overlaid()
        && m_sidebar->accepts_drop_at(pointer));
    std::optional<path> target;
    // The parent-folder button is a target only while it is enabled and under the pointer.
    if (auto* up = m_toolbar->button("files.up"); up && up->is_enabled() && up->bounds().contains(pointer))
        target = parent_folder(state().location);
    // Otherwise the target is nullopt, which replaces any earlier target; the pointer is passed on
    // in every case.
    m_controller->set_drop_target(std::move(target), std::nullopt, pointer);
}

void FileExplorerWidget::finish_drag(Point pointer)
{
    // The target is recomputed at the release point rather than trusting the last move.
    update_drop_target(pointer);
    m_sidebar->set_drop_highlight(false);
    // The sidebar flag uses the same overlay and position test as the highlight, without its
    // single-folder condition.
    m_controller->drop(!m_shell->sidebar_overlaid() && m_sidebar->accepts_drop_at(pointer));
}

EventResult FileExplorerWidget::handle_drag_event(Event const& event, Context& ctx)
{
    // While a drag is active, every event is reported handled, so nothing underneath reacts to it.
    if (auto const* move = std::get_if<PointerMoveEvent>(&event)) {
        // Hover follows the pointer as usual, so no row stays lit where the drag left it.
        m_shell->handle_event(event, ctx);
        // Commands the shell queued while handling the hover are discarded, so moving during a
        // drag runs none of them.
        m_commands.clear();
        update_drop_target(move->position);
        m_overlay_changed = true;
        return EventResult::Handled;
    }
    if (auto const* b = std::get_if<PointerButtonEvent>(&event); b && !b->pressed && b->button == PointerButton::Primary) {
        finish_drag(b->position);
        m_overlay_changed = true;
        return EventResult::Handled;
    }
    // Escape cancels without dropping; other events are swallowed unchanged.
    if (auto const* key = std::get_if<KeyEvent>(&event); key && key->pressed && key->key == "Escape") {
        m_controller->end_drag();
        m_sidebar->set_drop_highlight(false);
        m_overlay_changed = true;
    }
    return EventResult::Handled;
}

void FileExplorerWidget::draw_drag_card(cairo_t* cr, Context& ctx)
{
    auto const& drag = state().drag;
    if (drag.phase != DragState::Phase::Active)
        return;
    auto const& theme = ctx.look();
    // Two or more items show a count; a single item shows the source's file name, converted
    // lossily to UTF-8.
    std::string label = drag.dragged.size() >= 2
        ? i18n::tr_args("files-drag-items", { { "count", static_cast<int64_t>(drag.dragged.size()) } })
        : model::lossy_utf8(drag.source.filename().native());
    auto style = TextStyle::themed(theme, theme.text_size_body);
    auto& text = TextRenderer::shared();
    auto size = text.measure(label, style);
    double const padding = 8;
    // The card sits 14 right of and 6 below the pointer. It is the text width plus 44 wide, and at
    // least 30 high: text 14 high gives 14+16=30, text 20 high gives 36.
    double const width = size.width + 44;
    double const height = std::max(30.0, size.height + 2 * padding);
    Rect card { drag.pointer.x + 14, drag.pointer.y + 6, drag.pointer.x + 14 + width, drag.pointer.y + 6 + height };
    panel_shadow(cr, card, theme.panel_radius, theme);
    fill_rounded(cr, card, theme.panel_radius, theme.surface_raised);
    stroke_rounded(cr, card, theme.panel_radius, theme.edge);
    // A 16 by 16 icon, 10 in from the card's left edge and centred vertically.
    Rect icon { card.left + 10, card.center().y - 8, card.left + 26, card.center().y + 8 };
    if (drag.source_is_folder)
        draw_folder_icon(cr, icon, theme.folder);
    else
        draw_glyph(cr, Glyph::File, icon, theme.text_secondary);
    // The label fills the rest of the card, from 8 past the icon to 8 before the right edge.
    text.draw_text(cr, label, Rect { icon.right + 8, card.top, card.right - 8, card.bottom }, style);
}

}
