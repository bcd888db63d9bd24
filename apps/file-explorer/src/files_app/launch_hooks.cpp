/*
 * Supplies the explorer's launch hooks: the options it accepts, its history mode, how its
 * persisted state opens and how its root widget is built. build_root_widget reads a share link
 * from standard input when asked, and otherwise navigates to a positional folder.
 * apply_link_outcome turns the link's result into navigation and a status message.
 * open_persisted_state sets the document's actor from the environment and the stored actor before
 * returning the document. launch_description gathers all of these into one description that is
 * built once.
 */
#include "files_app/launch_hooks.hpp"

#include "files_app/actor_seed.hpp"
#include "files_app/file_explorer_widget.hpp"
#include "files_app/folder_argument.hpp"
#include "files_app/status_line.hpp"
#include "i18n/i18n.hpp"
#include "native_fixture/screenshot_scenes.hpp"
#include "platform/ui/diagnostics.hpp"
#include "platform/ui/user_dirs.hpp"
#include "received_shares/share_link_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace file_explorer::files_app {

using namespace platform::ui;

namespace {

std::optional<std::string> environment(char const* name)
{
    // An unset variable gives nullopt, so a variable set to an empty value still yields an empty
    // string.
    if (char const* v = std::getenv(name))
        return std::string(v);
    return std::nullopt;
}

constexpr std::string_view value_options[] = { "--size", "--path" };
constexpr std::string_view flag_options[] = { "--open-share-stdin" };
constexpr HistorySource history_sources[] = { { "selected-file", "Selected file" } };
constexpr HistoryModeDescriptor history_mode { app_id, history_sources };

void apply_link_outcome(FileExplorerWidget& widget, received_shares::LinkOutcome const& outcome)
{
    // A failure only becomes a status message: its arguments pass through as given, the text is
    // cut to the admission limit, and nothing is navigated.
    if (auto const* failure = std::get_if<received_shares::LinkFailure>(&outcome)) {
        i18n::Args args;
        for (auto const& [name, value] : failure->args)
            args.emplace_back(name, value);
        widget.controller().show_status(truncate_scalars(i18n::tr_args(failure->message_id, args), admission_status_limit));
        return;
    }
    auto const& admitted = std::get<received_shares::LinkAdmitted>(outcome);
    if (admitted.local_path) {
        // The service mounts a shared file, not a folder: show it selected in its folder rather
        // than failing to list the file itself.
        std::error_code ec;
        auto const& local = *admitted.local_path;
        // A path that exists and is not a folder opens its parent with the file selected. A
        // folder, a missing path or a path without a parent is navigated to directly; errors from
        // the checks read as false.
        if (local.has_parent_path() && !std::filesystem::is_directory(local, ec) && std::filesystem::exists(local, ec)) {
            widget.controller().navigate(local.parent_path());
            widget.controller().select_path(local);
        } else {
            widget.controller().navigate(local);
        }
        widget.controller().show_status(i18n::tr(admitted.ready ? "files-received-file" : "files-received-mount-starting"));
    } else {
        widget.controller().show_status(i18n::tr("files-received-admitted"));
    }
}

}

platform::Result<std::unique_ptr<PersistedState>> open_persisted_state(PersistedStateContext const& context)
{
    auto document = PersistedState::open(context);
    // A failed open is passed back unchanged.
    if (!document)
        return document;
    // The seed is chosen from the app id, the user id and the stored actor, and is logged before
    // it becomes the actor bytes.
    auto seed = choose_actor_seed(environment("VANE_APP_ID"), environment("ZARN_USER_ID"), (*document)->stored_actor());
    write_line("file-explorer: automerge actor " + seed);
    (*document)->set_actor(std::vector<uint8_t>(seed.begin(), seed.end()));
    return document;
}

platform::Result<std::unique_ptr<Widget>> build_root_widget(LaunchArgs const& args)
{
    auto const& raw = args.raw();
    std::optional<received_shares::LinkOutcome> link;
    // A share link read from stdin takes precedence, so any positional folder is ignored when the
    // flag is present.
    if (std::find(raw.begin(), raw.end(), "--open-share-stdin") != raw.end())
        link = received_shares::read_share_link(STDIN_FILENO);
    auto widget = std::make_unique<FileExplorerWidget>(default_config_folder(), home_folder());
    if (link) {
        apply_link_outcome(*widget, *link);
    } else if (!args.positional().empty()) {
        // Only the first positional argument is used; if it cannot be made absolute, the whole
        // launch fails with that error.
        auto folder = make_absolute_lexically(args.positional().front());
        if (!folder)
            return platform::error(folder.error());
        widget->controller().navigate(*folder);
    }
    // A run that quits after its first frame measures start-up: that frame shows the first rows.
    // The wait is made by the first frame, so the window is opened while the folder is read.
    if (args.has_flag("--quit-after-first-frame"))
        widget->controller().wait_for_first_rows_at_sync(std::chrono::seconds(60));
    return std::unique_ptr<Widget>(std::move(widget));
}

LaunchDescription const& launch_description()
{
    // Filled once by an immediately invoked lambda on the first call; every later call returns the
    // same object.
    static LaunchDescription const description = [] {
        LaunchDescription d;
        d.app_id = app_id;
        d.value_options = value_options;
        d.flag_options = flag_options;
        d.scene_names = native_fixture::scene_names();
        d.history_mode = &history_mode;
        d.build_root = build_root_widget;
        d.render_shot = native_fixture::render_shot;
        d.default_window_size = [] { return Size { 1280, 800 }; };
        d.open_state = open_persisted_state;
        return d;
    }();
    return description;
}

}
