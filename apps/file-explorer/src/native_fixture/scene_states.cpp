/*
 * Drives a freshly built explorer window into a screenshot scene's state with the commands and
 * pointer events its views would produce. apply_scene_before_layout works on entry indices and
 * controller calls. apply_scene_after_layout needs positions, which it reads from the
 * accessibility tree, so it must follow a layout. Nearby and share scenes are handed to their own
 * handlers first. A scene neither step recognises is left unchanged.
 */
#include "native_fixture/scene_states.hpp"

#include "native_fixture/demo_folders.hpp"
#include "native_fixture/demo_history.hpp"
#include "native_fixture/demo_search.hpp"

#include "files_app/file_explorer_widget.hpp"
#include "native_fixture/nearby_scenes.hpp"
#include "native_fixture/share_scenes.hpp"
#include "platform/ui/automation/automation_ops.hpp"

#include <functional>

namespace file_explorer::native_fixture {

namespace {

using namespace platform::ui;
using files_app::FileExplorerWidget;
using Node = AccessibilityNode;

// Pre-order depth-first search for the first matching node; the pointer refers into `node`'s tree,
// which must outlive it.
Node const* find_node(Node const& node, std::function<bool(Node const&)> const& wanted)
{
    if (wanted(node))
        return &node;
    for (auto const& child : node.children)
        if (auto const* found = find_node(child, wanted))
            return found;
    return nullptr;
}

// Where the row of `name` sits in the laid-out file view.
std::optional<Point> row_center(FileExplorerWidget& widget, std::string const& name)
{
    // The tree is rebuilt on each call, so positions follow the latest layout; a row with empty
    // bounds counts as absent.
    auto tree = accessibility_tree(widget);
    auto const* row = find_node(tree, [&](Node const& n) { return n.id == "file_row:" + name; });
    if (!row || row->bounds.is_empty())
        return std::nullopt;
    return row->bounds.center();
}

void pointer(FileExplorerWidget& widget, Context& ctx, Point at)
{
    (void)widget.handle_event(PointerMoveEvent { at }, ctx);
}

// Only the button-down is sent, so the button stays held after this returns.
void press(FileExplorerWidget& widget, Context& ctx, Point at, PointerButton button)
{
    pointer(widget, ctx, at);
    (void)widget.handle_event(PointerButtonEvent { at, button, true }, ctx);
}

// A drag of `source` under way, the pointer at `at`.
void drag(FileExplorerWidget& widget, Context& ctx, std::filesystem::path const& source, bool folder, Point from, Point at)
{
    // The pointer is moved to `at` first, while the press and the drag start at `from`; the drag
    // is thus under way with the pointer already at its destination.
    pointer(widget, ctx, at);
    widget.perform(command::PressItem { source, from, folder });
    widget.perform(command::BeginDrag { source, from, folder });
}

// Picks up the second favourite of the sidebar and holds it over the place two rows lower.
void reorder(FileExplorerWidget& widget, Context& ctx)
{
    auto tree = accessibility_tree(widget);
    auto const* places = find_node(tree, [](Node const& n) { return n.id == "files.places"; });
    if (!places)
        return;
    std::vector<Rect> rows;
    for (auto const& row : places->children)
        if (row.role == Role::ListItem && !row.bounds.is_empty())
            rows.push_back(row.bounds);
    // The second row is picked up and the fourth is the target, so at least four laid-out rows are
    // required.
    if (rows.size() < 4)
        return;
    auto const start = rows[1].center();
    press(widget, ctx, start, PointerButton::Primary);
    // Two steps: 0.6 of a row height down, then onto the fourth row's centre; with 30-high rows
    // and the second row centred at y 55, the pointer goes 55, 73, then that centre.
    pointer(widget, ctx, { start.x, start.y + rows[1].height() * 0.6 });
    pointer(widget, ctx, { start.x, rows[3].center().y });
}

// Drags the first file onto the first folder row of the view.
void drop_move(FileExplorerWidget& widget, Context& ctx)
{
    auto const& entries = widget.state().entries;
    // The first folder and the first file in listing order; a listing lacking either gets no drag.
    auto folder = std::find_if(entries.begin(), entries.end(), [](auto const& e) { return e.is_dir; });
    auto file = std::find_if(entries.begin(), entries.end(), [](auto const& e) { return !e.is_dir; });
    if (folder == entries.end() || file == entries.end())
        return;
    auto target = row_center(widget, folder->name);
    auto from = row_center(widget, file->name);
    if (!target || !from)
        return;
    // The drop point is 40 to the right of and 4 below the folder row's centre.
    drag(widget, ctx, std::filesystem::path(file->path), false, *from, { target->x + 40, target->y + 4 });
}

}

void apply_scene_before_layout(FileExplorerWidget& widget, std::string_view scene)
{
    auto& controller = widget.controller();
    auto const count = widget.state().entries.size();
    if (scene == "grid" || scene == "thumbnails" || scene == "thumbnails-fs") {
        controller.set_view_mode(files_app::ViewMode::Grid);
    } else if (scene == "select") {
        // Needs at least nine entries: the eighth is clicked, then the ninth with the extra flag.
        if (count > 8) {
            widget.perform(command::ClickItem { 7 });
            widget.perform(command::ClickItem { 8, true });
        }
        widget.pin_status();
    } else if (scene == "status") {
        widget.pin_status();
    } else if (scene == "rename") {
        // Needs at least four entries; the fourth is selected, then renamed.
        if (count > 3) {
            widget.perform(command::ClickItem { 3 });
            widget.perform(command::Run { "rename" });
        }
    } else if (scene == "places") {
        widget.show_places();
    } else if (scene == "loading") {
        controller.show_loading_page();
    } else if (scene == "error") {
        controller.show_load_error("Permission denied");
    } else if (scene == "undo-trash") {
        controller.pretend_trashed("/shot-only-trash-entry");
    } else if (scene == "remote-account") {
        controller.show_demo_remote_account();
    } else if ((scene == "history" || scene == "merge-safe" || scene == "merge-unsafe") && count > 0) {
        widget.perform(command::ClickItem { 0 });
    }
}

void apply_scene_after_layout(FileExplorerWidget& widget, std::string_view scene, Size size, Context& ctx)
{
    // Each returns true when it handled the scene, which ends the work here.
    if (apply_nearby_scene(widget, scene, size, ctx) || apply_share_scene(widget, scene, ctx))
        return;
    // undo-trash also gets the view menu, on top of the pretended trash set up before layout.
    if (scene == "menu" || scene == "archive-menu" || scene == "undo-trash") {
        widget.perform(command::ShowViewMenu {});
    } else if (scene == "context-menu") {
        // 45% across and 34% down, the same spot the nearby-devices scene uses; at 1200 × 720 that
        // is (540, 244.8).
        press(widget, ctx, { size.width * 0.45, size.height * 0.34 }, PointerButton::Secondary);
    } else if (scene == "reorder") {
        reorder(widget, ctx);
    } else if (scene == "pindrag") {
        Point const at { 150, 300 };
        // The fixed point is both start and pointer position, so the drag begins without any
        // movement.
        drag(widget, ctx, widget.controller().home() / "Development", true, at, at);
    } else if (scene == "dropmove") {
        drop_move(widget, ctx);
    } else if (is_search_scene(scene)) {
        type_search(widget, ctx, scene);
    } else if (scene == "conflict-menu") {
        if (auto at = row_center(widget, "Meeting notes.txt"))
            press(widget, ctx, *at, PointerButton::Secondary);
    } else if (scene == "merge-safe" || scene == "merge-unsafe") {
        auto const id = [](char const* text) { return *model::parse_uuid(text); };
        widget.perform(command::OpenMergeReview { id(conflict_demo_id), id(conflict_demo_incoming) });
        // Waits for the history work and collects its outcomes so the review is complete before
        // the picture is drawn.
        widget.controller().wait_for_history_work();
        widget.controller().collect_outcomes();
    } else if (scene == "history-mode") {
        show_history_mode(widget);
    }
}

}
