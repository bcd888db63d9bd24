/*
 * Handles a screenshot launch: render_shot validates the arguments, render_scene builds and draws
 * the window, and the picture is written as PNG. A named scene first gets its demonstration folder
 * and, for workspace folders, a workspace-roots setting held only for the duration of
 * render_scene. The window is navigated and waited on until its first rows are in. It then takes
 * the scene's pre-layout step, an offscreen layout, the post-layout step and a draw; thumbnail
 * scenes are drawn again once pictures arrive.
 */
#include "native_fixture/screenshot_scenes.hpp"

#include "files_app/file_explorer_widget.hpp"
#include "files_app/folder_argument.hpp"
#include "native_fixture/demo_folders.hpp"
#include "native_fixture/scene_states.hpp"
#include "platform/ui/diagnostics.hpp"
#include "platform/ui/user_dirs.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace file_explorer::native_fixture {

using namespace platform::ui;

namespace {

// The only names --scene accepts; any other is refused with this list in the message.
constexpr std::string_view scenes[] = { "archive", "archive-menu", "conflict-menu", "context-menu", "dropmove", "error",
    "grid", "history", "history-mode", "loading", "menu", "merge-safe", "merge-unsafe", "nearby-devices",
    "nearby-failed", "nearby-offer", "pindrag", "places", "remote-account", "rename", "reorder", "search-folder",
    "search-records", "select", "share-menu", "sharing-sheet", "status", "sync", "thumbnails",
    "thumbnails-fs", "undo-trash" };

std::string scene_list()
{
    std::string list;
    // ", " goes only between names, never before the first.
    for (auto name : scenes)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

// Sets the workspace roots for the window being built and puts the old value back afterwards,
// so scenes rendered one after another in one process do not see each other's roots.
class WorkspaceRoots {
public:
    // The old value is saved before overwriting, and the object counts as set even if setenv
    // fails, so the destructor still restores.
    [[nodiscard]] platform::Result<void> set(std::filesystem::path const& root)
    {
        if (char const* old = std::getenv(name))
            m_old = old;
        m_set = true;
        if (::setenv(name, root.c_str(), 1) != 0)
            return platform::error(std::string("cannot set ") + name + ": " + std::strerror(errno));
        return {};
    }
    // Nothing happens unless set() was called; a variable unset before is unset again rather than
    // left empty.
    ~WorkspaceRoots()
    {
        if (!m_set)
            return;
        if (m_old)
            ::setenv(name, m_old->c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    static constexpr char const* name = "ZARN_WORKSPACE_ROOTS";
    std::optional<std::string> m_old;
    bool m_set = false;
};

bool waits_for_thumbnails(std::string_view scene) { return scene == "thumbnails" || scene == "thumbnails-fs"; }

}

std::span<std::string_view const> scene_names() { return scenes; }

// A --size that parse_size rejects is not an error: it falls back to `requested`, then 1200 × 720.
// Only a parsed size out of range is refused; a side of 0 or 8193 fails, while 8192 passes.
platform::Result<Size> shot_size(std::optional<std::string> const& option, std::optional<Size> requested)
{
    if (option) {
        if (auto size = parse_size(*option)) {
            if (size->width < 1 || size->height < 1)
                return platform::error("--size " + *option + " is empty: width and height must be at least 1");
            if (size->width > max_shot_side || size->height > max_shot_side)
                return platform::error("--size " + *option + " is too large: a screenshot is at most 8192 × 8192 pixels");
            return *size;
        }
    }
    return requested.value_or(Size { 1200, 720 });
}

platform::Result<SceneShot> render_scene(std::optional<std::string_view> scene, Size size,
    std::optional<std::filesystem::path> const& folder)
{
    std::optional<DemoFolder> demo;
    if (scene)
        demo = prepare_demo_folder(*scene);
    // Declared before the window is built, so the roots are restored only when this function
    // returns, after the drawing.
    WorkspaceRoots roots;
    if (demo && demo->workspace) {
        if (auto set = roots.set(demo->path); !set)
            return platform::error(set.error());
    }
    SceneShot shot;
    shot.window = std::make_unique<files_app::FileExplorerWidget>(std::nullopt, home_folder());
    auto& window = *shot.window;
    // A scene's own folder wins over `folder`; with neither, the window stays on the home folder
    // it was built with.
    if (demo)
        window.controller().navigate(demo->path);
    else if (folder)
        window.controller().navigate(*folder);
    // A large folder is listed in the background: picture it once its first rows are in.
    window.controller().wait_for_first_rows(std::chrono::seconds(60));
    if (scene)
        apply_scene_before_layout(window, *scene);

    OffscreenRenderer renderer(size, 1.0, Theme::shot());
    // Layout must precede the post-layout step, which locates rows by their laid-out bounds.
    renderer.layout(window);
    if (scene)
        apply_scene_after_layout(window, *scene, size, renderer.context());
    shot.picture = renderer.render_resilient(window);
    // Pictures are made on the thumbnail service's threads: wait for them, then draw again.
    if (scene && waits_for_thumbnails(*scene) && window.thumbnails_pending().value_or(0) > 0) {
        // Waits up to 20 seconds, then redraws whether or not every thumbnail has arrived.
        window.wait_for_thumbnails(std::chrono::seconds(20));
        shot.picture = renderer.render_resilient(window);
    }
    return shot;
}

platform::Result<ShotOutcome> render_shot(LaunchArgs const& args, std::optional<Size> requested)
{
    auto output = args.value("--shot");
    if (!output)
        return ShotOutcome::NotHandled;
    auto scene = args.value("--scene");
    // The scene is checked before size and path, so an unknown scene is the first error reported.
    if (scene && std::find(std::begin(scenes), std::end(scenes), *scene) == std::end(scenes))
        return platform::error("unknown scene \"" + *scene + "\"; the scenes are " + scene_list());
    auto size = shot_size(args.value("--size"), requested);
    if (!size)
        return platform::error(size.error());
    std::optional<std::filesystem::path> folder;
    if (auto given = args.value("--path")) {
        auto absolute = files_app::make_absolute_lexically(*given);
        // A path that cannot be made absolute ends the launch with that error.
        if (!absolute)
            return platform::error(absolute.error());
        folder = *absolute;
    }
    auto shot = render_scene(scene ? std::optional<std::string_view>(*scene) : std::nullopt, *size, folder);
    if (!shot)
        return platform::error(shot.error());
    // A write failure is returned; only success prints the confirmation line.
    if (auto written = write_png(shot->picture.get(), *output); !written)
        return platform::error(written.error());
    write_line("file-explorer: wrote shot to " + *output);
    return ShotOutcome::Written;
}

}
