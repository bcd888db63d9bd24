// The content area of the explorer: the file view in its scroller, or the loading, load-error or
// empty-folder page in its place.
#pragma once

#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/button.hpp"
#include "platform/ui/widgets/empty_state.hpp"
#include "platform/ui/widgets/scrollable.hpp"
#include "views/file_view/file_view.hpp"

#include <functional>
#include <memory>

namespace file_explorer::files_app {

// Files is the starting page, the scrolled file view; the other three take its place.
enum class ContentPage { Loading, Error, Empty, Files };

class ExplorerContent final : public platform::ui::Widget {
public:
    ExplorerContent(command::CommandQueue& commands, std::function<void()> retry);

    // The title and detail are used only by the Loading and Error pages. Choosing a different page
    // from the current one marks the structure dirty.
    void set_page(ContentPage page, std::string title, std::string detail);
    // The empty Trash reads differently from an empty folder.
    void set_in_trash(bool in_trash);
    // Hidden items the empty page counts, with how to show them.
    void set_hidden_count(std::size_t hidden);
    ContentPage page() const { return m_page; }

    // The view is owned by the scroller, so the reference lasts as long as this object.
    views::FileView& file_view() { return *m_file_view; }
    views::FileView const& file_view() const { return *m_file_view; }
    platform::ui::Scrollable& scroller() { return *m_scroll; }
    platform::ui::Scrollable const& scroller() const { return *m_scroll; }
    // The error page's action: the button built with the retry callback passed to the constructor.
    platform::ui::Button* retry_button() { return m_error->action(); }

    void apply_layout(platform::ui::Rect bounds, platform::ui::Context& ctx) override;
    void build_layout(platform::ui::Context& ctx) override;
    void sync(platform::ui::Context& ctx) override;
    void draw(cairo_t* cr, platform::ui::Context& ctx) override;
    platform::ui::EventResult handle_event(platform::ui::Event const& event, platform::ui::Context& ctx) override;
    std::vector<platform::ui::Widget*> children() override;
    platform::ui::CursorShape cursor_shape(platform::ui::Point point) const override;
    platform::ui::AccessibilityNode accessibility() const override;
    bool needs_animation_frame(platform::ui::TimePoint now) const override;
    bool take_structure_dirty() override;

private:
    // The widget of m_page; every forwarded call goes to it.
    platform::ui::Widget& current() const;

    ContentPage m_page = ContentPage::Files;
    std::unique_ptr<platform::ui::EmptyState> m_loading;
    std::unique_ptr<platform::ui::EmptyState> m_error;
    // Held as a plain Widget, yet set_in_trash and set_hidden_count cast it back to the
    // empty-folder page.
    std::unique_ptr<platform::ui::Widget> m_empty;
    std::unique_ptr<platform::ui::Scrollable> m_scroll;
    // Points into m_scroll's child and owns nothing.
    views::FileView* m_file_view = nullptr;
    // Set when the page changes and cleared by take_structure_dirty.
    bool m_dirty = false;
};

}
