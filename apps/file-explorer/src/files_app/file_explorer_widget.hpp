// The root widget: the one owner of the location, its history, the shown entries, the
// presentation settings and every child view; everything the user does ends in its operations.
#pragma once

#include "command/explorer_command.hpp"
#include "files_app/background_job.hpp"
#include "files_app/command_table.hpp"
#include "files_app/detail_sheet.hpp"
#include "files_app/explorer_content.hpp"
#include "files_app/status_line.hpp"
#include "model/file_entry.hpp"
#include "model/folder_listing.hpp"
#include "platform/ui/user_dirs.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/nav_shell.hpp"
#include "platform/ui/widgets/selection_model.hpp"
#include "fileops/archive/archive_browse.hpp"
#include "favorites/place.hpp"
#include "fileops/trash_commands.hpp"
#include "fileops/transfer.hpp"
#include "fileops/leftover_staging.hpp"
#include "files_app/explorer_resources.hpp"
#include "files_app/explorer_menus.hpp"
#include "files_app/location_source.hpp"
#include "model/raw_path.hpp"

#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::services {
class ThumbnailService;
class TrashService;
}

namespace platform::ui {
class Clipboard;
class ContextMenu;
class TextInput;
}

namespace file_explorer::views {
class ServiceThumbnails;
class FileView;
class FileToolbar;
class PlacesSidebar;
}

namespace file_explorer::files_app {

enum class ViewMode { List = 0, Grid = 1 };

// The application's own clipboard: paths and whether a paste copies or moves them.
enum class ClipboardMode { Copy, Cut };
struct AppClipboard {
    std::vector<std::filesystem::path> paths;
    ClipboardMode mode = ClipboardMode::Copy;
    bool empty() const { return paths.empty(); }
};

// A press on an entry arms a drag; moving far enough makes it active until release.
struct DragState {
    enum class Phase { Idle, Armed, Active };
    Phase phase = Phase::Idle;
    std::filesystem::path pressed;
    platform::ui::Point press;
    std::vector<std::filesystem::path> dragged;
    std::filesystem::path source;
    bool source_is_folder = false;
    std::optional<std::filesystem::path> target;
    std::optional<std::size_t> target_index; // the target's row, when it is one
    platform::ui::Point pointer;
};

// What the drop card shows and where it would drop; the parent button is a drop target too.
inline constexpr double drag_distance = 6;

// How often the shown folder is read again, by the number of entries shown.
std::chrono::milliseconds rescan_interval(std::size_t entry_count);

// The folder above `location`, if it has one ("/" has none).
std::optional<std::filesystem::path> parent_folder(std::filesystem::path const& location);

// The application's configuration folder: "zarn-files" in $XDG_CONFIG_HOME or ~/.config.
std::optional<std::filesystem::path> default_config_folder();

class FileExplorerWidget final : public platform::ui::Widget {
public:
    FileExplorerWidget(std::optional<std::filesystem::path> config_folder, std::filesystem::path home);
    ~FileExplorerWidget() override;

    // Navigation and loading.
    // Takes the path by value: callers often pass a path held in the entries that loading replaces.
    void navigate(std::filesystem::path path);
    void back();
    void forward();
    void up();
    void refresh();

    // Presentation.
    void set_view_mode(ViewMode mode);
    void set_sort_key(model::SortKey key);
    void set_sort_order(model::SortDirection order);
    void flip_sort_order();
    void toggle_hidden();
    void set_zoom(int level);
    void zoom_in();
    void zoom_out();

    void show_status(std::string text);
    // The text the status pill shows now: the status text or the item count, with the selection.
    std::string status_line() const;
    // The one modal sheet; opening one replaces any other.
    void open_sheet(DetailSheet sheet);
    void close_sheet();
    void show_shortcuts();
    ModalSheet const& sheet() const { return m_sheet; }
    // Opens the entry at `index`: a folder is navigated to.
    void open_entry(std::size_t index);
    // Opens a path as Enter or a double click would: folders and archive folders are navigated to,
    // files go to the desktop opener; failures end in the status line.
    void open_path(std::filesystem::path const& path);
    // Applies one explorer command as keys, menus and views issue it; answers whether anything changed.
    bool apply_command(command::ExplorerCommand const& command, platform::ui::TimePoint now);
    // Runs a row of the command table, after checking the location allows what it needs.
    platform::ui::InvokeAnswer run_command(CommandRow const& row, CommandCall const& call);

    // The handlers of the command table's rows.
    void select_all();
    void edit_location();
    platform::ui::InvokeAnswer open(CommandCall const& call);
    platform::ui::InvokeAnswer open_terminal(CommandCall const& call);
    platform::ui::InvokeAnswer add_favourite(CommandCall const& call);
    platform::ui::InvokeAnswer remove_favourite(CommandCall const& call);
    platform::ui::InvokeAnswer new_folder(CommandCall const& call);
    platform::ui::InvokeAnswer rename(CommandCall const& call);
    platform::ui::InvokeAnswer paste(CommandCall const& call);
    // Copy and cut with nothing selected keep the clipboard as it is.
    void copy_selection(ClipboardMode mode);
    // The selected paths as text on the system clipboard, one a line.
    platform::ui::InvokeAnswer copy_location();
    platform::ui::InvokeAnswer move_to_trash(CommandCall const& call);
    void undo_move_to_trash();
    void restore();
    platform::ui::InvokeAnswer delete_permanently(CommandCall const& call);
    platform::ui::InvokeAnswer empty_trash(CommandCall const& call);
    void show_properties();
    void compress();
    void extract_selected();
    void extract_archive();
    platform::ui::InvokeAnswer share_link(CommandCall const& call);
    void show_template_menu();
    platform::ui::InvokeAnswer new_from_template(CommandCall const& call);

    // What the decoders of invocations look up.
    std::optional<std::size_t> find_entry_by_resource(std::string_view id) const;
    std::optional<std::filesystem::path> find_place_by_resource(std::string_view id) const;
    // The location is a folder on disk now (not inside an archive, not vanished).
    bool location_is_folder() const;
    ResourceContext resource_context(std::span<TemplateItem const> templates = {},
        std::span<platform::ui::Resource const> retry = {}) const;

    AppClipboard const& clipboard() const { return m_clipboard; }
    DragState const& drag() const { return m_drag; }
    bool is_renaming() const { return m_rename.has_value(); }
    // A file operation (a paste) runs on its worker, or its outcome waits for the next sync.
    bool file_operation_running() const { return m_file_operation.busy(); }
    // What the shown location allows and how it explains a refusal.
    LocationCapabilities const& location() const { return m_source->capabilities(); }
    bool menu_open() const;

    // Demonstration states for screenshots.
    void show_loading_page();
    void show_load_error(std::string const& system_text);

    std::filesystem::path const& current_location() const { return m_location; }
    std::vector<std::filesystem::path> const& back_list() const { return m_back; }
    std::vector<std::filesystem::path> const& forward_list() const { return m_forward; }
    std::vector<model::FileEntry> const& entries() const { return m_entries; }
    std::optional<std::string> const& load_error() const { return m_load_error; }
    bool is_loading() const { return m_loading; }
    uint64_t load_generation() const { return m_load_generation; }
    ViewMode view_mode() const { return m_view_mode; }
    model::SortKey sort_key() const { return m_sort_key; }
    model::SortDirection sort_order() const { return m_sort_order; }
    bool show_hidden() const { return m_show_hidden; }
    int zoom_level() const { return m_zoom; }
    std::optional<std::string> const& status_text() const { return m_status; }
    platform::ui::SelectionModel const& selection() const { return m_selection; }
    // Thumbnail requests still being made; none without a thumbnail service.
    std::optional<std::size_t> thumbnails_pending() const;
    // Waits (at most `timeout`) until the thumbnail service has no work left: screenshots.
    void wait_for_thumbnails(std::chrono::milliseconds timeout);
    std::optional<platform::ui::TimePoint> next_refresh() const { return m_next_refresh; }
    std::optional<std::filesystem::path> const& config_folder() const { return m_config_folder; }
    // The system clipboard commands write to; the frame context supplies it.
    void set_system_clipboard(platform::ui::Clipboard* clipboard) { m_system_clipboard = clipboard; }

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
    platform::ui::AccessibilityNode accessibility() const override;
    platform::ui::InvokeAnswer invoke(std::string_view address, int kind, nlohmann::json const& payload,
        platform::ui::ActionArgs const& args) override;
    platform::ui::InvokeAnswer invoke_effect(std::string_view address, int kind, nlohmann::json const& payload,
        platform::ui::ActionArgs const& args, uint64_t invocation) override;
    std::optional<platform::ui::EffectCompletion> take_effect_completion(uint64_t invocation) override;
    std::vector<platform::ui::Resource> resources() const override;
    std::optional<platform::ui::Resource> lookup_resource(std::string_view id) const override;
    bool needs_animation_frame(platform::ui::TimePoint now) const override;
    bool is_focusable() const override { return m_sheet.is_open(); }
    void set_focus(bool focused) override { m_sheet.set_focus(focused); }
    std::optional<platform::ui::TimePoint> next_wake_deadline() const override;
    bool take_structure_dirty() override;

private:
    void load(std::filesystem::path path);
    // The location's entries as shown: hidden items filtered, sorted.
    [[nodiscard]] platform::Result<std::vector<model::FileEntry>> read_shown();
    void rescan(platform::ui::TimePoint now);
    void apply_commands(platform::ui::TimePoint now);
    bool apply_interaction(command::ExplorerCommand const& command, platform::ui::TimePoint now);
    bool handle_key(platform::ui::KeyEvent const& key);
    platform::ui::EventResult handle_drag_event(platform::ui::Event const& event, platform::ui::Context& ctx);
    platform::ui::EventResult handle_rename_event(platform::ui::Event const& event, platform::ui::Context& ctx);
    platform::ui::EventResult handle_menu_event(platform::ui::Event const& event, platform::ui::Context& ctx);
    void update_drop_target(platform::ui::Point pointer);
    void finish_drag(platform::ui::Point pointer);
    void draw_drag_card(cairo_t* cr, platform::ui::Context& ctx);
    void arm_drag(command::PressItem const& c);
    void begin_drag(command::BeginDrag const& c);
    // What the shown location allows; a command needing more is refused with the location's text
    // in the status line and, for invocations, in the answer.
    std::optional<platform::ui::InvokeAnswer> refuse_for(unsigned needs);
    std::vector<std::filesystem::path> selected_paths() const;
    void select_path(std::filesystem::path const& path);
    void click_item(command::ClickItem const& c, platform::ui::TimePoint now);
    void sort_by_column(int column);
    void open_typed_location(std::filesystem::path const& typed);
    void open_context_menu(std::optional<std::size_t> index);
    void begin_rename();
    bool commit_rename();
    void cancel_rename();
    // Pastes the clipboard into the current location and reloads it; the clipboard keeps what a cut left.
    fileops::PasteOutcome paste_clipboard();
    platform::ui::InvokeAnswer dispatch(std::string_view address, int kind, nlohmann::json const& payload,
        platform::ui::ActionArgs const& args, std::optional<uint64_t> invocation = std::nullopt);
    // Takes in the outcome of a finished file operation: clipboard, reload, status, completion.
    void collect_file_operation();
    platform::ui::InvokeAnswer invoke_control(std::string_view address, nlohmann::json const& payload,
        platform::ui::ActionArgs const& args);
    void open_entry_menu(platform::ui::Point at);
    void open_favourite_menu(std::filesystem::path const& favourite, platform::ui::Point at);
    void open_menu(std::vector<platform::ui::MenuItem> items, std::vector<std::optional<command::ExplorerCommand>> commands,
        platform::ui::Point at);
    void open_toolbar_menu(command::ExplorerCommand const& which);
    // "New File" in the entry menu: the menu opens again with the templates that exist now as its
    // submenu; none left, nothing opens.
    bool open_template_submenu(std::size_t item, bool by_keyboard, platform::ui::Context& ctx);
    void close_menu();
    std::string start_terminal();
    void apply_trash_outcome(fileops::TrashOutcome outcome);
    void confirm_permanent_delete(std::vector<std::filesystem::path> paths);
    void favourites_changed();
    std::vector<TemplateItem> current_templates() const;
    void open_entry_menus(std::vector<MenuEntry> entries, platform::ui::Point at);
    std::vector<platform::ui::Resource> retry_resources() const;
    void apply_confirmation(SheetConfirm const& confirm);
    void move_cursor(std::size_t index, bool extend);
    void build_places();
    void resort();
    ContentPage page() const;
    void update_children();

    // Location.
    std::filesystem::path m_location;
    std::vector<std::filesystem::path> m_back;
    std::vector<std::filesystem::path> m_forward;
    // Contents.
    std::vector<model::FileEntry> m_entries;
    std::optional<std::string> m_load_error;
    bool m_loading = false;
    uint64_t m_load_generation = 0;
    // Presentation.
    ViewMode m_view_mode = ViewMode::List;
    model::SortKey m_sort_key = model::SortKey::Name;
    model::SortDirection m_sort_order = model::SortDirection::Ascending;
    bool m_show_hidden = false;
    int m_zoom = 0;
    // Selection and click memory.
    platform::ui::SelectionModel m_selection;
    std::optional<std::pair<std::size_t, platform::ui::TimePoint>> m_click_memory;
    // Status.
    std::optional<std::string> m_status;
    bool m_status_changed = false;
    StatusLine m_status_line;
    ModalSheet m_sheet;
    // Freshness.
    std::optional<platform::ui::TimePoint> m_next_refresh;
    bool m_entries_changed = false;
    // Environment.
    std::optional<std::filesystem::path> m_config_folder;
    std::filesystem::path m_home;
    platform::ui::UserDirs m_user_dirs;
    std::filesystem::path m_thumbnail_cache;
    std::unique_ptr<platform::services::ThumbnailService> m_thumbnail_service;
    std::unique_ptr<views::ServiceThumbnails> m_thumbnails;
    // Children.
    command::CommandQueue m_commands;
    std::unique_ptr<platform::ui::NavShell> m_shell;
    views::FileToolbar* m_toolbar = nullptr;
    views::PlacesSidebar* m_sidebar = nullptr;
    views::FileView* m_file_view = nullptr;
    ExplorerContent* m_content = nullptr;
    platform::ui::Point m_last_cursor;
    // The window system's outgoing file drag, taken from the frame context.
    std::function<bool(std::vector<std::string> const&)> m_start_file_drag;
    // Commands and input.
    AppClipboard m_clipboard;
    DragState m_drag;
    std::vector<std::filesystem::path> m_drag_set;
    struct Rename {
        std::filesystem::path path;
        bool just_began = true;
    };
    std::optional<Rename> m_rename;
    std::unique_ptr<platform::ui::TextInput> m_rename_input;
    std::unique_ptr<platform::ui::ContextMenu> m_menu;
    std::vector<std::optional<command::ExplorerCommand>> m_menu_commands;
    // The open entry menu as built, and where it opened, for its template submenu.
    std::vector<MenuEntry> m_menu_entries;
    platform::ui::Point m_menu_origin;
    // The system clipboard, taken from the frame context.
    platform::ui::Clipboard* m_system_clipboard = nullptr;
    std::optional<std::filesystem::path> m_pending_favourite_menu;
    std::unique_ptr<LocationSource> m_source;
    std::optional<ChangeStamp> m_source_stamp;
    // Trash and favourites.
    std::unique_ptr<platform::services::TrashService> m_trash;
    std::optional<model::RawPath> m_trash_folder;
    std::optional<fileops::TrashUndoRecord> m_undo;
    std::vector<favorites::PlaceRecord> m_favourites;
    uint64_t m_favourites_generation = 0;
    // Every place the sidebar shows: the favourites, then the system places.
    std::vector<favorites::PlaceRecord> m_places;
    // The one file operation that runs off the user-interface thread, and who waits for it.
    struct PasteWait {
        Origin origin = Origin::User;
        uint64_t completion = 0;           // the invocation (or held answer) its outcome completes
        uint64_t clipboard_generation = 0; // a cut's leftovers return only to the same clipboard
        std::filesystem::path destination;
    };
    BackgroundJob<fileops::PasteOutcome> m_file_operation;
    std::optional<PasteWait> m_paste_wait;
    uint64_t m_clipboard_generation = 0;
    // Held answers of plain invocations are completed under ids of their own, apart from the
    // ids invokers give effect invocations.
    uint64_t m_next_held = uint64_t(1) << 62;
    // The one effect that waits on background work, and its finished answer.
    bool m_effect_pending = false;
    uint64_t m_effect_invocation = 0;
    std::optional<std::pair<uint64_t, platform::ui::EffectCompletion>> m_completion;
};

}
