// Every screenshot scene, rendered by the screenshot hook's own code path: the picture has the
// asked size and is not blank, and the state the scene promises is in what the automation
// channel reports of the same window (its snapshot and accessibility tree).
#include "files_app/file_explorer_widget.hpp"
#include "native_fixture/screenshot_scenes.hpp"
#include "platform/ui/automation/automation_ops.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <sys/xattr.h>

using namespace file_explorer;
using platform::ui::AccessibilityNode;
using platform::ui::Role;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A home with the usual folders and enough files for "select" (indices 7 and 8) and "rename".
class Scenes : public ::testing::Test {
protected:
    // Everything the scenes read or write is redirected into a fresh temporary root. HOME, TMPDIR
    // and the XDG data and config folders all point inside it, and ZARN_WORKSPACE_ROOTS is set but
    // empty. TMPDIR is the root itself, which is where DemonstrationFoldersAreMadeAfresh looks for
    // a demonstration folder.
    static void SetUpTestSuite()
    {
        s_root = new files_test::TempDir();
        auto home = s_root->path() / "home";
        for (auto name : { "Desktop", "Development", "Documents", "Downloads", "Music", "Pictures", "Videos" })
            fs::create_directories(home / name);
        for (auto name : { "Annual report.pdf", "Budget.ods", "notes.txt", "plan.md" })
            s_root->write("home/" + std::string(name), "some text");
        // The only template; the "New File" submenu in ToolbarMenusHangFromTheirButtons must list
        // it.
        s_root->write("home/Templates/Plain text.txt");
        setenv("HOME", home.c_str(), 1);
        setenv("TMPDIR", s_root->path().c_str(), 1);
        setenv("XDG_DATA_HOME", (s_root->path() / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (s_root->path() / "config").c_str(), 1);
        // Set to empty rather than unset. DemonstrationFoldersAreMadeAfresh checks that this same
        // empty value is back after a scene is drawn.
        setenv("ZARN_WORKSPACE_ROOTS", "", 1);
    }
    // s_root is a raw pointer created in SetUpTestSuite, so this delete is its only release.
    static void TearDownTestSuite() { delete s_root; }
    static fs::path home() { return s_root->path() / "home"; }

    static inline files_test::TempDir* s_root = nullptr;
};

// Searches depth-first, parent before children and earlier children before later, so the first
// match in document order wins; returns nullptr when nothing matches. The pointer refers into the
// given tree, so it becomes invalid once that tree is replaced or destroyed.
AccessibilityNode const* find(AccessibilityNode const& node, std::function<bool(AccessibilityNode const&)> const& wanted)
{
    if (wanted(node))
        return &node;
    for (auto const& child : node.children)
        if (auto const* found = find(child, wanted))
            return found;
    return nullptr;
}

bool has_role(AccessibilityNode const& tree, Role role)
{
    return find(tree, [role](auto const& n) { return n.role == role; }) != nullptr;
}

// Blank: one colour nearly everywhere. A scene shows chrome, text and content in many colours.
std::size_t colour_count(cairo_surface_t* surface)
{
    // Each sampled pixel is read as one 32-bit word, which assumes four bytes per pixel. Rows are
    // stepped by the stride rather than the width, because cairo rows can be padded. Every third
    // pixel in each direction is sampled: a 700x600 shot gives 234 by 200, or 46,800 samples,
    // checked against the threshold of more than 40 distinct values.
    auto const* data = cairo_image_surface_get_data(surface);
    int const stride = cairo_image_surface_get_stride(surface);
    std::set<uint32_t> colours;
    for (int y = 0; y < cairo_image_surface_get_height(surface); y += 3)
        for (int x = 0; x < cairo_image_surface_get_width(surface); x += 3)
            colours.insert(*reinterpret_cast<uint32_t const*>(data + y * stride + x * 4));
    return colours.size();
}

// Returns the last path component of a JSON string, e.g. "/tmp/x/zarn-files-archive-demo.zip"
// gives "zarn-files-archive-demo.zip".
std::string leaf(json const& directory) { return fs::path(directory.get<std::string>()).filename().string(); }

struct SceneCase {
    // Must be one of scene_names(); EveryNamedSceneHasACase compares the two sets.
    char const* scene;
    // What the scene must show, checked on the snapshot and the accessibility tree.
    std::function<void(json const& snapshot, AccessibilityNode const& tree)> check;
};

// Has the shape of check itself, so the "menu" case uses it directly and the others call it first.
void menu_open(json const&, AccessibilityNode const& tree) { EXPECT_TRUE(has_role(tree, Role::Menu)); }

// One entry per scene, run in this order by RenderAtTheirSizeAndShowTheirState at 700x600.
std::vector<SceneCase> const cases {
    { "archive", [](json const& s, auto const&) {
         // The archive is shown as the current directory, so the snapshot's directory ends in the
         // archive's file name.
         EXPECT_EQ(leaf(s["directory"]), "zarn-files-archive-demo.zip");
         EXPECT_EQ(s["entry_count"], 3); // Documents, Photos, Read me.txt
     } },
    { "archive-menu", [](json const& s, auto const& t) {
         EXPECT_EQ(leaf(s["directory"]), "zarn-files-archive-demo.zip");
         menu_open(s, t);
     } },
    { "context-menu", [](json const& s, auto const& t) {
         menu_open(s, t);
         // The cursor sits at fractions of the 700x600 window the scenes are rendered at, 45%
         // across and 34% down, about (315, 204). The same products are compared as JSON numbers.
         EXPECT_EQ(s["last_cursor"], json::array({ 700 * 0.45, 600 * 0.34 }));
     } },
    { "dropmove", [](json const& s, auto const& t) {
         // The pointer rests on the first folder's row: the drop target.
         auto const* row = find(t, [](auto const& n) { return n.id == "file_row:Desktop"; });
         // ASSERT inside the lambda returns from it, so a missing row is reported without
         // dereferencing nullptr.
         ASSERT_NE(row, nullptr);
         platform::ui::Point at { s["last_cursor"][0].get<double>(), s["last_cursor"][1].get<double>() };
         EXPECT_TRUE(row->bounds.contains(at));
     } },
    { "error", [](json const& s, auto const& t) {
         EXPECT_EQ(s["has_error"], true);
         // The message is looked up in node values, not labels.
         EXPECT_NE(find(t, [](auto const& n) { return n.value.find("Permission denied") != std::string::npos; }), nullptr);
     } },
    { "grid", [](json const& s, auto const&) { EXPECT_EQ(s["view_mode"], "Grid"); } },
    { "history", [](json const& s, auto const&) {
         EXPECT_EQ(leaf(s["directory"]), "zarn-files-history-demo");
         // Exactly one entry is selected, named as written.
         EXPECT_EQ(s["selected_names"], json::array({ "Launch brief.md" }));
     } },
    { "history-mode", [](json const& s, auto const& t) {
         // The history panel must be open on that file and list eight versions, with the fourth
         // (index 3) selected. It must also be comparing, so a diff has to be present.
         auto const& mode = s["history_mode"];
         EXPECT_EQ(mode["open"], true);
         EXPECT_EQ(leaf(mode["target_path"]), "Launch brief.md");
         EXPECT_EQ(mode["versions"].size(), 8u);
         EXPECT_EQ(mode["selected_index"], 3);
         EXPECT_EQ(mode["comparing"], true);
         EXPECT_FALSE(mode["diff"].empty());
         // The explorer's rows are covered, not merely drawn over.
         EXPECT_EQ(find(t, [](auto const& n) { return n.id.starts_with("file_row:"); }), nullptr);
     } },
    { "loading", [](json const& s, auto const&) { EXPECT_EQ(s["is_loading"], true); } },
    { "conflict-menu", [](json const& s, auto const& t) {
         menu_open(s, t);
         // Both conflict choices must appear as menu items, each with its label exactly as
         // written.
         EXPECT_NE(find(t, [](auto const& n) { return n.role == Role::MenuItem && n.label == "Keep Current · c0f1c7a2"; }),
             nullptr);
         EXPECT_NE(find(t, [](auto const& n) { return n.role == Role::MenuItem && n.label == "Review Merge · ababababab" "ab"; }),
             nullptr);
     } },
    { "merge-safe", [](json const&, auto const& t) {
         EXPECT_NE(find(t, [](auto const& n) { return n.label == "Apply safe merge"; }), nullptr);
     } },
    { "merge-unsafe", [](json const&, auto const& t) {
         EXPECT_NE(find(t, [](auto const& n) { return n.label.find("These changes need a manual review") != std::string::npos; }), nullptr);
         // The unsafe case must show the warning and must not offer the apply button that the safe
         // case shows.
         EXPECT_EQ(find(t, [](auto const& n) { return n.label == "Apply safe merge"; }), nullptr);
     } },
    { "menu", menu_open },
    { "nearby-devices", [](json const& s, auto const& t) {
         menu_open(s, t);
         // One device is offered while the other must be left out of the menu.
         EXPECT_NE(find(t, [](auto const& n) { return n.role == Role::MenuItem && n.label == "Send to Ana's tablet"; }), nullptr);
         EXPECT_EQ(find(t, [](auto const& n) { return n.role == Role::MenuItem && n.label == "Send to Office printer"; }), nullptr);
     } },
    { "nearby-failed", [](json const&, auto const& t) {
         EXPECT_NE(find(t, [](auto const& n) { return n.role == Role::Dialog && n.label == "Transfer failed"; }), nullptr);
     } },
    { "nearby-offer", [](json const&, auto const& t) {
         EXPECT_NE(find(t, [](auto const& n) { return n.role == Role::Dialog && n.label == "Ana's laptop wants to send you a file"; }),
             nullptr);
     } },
    { "pindrag", [](json const& s, auto const&) { EXPECT_EQ(s["last_cursor"], json::array({ 150, 300 })); } },
    { "places", [](json const&, auto const& t) {
         auto const* places = find(t, [](auto const& n) { return n.id == "files.places"; });
         ASSERT_NE(places, nullptr);
         // The sidebar must be laid out with a non-empty area, not merely present in the tree.
         EXPECT_FALSE(places->bounds.is_empty());
     } },
    { "remote-account", [](json const& s, auto const& t) {
         EXPECT_EQ(s["ready"], true);
         // The demonstration account shows in the sidebar's group of remote accounts too.
         auto const* group = find(t, [](auto const& n) { return n.id == "files.remote-accounts"; });
         ASSERT_NE(group, nullptr);
         // Exactly one remote account is listed, so its only child is the demonstration account.
         ASSERT_EQ(group->children.size(), 1u);
         EXPECT_EQ(group->children[0].label, "Personal cloud");
         // Host, provider label and status label are joined with " · "; "Ready to mount" is the
         // label status_label gives RemoteStatus::Ready.
         EXPECT_EQ(group->children[0].description, "cloud.example.com · Nextcloud · Ready to mount");
     } },
    { "rename", [](json const& s, auto const& t) {
         // One row is selected, at index 3, with the inline rename field open.
         EXPECT_EQ(s["selected_indices"], json::array({ 3 }));
         EXPECT_NE(find(t, [](auto const& n) { return n.id == "files.rename_input"; }), nullptr);
     } },
    { "reorder", [](json const& s, auto const& t) {
         auto const* places = find(t, [](auto const& n) { return n.id == "files.places"; });
         ASSERT_NE(places, nullptr);
         // The pointer position from the snapshot must fall inside the sidebar's bounds.
         platform::ui::Point at { s["last_cursor"][0].get<double>(), s["last_cursor"][1].get<double>() };
         EXPECT_TRUE(places->bounds.contains(at)) << "the favourite is not held over the sidebar";
     } },
    { "select", [](json const& s, auto const&) { EXPECT_EQ(s["selected_indices"], json::array({ 7, 8 })); } },
    { "status", [](json const& s, auto const&) { EXPECT_EQ(s["ready"], true); } },
    { "sync", [](json const& s, auto const&) {
         EXPECT_EQ(leaf(s["directory"]), "zarn-files-sync-demo");
         // The rebuilt demonstration folder is shown with seven entries.
         EXPECT_EQ(s["entry_count"], 7);
     } },
    { "thumbnails", [](json const& s, auto const&) {
         EXPECT_EQ(s["view_mode"], "Grid");
         EXPECT_EQ(s["entry_count"], 16);
         // No thumbnail is still waiting when the picture is taken.
         EXPECT_EQ(s["thumbnail_pending"], 0);
     } },
    { "thumbnails-fs", [](json const& s, auto const&) {
         EXPECT_EQ(s["view_mode"], "Grid");
         EXPECT_EQ(s["entry_count"], 7);
     } },
    // The search field over a workspace root: collaborative records for "budget", and the shown
    // folder's items for "plan", the first one selected as typed.
    { "search-records", [](json const&, auto const& t) {
         auto const* results = find(t, [](auto const& n) { return n.id == "files.search_results"; });
         ASSERT_NE(results, nullptr);
         std::vector<std::string> records;
         // Only children whose id carries the record prefix are counted; other children of the
         // results list are left out.
         for (auto const& item : results->children)
             if (item.id.starts_with("search_result:files.record:"))
                 records.push_back(item.label);
         EXPECT_EQ(records.size(), 4u);
         // The accented title must be among the four, so it is reached through folding.
         EXPECT_NE(std::find(records.begin(), records.end(), "Büdget archive 2025"), records.end());
     } },
    { "search-folder", [](json const& s, auto const& t) {
         EXPECT_EQ(s["selected_names"], json::array({ "Floor plan sketch.png" }));
         // At least one match node must be present in the tree.
         EXPECT_NE(find(t, [](auto const& n) { return n.id.starts_with("search_match:"); }), nullptr);
     } },
    { "share-menu", [](json const& s, auto const& t) {
         menu_open(s, t);
         // Both sharing items must be present, each with its exact label.
         EXPECT_NE(find(t, [](auto const& n) { return n.role == Role::MenuItem && n.label == "Share with Ann Møller"; }), nullptr);
         EXPECT_NE(find(t, [](auto const& n) { return n.role == Role::MenuItem && n.label == "Copy One-Time Link"; }), nullptr);
     } },
    { "sharing-sheet", [](json const&, auto const& t) {
         EXPECT_NE(find(t, [](auto const& n) { return n.role == Role::Dialog && n.label == "Sharing — Quarterly report.pdf"; }),
             nullptr);
     } },
    { "undo-trash", [](json const& s, auto const& t) {
         menu_open(s, t);
         EXPECT_NE(find(t, [](auto const& n) { return n.role == Role::MenuItem && n.label == "Undo Move to Trash"; }),
             nullptr);
     } },
};

}

TEST_F(Scenes, EveryNamedSceneHasACase)
{
    // Comparing sets ignores order, and a scene listed twice in cases collapses into one entry and
    // passes.
    std::set<std::string> named(native_fixture::scene_names().begin(), native_fixture::scene_names().end());
    std::set<std::string> tested;
    for (auto const& c : cases)
        tested.insert(c.scene);
    // Fails both for a named scene with no case and for a case naming no scene.
    EXPECT_EQ(named, tested);
}

TEST_F(Scenes, RenderAtTheirSizeAndShowTheirState)
{
    platform::ui::Size const size { 700, 600 };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.scene);
        auto shot = native_fixture::render_scene(c.scene, size, home());
        // ASSERT stops the whole test at the first scene that fails to render; SCOPED_TRACE names
        // that scene in the failure.
        ASSERT_TRUE(shot) << shot.error();
        EXPECT_EQ(cairo_image_surface_get_width(shot->picture.get()), 700);
        EXPECT_EQ(cairo_image_surface_get_height(shot->picture.get()), 600);
        // Needs more than 40 distinct sampled values; see colour_count.
        EXPECT_GT(colour_count(shot->picture.get()), 40u) << "the picture is blank";
        // Dereferenced without a check, since every scene is expected to yield a snapshot.
        auto snapshot = *shot->window->automation_snapshot();
        auto tree = platform::ui::accessibility_tree(*shot->window);
        c.check(snapshot, tree);
    }
}

TEST_F(Scenes, SizesAreParsedOrRefused)
{
    struct Case {
        std::optional<std::string> option;
        std::optional<platform::ui::Size> requested;
        std::optional<platform::ui::Size> want; // none: refused
    } const table[] = {
        { "800x600", std::nullopt, platform::ui::Size { 800, 600 } },
        { " 640 X 480 ", std::nullopt, platform::ui::Size { 640, 480 } },
        { "wide", std::nullopt, platform::ui::Size { 1200, 720 } },
        { "800x", platform::ui::Size { 300, 200 }, platform::ui::Size { 300, 200 } },
        { std::nullopt, std::nullopt, platform::ui::Size { 1200, 720 } },
        { "8192x8192", std::nullopt, platform::ui::Size { 8192, 8192 } },
        { "0x0", std::nullopt, std::nullopt },
        { "0x600", std::nullopt, std::nullopt },
        { "100000x100000", std::nullopt, std::nullopt },
        { "8193x10", std::nullopt, std::nullopt },
    };
    // From the table: an option may have surrounding spaces and a capital X; "wide" and no option
    // at all both give 1200x720; with "800x" the requested 300x200 is returned; 8192 per side is
    // accepted, while 8193, a zero side and 100000 are refused.
    for (auto const& c : table) {
        auto size = native_fixture::shot_size(c.option, c.requested);
        SCOPED_TRACE(c.option.value_or("(none)"));
        ASSERT_EQ(size.has_value(), c.want.has_value());
        if (size) {
            EXPECT_EQ(size->width, c.want->width);
            EXPECT_EQ(size->height, c.want->height);
        } else {
            // Every refused row has an option, so the dereference only ever sees a value. The
            // error must quote the text that was refused.
            EXPECT_NE(size.error().find(*c.option), std::string::npos) << size.error();
        }
    }
}

TEST_F(Scenes, DemonstrationFoldersAreMadeAfresh)
{
    // The folder lies under TMPDIR, which SetUpTestSuite set to the root.
    auto const folder = s_root->path() / "zarn-files-sync-demo";
    // A stray folder planted before rendering must be gone afterwards, showing that the scene
    // rebuilds the folder rather than reusing it.
    fs::create_directories(folder / "left-over");
    // Rendered with no home path given.
    auto shot = native_fixture::render_scene("sync", { 400, 300 }, std::nullopt);
    ASSERT_TRUE(shot) << shot.error();
    EXPECT_FALSE(fs::exists(folder / "left-over"));
    // The rebuilt folder must contain its expected subfolder again.
    EXPECT_TRUE(fs::is_directory(folder / "shared-assets"));
    char value[32] = {};
    // getxattr returns -1 on failure, so n is checked before it sizes the string. The zeroed
    // 32-byte buffer is read only up to n.
    auto n = getxattr((folder / "launch-video.mp4").c_str(), "user.zarn.sync", value, sizeof value);
    EXPECT_EQ(std::string(value, n > 0 ? n : 0), "downloading");
    // The workspace root is put back once the window is drawn.
    EXPECT_STREQ(std::getenv("ZARN_WORKSPACE_ROOTS"), "");
}

TEST_F(Scenes, MenusStayInsideAShortWindow)
{
    // A height of 420 is shorter than the 600 used elsewhere, so a menu has less room below its
    // anchor.
    for (auto scene : { "menu", "context-menu" }) {
        SCOPED_TRACE(scene);
        auto shot = native_fixture::render_scene(scene, { 700, 420 }, home());
        ASSERT_TRUE(shot) << shot.error();
        auto tree = platform::ui::accessibility_tree(*shot->window);
        auto const* menu = find(tree, [](auto const& n) { return n.role == Role::Menu; });
        ASSERT_NE(menu, nullptr);
        // Every edge of the menu must lie within the 700x420 window.
        EXPECT_GE(menu->bounds.top, 0);
        EXPECT_LE(menu->bounds.bottom, 420);
        EXPECT_GE(menu->bounds.left, 0);
        EXPECT_LE(menu->bounds.right, 700);
    }
}

TEST_F(Scenes, ToolbarMenusHangFromTheirButtons)
{
    auto shot = native_fixture::render_scene("menu", { 1280, 800 }, home());
    ASSERT_TRUE(shot) << shot.error();
    auto& window = *shot->window;
    // handle_event takes a Context; here it is given the screenshot theme.
    platform::ui::Context ctx;
    ctx.theme = &platform::ui::Theme::shot();
    auto tree = platform::ui::accessibility_tree(window);
    auto const* button = find(tree, [](auto const& n) { return n.id == "files.view_menu"; });
    auto const* menu = find(tree, [](auto const& n) { return n.role == Role::Menu; });
    ASSERT_TRUE(button && menu);
    // A toolbar menu's right edge lines up with its button's right edge.
    EXPECT_EQ(menu->bounds.right, button->bounds.right);
    // "New File" opens its templates beside the menu, which stays open.
    auto const* new_file = find(*menu, [](auto const& n) { return n.label == "New File"; });
    ASSERT_NE(new_file, nullptr);
    // The bounds and the centre are copied now because tree is replaced below, which leaves menu
    // and new_file pointing into the old tree.
    auto const parent = menu->bounds;
    auto const new_file_at = new_file->bounds.center();
    // Only a pointer move over "New File", with no click, so the submenu must open on hover.
    window.handle_event(platform::ui::PointerMoveEvent { new_file_at }, ctx);
    tree = platform::ui::accessibility_tree(window);
    auto const* sub = find(tree, [](auto const& n) { return n.id == "files.menu.sub1"; });
    ASSERT_NE(sub, nullptr);
    // On failure the message names the first child, to show what opened instead.
    EXPECT_NE(find(*sub, [](auto const& n) { return n.label.find("Plain text") != std::string::npos; }), nullptr)
        << (sub->children.empty() ? std::string("none") : sub->children[0].label);
    // Either side is accepted, within 8 pixels, since the submenu may open to the left or to the
    // right of its menu.
    EXPECT_TRUE(std::abs(sub->bounds.right - parent.left) < 8 || std::abs(sub->bounds.left - parent.right) < 8)
        << "the submenu is not beside its menu";

    // The sort menu of the grid lines up with the Sort button the same way.
    auto grid = native_fixture::render_scene("grid", { 1280, 800 }, home());
    ASSERT_TRUE(grid) << grid.error();
    tree = platform::ui::accessibility_tree(*grid->window);
    // The Sort button must be in the grid's tree before its bounds are used.
    auto const* sort_node = find(tree, [](auto const& n) { return n.id == "files.sort_menu"; });
    ASSERT_NE(sort_node, nullptr);
    auto const sort = sort_node->bounds;
    // A button event at the centre, followed by the same event with its third field false;
    // afterwards a menu must exist.
    grid->window->handle_event(platform::ui::PointerButtonEvent { sort.center() }, ctx);
    grid->window->handle_event(platform::ui::PointerButtonEvent { sort.center(), {}, false }, ctx);
    tree = platform::ui::accessibility_tree(*grid->window);
    menu = find(tree, [](auto const& n) { return n.role == Role::Menu; });
    ASSERT_NE(menu, nullptr);
    // Same right-edge rule as the view menu.
    EXPECT_EQ(menu->bounds.right, sort.right);
}
