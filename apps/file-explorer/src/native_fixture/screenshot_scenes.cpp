#include "native_fixture/screenshot_scenes.hpp"

#include "files_app/file_explorer_widget.hpp"
#include "files_app/folder_argument.hpp"
#include "platform/ui/diagnostics.hpp"
#include "platform/ui/offscreen_renderer.hpp"
#include "platform/ui/user_dirs.hpp"

#include <algorithm>

namespace file_explorer::native_fixture {

using namespace platform::ui;

namespace {

constexpr std::string_view scenes[] = { "archive", "archive-menu", "context-menu", "dropmove", "error", "grid",
    "history", "loading", "menu", "pindrag", "places", "remote-account", "rename", "reorder", "select", "status",
    "sync", "thumbnails", "thumbnails-fs", "undo-trash" };

void apply_scene(files_app::FileExplorerWidget& widget, std::string_view scene)
{
    if (scene == "grid" || scene == "thumbnails" || scene == "thumbnails-fs")
        widget.controller().set_view_mode(files_app::ViewMode::Grid);
    else if (scene == "loading")
        widget.controller().show_loading_page();
    else if (scene == "error")
        widget.controller().show_load_error("Permission denied");
    else if (scene == "remote-account")
        widget.controller().show_demo_remote_account();
}

}

std::span<std::string_view const> scene_names() { return scenes; }

platform::Result<ShotOutcome> render_shot(LaunchArgs const& args, std::optional<Size> requested)
{
    auto output = args.value("--shot");
    if (!output)
        return ShotOutcome::NotHandled;
    auto scene = args.value("--scene");
    if (scene && std::find(std::begin(scenes), std::end(scenes), *scene) == std::end(scenes))
        return platform::error("unknown scene: " + *scene);

    Size size { 1200, 720 };
    if (auto s = args.value("--size"); s && parse_size(*s))
        size = *parse_size(*s);
    else if (requested)
        size = *requested;

    files_app::FileExplorerWidget widget(std::nullopt, home_folder());
    if (auto folder = args.value("--path")) {
        auto absolute = files_app::make_absolute_lexically(*folder);
        if (!absolute)
            return platform::error(absolute.error());
        widget.controller().navigate(*absolute);
    }
    if (scene)
        apply_scene(widget, *scene);

    OffscreenRenderer renderer(size, 1.0, Theme::shot());
    auto surface = renderer.render_resilient(widget);
    // Pictures are made on the thumbnail service's threads: wait for them, then draw again.
    if (widget.thumbnails_pending().value_or(0) > 0) {
        widget.wait_for_thumbnails(std::chrono::seconds(20));
        surface = renderer.render_resilient(widget);
    }
    if (auto written = write_png(surface.get(), *output); !written)
        return platform::error(written.error());
    write_line("file-explorer: wrote shot to " + *output);
    return ShotOutcome::Written;
}

}
