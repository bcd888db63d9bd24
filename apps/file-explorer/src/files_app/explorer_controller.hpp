// The explorer controller: owns the explorer's state and changes it, one command at a time,
// whichever way the command came (keys, menus, views, invocations). It reads locations through
// their sources, runs the command table's handlers and a paste on its worker, and asks the window
// for sheets, menus and focus through ExplorerUi.
#pragma once

#include "command/explorer_command.hpp"
#include "favorites/place.hpp"
#include "files_app/availability_actions.hpp"
#include "files_app/background_job.hpp"
#include "files_app/command_table.hpp"
#include "files_app/detail_sheet.hpp"
#include "files_app/explorer_state.hpp"
#include "files_app/explorer_ui.hpp"
#include "files_app/location_source.hpp"
#include "files_app/merge_review_sheet.hpp"
#include "identity/trusted_identities.hpp"
#include "model/history_control.hpp"
#include "platform/ui/history/history_contract.hpp"
#include "files_app/service_watch.hpp"
#include "files_app/remote_browser.hpp"
#include "fileops/trash_commands.hpp"
#include "fileops/transfer.hpp"
#include "nearby_send/nearby_session.hpp"
#include "platform/ui/user_dirs.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::services {
class TrashService;
}

namespace platform::ui {
class Clipboard;
}

namespace file_explorer::files_app {

// How often the shown folder is read again, by the number of entries shown.
std::chrono::milliseconds rescan_interval(std::size_t entry_count);

// The folder above `location`, if it has one ("/" has none).
std::optional<std::filesystem::path> parent_folder(std::filesystem::path const& location);

// The application's configuration folder: "zarn-files" in $XDG_CONFIG_HOME or ~/.config.
std::optional<std::filesystem::path> default_config_folder();

class RecordSearch;

class ExplorerController {
public:
    ExplorerController(ExplorerUi& ui, std::optional<std::filesystem::path> config_folder, std::filesystem::path home);
    ~ExplorerController();
    ExplorerController(ExplorerController const&) = delete;
    ExplorerController& operator=(ExplorerController const&) = delete;

    ExplorerState const& state() const { return m_state; }
    // What the shown location allows and how it explains a refusal.
    LocationCapabilities const& location() const { return m_source->capabilities(); }
    std::optional<std::filesystem::path> const& config_folder() const { return m_config_folder; }
    std::filesystem::path const& home() const { return m_home; }

    // Navigation and loading. Takes the path by value: callers often pass a path held in the
    // entries that loading replaces.
    void navigate(std::filesystem::path path);
    void back();
    void forward();
    void up();
    void refresh();
    // Demonstration states for screenshots.
    void show_loading_page();
    void show_load_error(std::string const& system_text);
    // As if `trashed` had just been moved to the Trash: undo is offered.
    void pretend_trashed(std::filesystem::path const& trashed);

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

    // The rows [first, last) on screen: a listing in the background reads their statuses first,
    // and a rescan of a large folder reads them again.
    void set_visible_rows(std::size_t first, std::size_t last) { m_visible_rows = { first, last }; }
    // Waits (at most `timeout`) until a listing in the background has shown its first rows:
    // start-up measurements that quit after the first frame time the first rows, not a loading page.
    void wait_for_first_rows(std::chrono::milliseconds timeout);
    // The same wait, made by the next sync: the window is created meanwhile, not after the rows.
    void wait_for_first_rows_at_sync(std::chrono::milliseconds timeout) { m_first_rows_wait = timeout; }
    // Tests: list folders with more names than `above` in the background, the worker passing `gate`.
    void set_listing_seam(std::size_t above, ListingGate gate)
    {
        m_background_above = above;
        m_listing_gate = std::move(gate);
    }

    // The frame's periodic work: the outcome of a file operation, then the rescan.
    void sync(platform::ui::TimePoint now);
    // Takes in the outcome of a finished file operation: clipboard, reload, status, completion.
    void collect_outcomes();
    std::optional<platform::ui::TimePoint> next_deadline(platform::ui::TimePoint now) const;
    // Reports and clears whether the entries or the status changed since the last call.
    bool take_changed();
    // The system clipboard commands write to; the frame context supplies it.
    void set_system_clipboard(platform::ui::Clipboard* clipboard) { m_system_clipboard = clipboard; }

    // Commands: an interaction reported by a view, or a row of the command table by id.
    bool apply(command::ExplorerCommand const& command, platform::ui::TimePoint now);
    // Runs a row, after checking that the location and the running operation allow what it needs.
    platform::ui::InvokeAnswer run_command(CommandRow const& row, CommandCall const& call);
    // A refusal shows its text in the status line; the answer carries the plain English one.
    std::optional<platform::ui::InvokeAnswer> refuse_for(unsigned needs);
    // The command table's dispatch of an invocation (control invocations are the window's).
    platform::ui::InvokeAnswer invoke(std::string_view address, int kind, nlohmann::json const& payload,
        platform::ui::ActionArgs const& args, std::optional<uint64_t> invocation = std::nullopt);
    platform::ui::InvokeAnswer invoke_effect(std::string_view address, int kind, nlohmann::json const& payload,
        platform::ui::ActionArgs const& args, uint64_t invocation);
    std::optional<platform::ui::EffectCompletion> take_effect_completion(uint64_t invocation);

    // Selection and opening.
    std::vector<std::filesystem::path> selected_paths() const;
    void select_path(std::filesystem::path const& path);
    void select_all();
    // Escape: answers whether there was a selection to clear.
    bool clear_selection();
    // The press remembered for a double click no longer counts.
    void forget_click() { m_state.click_memory.reset(); }
    void move_cursor(std::size_t index, bool extend);
    // Opens the entry at `index`: a folder is navigated to.
    void open_entry(std::size_t index);
    // Opens a path as Enter or a double click would: folders and archive folders are navigated to,
    // files go to the desktop opener; failures end in the status line.
    void open_path(std::filesystem::path const& path);

    // Inline rename: the window's editor holds the text.
    void begin_rename();
    void rename_editor_filled() { m_state.rename->just_began = false; }
    bool commit_rename(std::string const& typed);
    void cancel_rename();

    // Drag: armed by a press, active once the pointer moved far enough, ended by a drop.
    void arm_drag(command::PressItem const& press);
    // The paths the drag carries, or none when it cannot start here.
    std::optional<std::vector<std::filesystem::path>> begin_drag(command::BeginDrag const& begin,
        platform::ui::Point pointer);
    void set_drop_target(std::optional<std::filesystem::path> target, std::optional<std::size_t> row,
        platform::ui::Point pointer);
    void end_drag();
    void release_press();
    // Moves the dragged items into the target, or adds one dragged folder to the favourites.
    void drop(bool onto_sidebar);

    // The confirmed command of a sheet.
    void confirm(SheetConfirm const& confirm);
    // The entry menu of the content area, for the selection and location as they are now.
    std::vector<MenuEntry> entry_menu() const;
    std::vector<MenuEntry> favourite_menu(std::filesystem::path const& favourite) const;
    std::vector<TemplateItem> current_templates() const;
    bool undo_available() const { return m_undo.has_value(); }
    bool file_operation_running() const { return m_file_operation.busy(); }
    std::vector<favorites::PlaceRecord> const& favourites() const { return m_favourites; }
    std::vector<favorites::PlaceRecord> const& system_places() const { return m_system_places; }
    uint64_t places_generation() const { return m_places_generation; }

    // Published resources.
    std::vector<platform::ui::Resource> resources(std::vector<platform::ui::Resource> const& retry) const;
    std::optional<platform::ui::Resource> lookup_resource(std::string_view id,
        std::vector<platform::ui::Resource> const& retry) const;
    ResourceContext resource_context(std::span<TemplateItem const> templates = {},
        std::span<platform::ui::Resource const> retry = {}) const;
    // What the decoders of invocations look up.
    std::optional<std::size_t> find_entry_by_resource(std::string_view id) const;
    std::optional<std::filesystem::path> find_place_by_resource(std::string_view id) const;
    // The location is a folder on disk now (not inside an archive, not vanished).
    bool location_is_folder() const;

    // The handlers of the command table's rows.
    void show_shortcuts();
    void edit_location() { m_ui.edit_location(); }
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
    // Storage of workspace items (controller_availability.cpp).
    platform::ui::InvokeAnswer request_storage(StorageRequest request);
    platform::ui::InvokeAnswer show_availability();
    // The control writes go through this; tests answer for the workspace service with it.
    void set_attribute_writer(model::AttributeWriter writer) { m_attribute_writer = std::move(writer); }

    // Collaborative search (controller_search.cpp): the record index walked a batch per pass into
    // the search catalog, the search records it answers, and reveal.
    bool search_has_work() const;
    std::optional<platform::ui::Resource> lookup_search_record(std::string_view id) const;
    platform::ui::InvokeAnswer reveal_record(CommandCall const& call);
    RecordSearch const* record_search() const { return m_search.get(); }

    // Remote accounts: the details and sign-in sheets, and the one remote operation at a time.
    platform::ui::InvokeAnswer remote_account(CommandCall const& call);
    platform::ui::InvokeAnswer start_remote(int kind, nlohmann::json const& payload,
        platform::ui::ActionArgs const& args, uint64_t invocation);
    // A remote account of the sidebar activated: its files are listed as the "browse" action does;
    // a refusal shows in the status line.
    void browse_remote(std::string const& account_id);
    // Takes in a finished remote operation: status, sheet, reload, completion.
    void collect_remote();
    // Demonstration: the account "Personal cloud" with its connection details open.
    void show_demo_remote_account();
    RemoteBrowser& remote() { return *m_remote; }
    RemoteBrowser const& remote() const { return *m_remote; }

    // Nearby Send (nearby_controller.cpp): the toolkit collects the requests and hands back each
    // answer; menus, sheets and actions start sends and decide offers.
    [[nodiscard]] std::vector<platform::ui::nearby::Outgoing> drain_nearby(platform::ui::TimePoint now);
    void handle_nearby(std::uint64_t id, platform::ui::nearby::Response const& response);
    std::optional<platform::ui::TimePoint> next_nearby_poll() const { return m_nearby.next_poll(); }
    platform::ui::nearby::Snapshot const& nearby_snapshot() const { return m_nearby.snapshot(); }
    void choose_nearby(command::NearbyChoice const& choice);
    platform::ui::InvokeAnswer send_nearby();
    platform::ui::InvokeAnswer nearby_send(CommandCall const& call);
    platform::ui::InvokeAnswer nearby_decide(CommandCall const& call);
    platform::ui::InvokeAnswer nearby_retry(CommandCall const& call);
    platform::ui::InvokeAnswer nearby_cancel(CommandCall const& call);

    // Version history and conflicts (controller_history.cpp). The history source is the toolkit's
    // history mode's view of the selected file; the target follows the primary entry.
    platform::ui::history::HistorySource& history_source() { return *m_history_source; }
    platform::ui::history::HistorySource const& history_source() const { return *m_history_source; }
    void update_history_target();
    platform::ui::InvokeAnswer open_history(std::optional<std::string> version_id);
    platform::ui::InvokeAnswer open_previous_version();
    // An accessibility action id "files-history-version:" and a version UUID; false for other ids.
    bool open_history_version_action(std::string_view action_id);
    platform::ui::InvokeAnswer resolve_conflict(command::ResolveConflict const& request,
        std::optional<CommandCall> call = std::nullopt);
    platform::ui::InvokeAnswer resolve_conflict_command(CommandCall const& call);
    platform::ui::InvokeAnswer open_merge_review(command::OpenMergeReview const& review);
    platform::ui::InvokeAnswer show_version_activity(CommandCall const& call);
    bool history_change_pending() const { return m_history_change.has_value(); }
    std::vector<platform::ui::history::ActivityItem> const& activity() const { return m_activity; }
    identity::IdentityList const& identities() const { return m_identities; }
    // Tests answer for the service's merge check through this.
    using PreflightReader = std::function<std::optional<model::MergePreflightProjectionV1>(model::RawPath const&,
        model::Uuid const&)>;
    void set_preflight_reader(PreflightReader reader) { m_preflight_reader = std::move(reader); }
    // Blocks until the history work in the background has finished (tests).
    void wait_for_history_work();

private:
    void init_history();
    // Reads the identity directory again; the held list is replaced only when it differs.
    void reload_identities();
    // Takes in finished conflict writes and merge checks.
    void collect_history();
    bool history_busy() const;
    bool apply_history_command(command::ExplorerCommand const& command);
    void finish_history_change(std::optional<model::HistoryControlError> const& error);
    // Starts checked "files.remote-dav" texts; `completion` is the invocation waiting for it, if any.
    platform::ui::InvokeAnswer begin_remote(std::vector<std::string> texts, std::optional<uint64_t> completion);
    void load(std::filesystem::path path);
    // The location's entries as shown: hidden items filtered, sorted.
    [[nodiscard]] platform::Result<std::vector<model::FileEntry>> read_shown();
    void rescan(platform::ui::TimePoint now);
    // A large folder's listing (controller_listing.cpp): takes in what its worker handed over.
    void take_listing(platform::ui::TimePoint now);
    void listing_first_rows(ListingMessage& message);
    void listing_finished(ListingMessage& message, platform::ui::TimePoint now);
    // Starts listing a large folder again in the background when an item was added, removed or
    // renamed; otherwise reads the rows on screen again. False when the folder is not large.
    bool rescan_large_folder();
    void refresh_visible_rows();
    struct RememberedSelection {
        std::vector<model::EntryIdentity> selected;
        std::optional<model::EntryIdentity> primary;
    };
    RememberedSelection remember_selection() const;
    void restore_selection(RememberedSelection const& remembered);
    void resort();
    void build_places();
    void favourites_changed();
    void click_item(command::ClickItem const& c, platform::ui::TimePoint now);
    void sort_by_column(int column);
    void open_typed_location(std::filesystem::path const& typed);
    void open_context_menu(std::optional<std::size_t> index);
    void apply_trash_outcome(fileops::TrashOutcome outcome);
    void confirm_permanent_delete(std::vector<std::filesystem::path> paths);
    void remove_local_copies(std::vector<std::filesystem::path> const& paths);
    // The rescan interval of the shown folder: by its size, or the shortest while a transfer runs.
    std::chrono::milliseconds shown_rescan_interval() const;
    void start_record_search();
    // Selects the revealed record's row once it is shown.
    void select_revealed();
    // One batch of the record index; an incomplete one says so in the status line.
    void step_record_search();
    // Says in the status line when the service has acted on a request the user made here.
    void announce_service_progress();
    // The sheets' Nearby Send buttons; false for every other confirmation.
    bool confirm_nearby(SheetConfirm const& confirm);
    void carry_out(nearby_send::Effects effects);

    ExplorerUi& m_ui;
    ExplorerState m_state;
    bool m_entries_changed = false;
    bool m_status_changed = false;
    // Environment.
    std::optional<std::filesystem::path> m_config_folder;
    std::filesystem::path m_home;
    platform::ui::UserDirs m_user_dirs;
    platform::ui::Clipboard* m_system_clipboard = nullptr;
    // The shown location's source, and what it said about its contents at the last listing.
    std::unique_ptr<LocationSource> m_source;
    std::optional<ChangeStamp> m_source_stamp;
    std::optional<ChangeStamp> m_folder_stamp;
    // A large folder's listing in the background: shown as it arrives, or, for a rescan, gathered
    // in m_incoming and swapped in once complete when it differs.
    std::unique_ptr<ListingJob> m_listing;
    bool m_listing_quiet = false;
    std::vector<model::FileEntry> m_incoming;
    std::vector<model::SortRequest> m_sorts_asked;
    std::pair<std::size_t, std::size_t> m_visible_rows { 0, 64 };
    std::size_t m_background_above = 4096;
    ListingGate m_listing_gate;
    std::optional<std::chrono::milliseconds> m_first_rows_wait;
    // Trash and favourites.
    std::unique_ptr<platform::services::TrashService> m_trash;
    std::optional<model::RawPath> m_trash_folder;
    std::optional<fileops::TrashUndoRecord> m_undo;
    std::vector<favorites::PlaceRecord> m_favourites;
    std::vector<favorites::PlaceRecord> m_system_places;
    // Every place the sidebar shows: the favourites, then the system places.
    std::vector<favorites::PlaceRecord> m_places;
    uint64_t m_places_generation = 0;
    // The one file operation that runs off the user-interface thread, and who waits for it.
    struct PasteWait {
        Origin origin = Origin::User;
        uint64_t completion = 0;           // the invocation (or held answer) its outcome completes
        uint64_t clipboard_generation = 0; // a cut's leftovers return only to the same clipboard
        std::filesystem::path destination;
    };
    std::optional<PasteWait> m_paste_wait;
    uint64_t m_clipboard_generation = 0;
    // Held answers of plain invocations are completed under ids of their own, apart from the
    // ids invokers give effect invocations.
    uint64_t m_next_held = uint64_t(1) << 62;
    // The one effect that waits on background work, and its finished answer.
    bool m_effect_pending = false;
    std::optional<std::pair<uint64_t, platform::ui::EffectCompletion>> m_completion;
    // Storage requests: how they are written, and those the service has not acted on yet.
    model::AttributeWriter m_attribute_writer;
    ServiceWatches m_service_watches;
    std::optional<platform::ui::TimePoint> m_watch_tick;
    // Remote accounts, their listings and the running remote operation.
    std::unique_ptr<RemoteBrowser> m_remote;
    // Nearby Send, and the send an action waits on: its request id and the invocation it completes.
    nearby_send::NearbySession m_nearby;
    std::optional<std::pair<std::uint64_t, uint64_t>> m_nearby_wait;
    std::unique_ptr<RecordSearch> m_search;
    // A reveal whose row is not shown yet (a large folder still arriving), and where it was asked.
    struct PendingReveal {
        model::RecordId record;
        std::filesystem::path path;
        std::filesystem::path location;
    };
    std::optional<PendingReveal> m_reveal;
    // Version history: the source handed to the history mode, the target it holds, the one
    // history change at a time, the open merge review and the checks still running, the items
    // shown in the workspace activity and the people the identity directory names.
    std::unique_ptr<platform::ui::history::HistorySource> m_history_source;
    struct HistoryTargetKey {
        std::string path;
        std::string record_id;
        bool operator==(HistoryTargetKey const&) const = default;
    };
    std::optional<HistoryTargetKey> m_history_target;
    struct HistoryChange {
        model::RawPath path;
        std::string success_id;
        std::optional<uint64_t> completion; // the invocation its outcome completes
    };
    std::optional<HistoryChange> m_history_change;
    BackgroundJob<std::optional<model::HistoryControlError>> m_history_job;
    struct MergeReview {
        MergeReviewKey key;
        std::string file_name;
        DetailSheet shown;
        bool verdict = false;
    };
    std::optional<MergeReview> m_merge_review;
    struct MergeVerdict {
        MergeReviewKey key;
        std::optional<model::MergePreflightProjectionV1> preflight;
    };
    std::deque<std::unique_ptr<BackgroundJob<MergeVerdict>>> m_preflight_jobs;
    PreflightReader m_preflight_reader;
    std::vector<platform::ui::history::ActivityItem> m_activity;
    identity::IdentityList m_identities;
    // Last: destroyed first, so a running paste ends before anything else goes.
    BackgroundJob<fileops::PasteOutcome> m_file_operation;
};

}
