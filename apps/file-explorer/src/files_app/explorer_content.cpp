/*
 * Shows one of four pages in the explorer's content area and passes each widget call on to that
 * page. The constructor builds all four at once: a loading page with a spinner, an error page
 * whose button runs the caller's retry callback, the empty-folder page, and the file view inside a
 * scroller. set_page chooses the page, and current() maps that choice to its widget. Layout, sync,
 * drawing, events, children, cursor and animation all go through current(), so only the shown page
 * is laid out or gets input. Changing the page raises a flag that take_structure_dirty reports
 * once.
 */
#include "files_app/explorer_content.hpp"

#include "i18n/i18n.hpp"
#include "platform/ui/painter.hpp"
#include "views/file_view/empty_folder_page.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;

namespace {

// The empty folder: a quiet glyph and one line, where the rows would be.
class EmptyFolderPage final : public Widget {
public:
    // Keeps a reference to the queue, so the queue must outlive the page.
    explicit EmptyFolderPage(command::CommandQueue& commands)
        : m_commands(commands)
    {
    }
    void set_in_trash(bool in_trash) { m_in_trash = in_trash; }
    void set_hidden_count(std::size_t hidden) { m_hidden = hidden; }
    void draw(cairo_t* cr, Context& ctx) override
    {
        views::paint_empty_folder(cr, m_bounds, m_in_trash, ctx.look(), m_hidden);
    }
    // An empty folder is all empty space: its menu still offers New Folder and Paste.
    EventResult handle_event(Event const& event, Context&) override
    {
        // Only presses inside the page count. Releases, moves and other events return Ignored and
        // stay free for other handlers.
        auto const* b = std::get_if<PointerButtonEvent>(&event);
        if (!b || !b->pressed || !m_bounds.contains(b->position))
            return EventResult::Ignored;
        // A secondary press asks for the context menu and a primary press reports a click on empty
        // space. Any other button is ignored.
        if (b->button == PointerButton::Secondary)
            m_commands.push(command::OpenContextMenu {});
        else if (b->button == PointerButton::Primary)
            m_commands.push(command::ClickEmpty {});
        else
            return EventResult::Ignored;
        return EventResult::Handled;
    }
    AccessibilityNode accessibility() const override
    {
        AccessibilityNode node;
        node.role = Role::Label;
        node.id = "files.empty_folder";
        // The label depends on the trash flag, and the description carries the hint about hidden
        // items.
        node.label = i18n::tr(m_in_trash ? "files-empty-trash" : "files-empty-folder");
        node.description = views::hidden_items_hint(m_hidden);
        node.bounds = m_bounds;
        return node;
    }

private:
    command::CommandQueue& m_commands;
    bool m_in_trash = false;
    std::size_t m_hidden = 0;
};

}

ExplorerContent::ExplorerContent(command::CommandQueue& commands, std::function<void()> retry)
{
    // Titles start empty; set_page fills them in whenever the loading or error page is chosen.
    m_loading = std::make_unique<EmptyState>("", "");
    m_loading->with_spinner(28);
    m_error = std::make_unique<EmptyState>("", "");
    m_error->with_glyph(Glyph::Warning);
    auto button = std::make_unique<Button>("files.retry", i18n::tr("files-try-again"), Glyph::Refresh);
    button->with_style(ButtonStyle::Standard).on_action(std::move(retry));
    m_error->with_action(std::move(button));
    m_empty = std::make_unique<EmptyFolderPage>(commands);
    auto view = std::make_unique<views::FileView>(commands);
    // The raw pointer is taken before ownership moves into the scroller. It stays valid as long as
    // m_scroll owns the view.
    m_file_view = view.get();
    m_scroll = std::make_unique<Scrollable>(std::move(view));
    // Home and End move the selection; the root widget scrolls it into view.
    m_scroll->set_home_end_keys(false);
    m_scroll->with_persisted_offset("files.file_view.offset");
}

void ExplorerContent::set_page(ContentPage page, std::string title, std::string detail)
{
    // Only a real change of page marks the structure dirty. Updating the loading text on the same
    // page does not.
    if (page != m_page)
        m_dirty = true;
    m_page = page;
    // The Empty and Files pages take no title or detail, so the strings passed with them are
    // dropped.
    EmptyState* target = page == ContentPage::Loading ? m_loading.get()
        : page == ContentPage::Error                  ? m_error.get()
                                                      : nullptr;
    if (target) {
        target->set_title(std::move(title));
        target->set_detail(std::move(detail));
    }
}

Widget& ExplorerContent::current() const
{
    switch (m_page) {
    case ContentPage::Loading: return *m_loading;
    case ContentPage::Error: return *m_error;
    case ContentPage::Empty: return *m_empty;
    // Files leaves the switch and ends at the scroller below.
    case ContentPage::Files: break;
    }
    return *m_scroll;
}

void ExplorerContent::build_layout(Context& ctx) { current().build_layout(ctx); }

void ExplorerContent::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    current().apply_layout(bounds, ctx);
}

void ExplorerContent::sync(Context& ctx) { current().sync(ctx); }

void ExplorerContent::draw(cairo_t* cr, Context& ctx)
{
    // The whole area gets the content background first, so any part the page leaves unpainted
    // still matches.
    fill_rect(cr, m_bounds, ctx.look().content_background);
    current().draw(cr, ctx);
}

EventResult ExplorerContent::handle_event(Event const& event, Context& ctx) { return current().handle_event(event, ctx); }

// Only the shown page is listed, so the hidden pages stay out of the widget tree.
std::vector<Widget*> ExplorerContent::children() { return { &current() }; }

CursorShape ExplorerContent::cursor_shape(Point point) const { return current().cursor_shape(point); }

AccessibilityNode ExplorerContent::accessibility() const
{
    // A pane with no label; the page under it is supplied by children().
    AccessibilityNode node;
    node.role = Role::Pane;
    node.id = "files.content";
    node.bounds = m_bounds;
    return node;
}

bool ExplorerContent::needs_animation_frame(TimePoint now) const { return current().needs_animation_frame(now); }

bool ExplorerContent::take_structure_dirty()
{
    // The child is asked first, and always, so its own flag is cleared. Putting the call after the
    // || would skip it whenever m_dirty was already true.
    bool child = current().take_structure_dirty();
    return std::exchange(m_dirty, false) || child;
}

}

namespace file_explorer::files_app {

// The cast relies on m_empty always holding the EmptyFolderPage the constructor creates.
void ExplorerContent::set_in_trash(bool in_trash) { static_cast<EmptyFolderPage*>(m_empty.get())->set_in_trash(in_trash); }

void ExplorerContent::set_hidden_count(std::size_t hidden)
{
    static_cast<EmptyFolderPage*>(m_empty.get())->set_hidden_count(hidden);
}

}
