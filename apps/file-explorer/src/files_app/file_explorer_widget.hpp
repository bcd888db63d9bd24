// The root widget: the window's side of the explorer. It builds the child views, routes input to
// the open sheet, the open menu, the views and the key map, draws the overlays (menus, the sheet,
// the status pill, the drag card) and hands every change of state to its ExplorerController.
#pragma once

#include "command/explorer_command.hpp"
#include "files_app/detail_sheet.hpp"
#include "files_app/explorer_content.hpp"
#include "files_app/explorer_controller.hpp"
#include "files_app/explorer_ui.hpp"
#include "files_app/search_panel.hpp"
#include "files_app/status_line.hpp"
#include "platform/ui/host_requests/nearby_host.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/nav_shell.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::services {
class ThumbnailService;
}

namespace platform::ui {
class ContextMenu;
class TextInput;
namespace history {
class HistoryMode;
}
}

namespace file_explorer::views {
class ServiceThumbnails;
class FileToolbar;
class PlacesSidebar;
}

namespace file_explorer::files_app {

// More than this many pixels between press and pointer starts a drag.
inline constexpr double drag_distance = 6;

class FileExplorerWidget final : public platform::ui::Widget,
                                 public platform::ui::nearby::NearbyHost,
                                 private ExplorerUi {
public:
    FileExplorerWidget(std::optional<std::filesystem::path> config_folder, std::filesystem::path home);
    ~FileExplorerWidget() override;

    ExplorerController& controller() { return *m_controller; }
    ExplorerController const& controller() const { return *m_controller; }
    ExplorerState const& state() const { return m_controller->state(); }
    ModalSheet const& sheet() const { return m_sheet; }
    // The toolkit's history mode over the whole window, bound to the controller's history source.
    platform::ui::history::HistoryMode& history_mode() { return *m_history; }
    platform::ui::history::HistoryMode const& history_mode() const { return *m_history; }
    bool menu_open() const;
    void close_sheet() override;
    // Thumbnail requests still being made; none without a thumbnail service.
    std::optional<std::size_t> thumbnails_pending() const;
    // Waits (at most `timeout`) until the thumbnail service has no work left: screenshots.
    void wait_for_thumbnails(std::chrono::milliseconds timeout);

    // Screenshots put the window into a scene's state the way its views do: by pushing commands.
    void perform(command::ExplorerCommand command);
    // The status pill stays shown as if hovered; the places sidebar slides in at narrow widths.
    void pin_status();
    void show_places();

    // Widget protocol.
    std::optional<nlohmann::ordered_json> automation_snapshot() const override;
    void sync(platform::ui::Context& ctx) override;
    void build_layout(platform::ui::Context& ctx) override;
    void apply_layout(platform::ui::Rect bounds, platform::ui::Context& ctx) override;
    void draw(cairo_t* cr, platform::ui::Context& ctx) override;
    void draw_overlay(cairo_t* cr, platform::ui::Context& ctx) override;
    platform::ui::EventResult handle_event(platform::ui::Event const& event, platform::ui::Context& ctx) override;
    std::vector<platform::ui::Widget*> children() override;
    platform::ui::CursorShape cursor_shape(platform::ui::Point point) const override;
    // "Documents — Files": the shown folder by its place name where it has one, then the program.
    std::string window_title() const override;
    platform::ui::AccessibilityNode accessibility() const override;
    platform::ui::InvokeAnswer invoke(std::string_view address, int kind, nlohmann::json const& payload,
        platform::ui::ActionArgs const& args) override;
    platform::ui::InvokeAnswer invoke_effect(std::string_view address, int kind, nlohmann::json const& payload,
        platform::ui::ActionArgs const& args, uint64_t invocation) override;
    std::optional<platform::ui::EffectCompletion> take_effect_completion(uint64_t invocation) override;
    std::vector<platform::ui::Resource> resources() const override;
    std::optional<platform::ui::Resource> lookup_resource(std::string_view id) const override;
    bool needs_animation_frame(platform::ui::TimePoint now) const override;
    bool needs_idle_sync() const override { return m_controller->search_has_work(); }
    bool is_focusable() const override { return m_sheet.is_open(); }
    void set_focus(bool focused) override { m_sheet.set_focus(focused); }
    std::optional<platform::ui::TimePoint> next_wake_deadline() const override;
    bool take_structure_dirty() override;

    // Nearby Send's host request channel (nearby_widget.cpp).
    std::string_view nearby_application_id() const override { return "so.zarn.file-explorer"; }
    std::vector<platform::ui::nearby::Outgoing> drain_nearby_requests(std::chrono::steady_clock::time_point now) override;
    void handle_collab_event(std::uint64_t id, platform::ui::nearby::Response const& response) override;

private:
    // ExplorerUi.
    void open_sheet(DetailSheet sheet) override;
    DetailSheet const* shown_sheet() const override { return m_sheet.sheet(); }
    void open_menu(std::vector<MenuEntry> entries) override;
    void open_follow_up_menu(std::vector<MenuEntry> entries) override;
    void edit_location() override;
    void rename_closed() override;
    void location_loaded() override;
    void show_primary() override;

    // Input (explorer_input.cpp).
    void apply_commands(platform::ui::TimePoint now);
    bool handle_key(platform::ui::KeyEvent const& key);
    bool handle_navigation_key(platform::ui::KeyEvent const& key);
    void move_cursor(std::size_t index, bool extend);
    platform::ui::EventResult handle_rename_event(platform::ui::Event const& event, platform::ui::Context& ctx);
    platform::ui::EventResult handle_menu_event(platform::ui::Event const& event, platform::ui::Context& ctx);
    void hand_focus(platform::ui::Event const& event);
    // Drag (explorer_drag.cpp).
    void begin_drag(command::BeginDrag const& c);
    void update_drop_target(platform::ui::Point pointer);
    void finish_drag(platform::ui::Point pointer);
    platform::ui::EventResult handle_drag_event(platform::ui::Event const& event, platform::ui::Context& ctx);
    void draw_drag_card(cairo_t* cr, platform::ui::Context& ctx);
    // Menus and controls (explorer_chrome.cpp).
    // Menus open at `at` as their top-left corner; toolbar menus (end_aligned) as their top-right.
    void open_menu_items(std::vector<platform::ui::MenuItem> items,
        std::vector<std::optional<command::ExplorerCommand>> commands, platform::ui::Point at, bool end_aligned = false);
    // The view-options menu's "New File" gets the templates of this moment as its submenu.
    void attach_template_submenu(std::vector<platform::ui::MenuItem>& items,
        std::vector<std::optional<command::ExplorerCommand>>& commands);
    void open_entry_menus(std::vector<MenuEntry> entries, platform::ui::Point at);
    void open_toolbar_menu(command::ExplorerCommand const& which);
    // "New File" in the entry menu: the menu opens again with the templates that exist now as its
    // submenu; none left, nothing opens.
    bool open_template_submenu(std::size_t item, bool by_keyboard, platform::ui::Context& ctx);
    platform::ui::InvokeAnswer invoke_control(std::string_view address, nlohmann::json const& payload,
        platform::ui::ActionArgs const& args);
    std::vector<platform::ui::Resource> retry_resources() const;
    // The search field (explorer_search.cpp).
    bool try_open_search(platform::ui::Event const& event);
    platform::ui::EventResult handle_search_event(platform::ui::Event const& event, platform::ui::Context& ctx);
    void sync_search();
    bool editing_text() const;
    // The history target and the activity items in the automation snapshot.
    void add_history_state(nlohmann::ordered_json& snapshot) const;
    // Protocol helpers (explorer_protocol.cpp).
    ContentPage page() const;
    void update_children();
    void sync_places();

    // The controller is built after the children it reports to.
    command::CommandQueue m_commands;
    std::unique_ptr<platform::ui::NavShell> m_shell;
    views::FileToolbar* m_toolbar = nullptr;
    views::PlacesSidebar* m_sidebar = nullptr;
    ExplorerContent* m_content = nullptr;
    std::unique_ptr<platform::ui::TextInput> m_rename_input;
    std::unique_ptr<platform::ui::ContextMenu> m_menu;
    std::vector<std::optional<command::ExplorerCommand>> m_menu_commands;
    // The open entry menu as built, and where it opened, for its template submenu.
    std::vector<MenuEntry> m_menu_entries;
    platform::ui::Point m_menu_origin;
    std::optional<std::filesystem::path> m_pending_favourite_menu;
    ModalSheet m_sheet;
    StatusLine m_status_line;
    bool m_overlay_changed = false;
    platform::ui::Point m_last_cursor;
    uint64_t m_places_shown = 0;
    uint64_t m_remote_shown = 0;
    // The window system's outgoing file drag, taken from the frame context.
    std::function<bool(std::vector<std::string> const&)> m_start_file_drag;
    std::unique_ptr<platform::services::ThumbnailService> m_thumbnail_service;
    std::unique_ptr<views::ServiceThumbnails> m_thumbnails;
    // The search field, and what its folder filter was given: the entries it searched (a new
    // load, or rows replaced, starts the filter again), the catalog size its records came from,
    // and the match it selected last.
    SearchPanel m_search_panel;
    struct SearchItems {
        uint64_t generation = 0;
        void const* data = nullptr;
        std::size_t size = 0;
        bool operator==(SearchItems const&) const = default;
    };
    SearchItems m_search_items;
    std::size_t m_search_catalog_size = 0;
    std::optional<std::size_t> m_search_selected;
    bool m_swallow_slash = false;
    std::unique_ptr<ExplorerController> m_controller;
    std::unique_ptr<platform::ui::history::HistoryMode> m_history;
};

}
