/*
 * Exercises the places sidebar and its geometry helper through a fixture that owns a command
 * queue, the sidebar that writes into it, and a UI context. The fixture fills the sidebar with
 * favourites and two system places and marks a current folder. It then runs build_layout before
 * apply_layout on a 220 × 600 rectangle, so every test starts from laid-out rows. Pointer and key
 * events go in through handle_event, and the tests drain the queue to check which commands a
 * gesture produced. The last two tests cover the free functions that turn places into resources
 * and build the system section.
 */
#include "views/places_sidebar/place_resources.hpp"
#include "views/places_sidebar/places_sidebar.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace file_explorer;
using namespace platform::ui;
using favorites::PlaceGlyph;
using favorites::PlaceRecord;
using views::PlacesSidebar;
using views::SidebarGeometry;

namespace {

// Runs once during static initialisation, before any test, so text the sidebar formats always sees
// the same UTF-8 locale. The flag exists only to give the lambda somewhere to run.
[[maybe_unused]] bool const environment_fixed = [] {
    setenv("LC_ALL", "en_US.UTF-8", 1);
    return true;
}();

// Builds the first n favourites under /home/u, and only the first gets true in the third field. n
// must not exceed the five names in the array.
std::vector<PlaceRecord> favourites(std::size_t n)
{
    char const* names[] = { "Home", "Documents", "Music", "Pictures", "Videos" };
    std::vector<PlaceRecord> v;
    for (std::size_t i = 0; i < n; ++i)
        v.push_back({ names[i], std::filesystem::path("/home/u") / names[i], i == 0, PlaceGlyph::Folder });
    return v;
}

// Two system places that follow the favourites; with the fixture's four favourites they take row
// indices 4 and 5.
std::vector<PlaceRecord> system()
{
    return { { "Workspace", "/var/workspace", true, PlaceGlyph::Workspace }, { "File System", "/", true, PlaceGlyph::Drive } };
}

// A 220 × 600 sidebar at the origin, text scale 1: favourite i spans 38 + 34i …; with four
// favourites the system header starts at 12 + 26 + 136 + 12 = 186 and its rows at 212.
struct Fixture {
    // Declared before the sidebar because the sidebar is constructed from it, and members
    // initialise in declaration order.
    command::CommandQueue queue;
    PlacesSidebar sidebar { queue };
    Context ctx;

    // The default current path matches no place, so no row starts out current. set_places and
    // set_current run before build_layout and apply_layout, the order every test then relies on.
    explicit Fixture(std::size_t n = 4, std::filesystem::path current = "/elsewhere")
    {
        sidebar.set_places(favourites(n), system());
        sidebar.set_current(current);
        sidebar.build_layout(ctx);
        sidebar.apply_layout({ 0, 0, 220, 600 }, ctx);
    }
    // Drains the queue in push order and leaves it empty, so each call returns only the commands
    // produced since the previous take.
    std::vector<command::ExplorerCommand> take()
    {
        std::vector<command::ExplorerCommand> out;
        while (auto c = queue.take())
            out.push_back(std::move(*c));
        return out;
    }
    // Presses send true and releases false. Only press lets the button vary, which the menu test
    // uses for the secondary button.
    void press(Point p, PointerButton b = PointerButton::Primary) { sidebar.handle_event(PointerButtonEvent { p, b, true }, ctx); }
    void release(Point p) { sidebar.handle_event(PointerButtonEvent { p, PointerButton::Primary, false }, ctx); }
    void move(Point p) { sidebar.handle_event(PointerMoveEvent { p }, ctx); }
    void key(std::string k) { sidebar.handle_event(KeyEvent { std::move(k) }, ctx); }
};

}

// The constructor arguments are bounds, text scale, favourite count and system count. Row 0 spans
// 38–72 (12 margin + 26 header, rows 34 tall), so four favourites end at 174. Adding the 12 gap
// puts the system header at 186 and system rows from 212, inset 12 on each side.
TEST(SidebarGeometry, SectionsAndHitTesting)
{
    SidebarGeometry g { { 0, 0, 220, 600 }, 1, 4, 2 };
    EXPECT_EQ(g.row_rect(0), (Rect { 12, 38, 208, 72 }));
    EXPECT_EQ(g.system_header_top(), 186);
    EXPECT_EQ(g.row_rect(4), (Rect { 12, 212, 208, 246 }));
    EXPECT_EQ(g.hit({ 50, 40 }), 0u);
    // y 245 lies inside row 4, which spans 212 to 246.
    EXPECT_EQ(g.hit({ 50, 245 }), 4u);
    EXPECT_EQ(g.hit({ 50, 200 }), std::nullopt) << "a section header is no row";
    EXPECT_EQ(g.hit({ 11, 40 }), std::nullopt) << "left of the row margin";
    EXPECT_EQ(g.hit({ 50, 280 }), std::nullopt) << "below the last row";

    // With no favourites the system header sits at the 12 margin, and its first row starts at 12 +
    // 26 = 38, which row_rect(0) now returns.
    SidebarGeometry none { { 0, 0, 220, 600 }, 1, 0, 2 };
    EXPECT_EQ(none.system_header_top(), 12) << "without favourites the system header starts 12 below the top";
    EXPECT_EQ(none.row_rect(0).top, 38);

    // At scale 1.5 with top 100, the header starts at 100 + 12 = 112. The header is 26 × 1.5 = 39
    // tall, so the row starts at 151, and the row is 34 × 1.5 = 51 tall, ending at 202. The side
    // margins stay 12.
    SidebarGeometry large { { 0, 100, 220, 600 }, 1.5, 1, 1 };
    EXPECT_EQ(large.row_rect(0), (Rect { 12, 151, 208, 202 }));
}

TEST(PlacesSidebar, FavouriteOpensOnReleaseSystemPlaceOnPress)
{
    Fixture f;
    // y 50 falls inside favourite 0, which spans 38–72.
    f.press({ 50, 50 });
    EXPECT_TRUE(f.take().empty()) << "a press on a favourite may become a drag";
    f.release({ 50, 50 });
    auto out = f.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<command::OpenPlace>(out[0]).path, "/home/u/Home");

    // y 220 falls in row 4, the first system place. A press opens it at once and moves focus
    // there.
    f.press({ 50, 220 });
    out = f.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<command::OpenPlace>(out[0]).path, "/var/workspace");
    EXPECT_EQ(f.sidebar.focus_index(), 4u);
}

TEST(PlacesSidebar, ReorderDragPushesMoveFavourite)
{
    Fixture f;
    // Grab favourite 0 ten pixels below its top and drag it two and a half rows down.
    f.press({ 50, 48 });
    f.move({ 50, 52 });
    EXPECT_FALSE(f.sidebar.is_reordering()) << "below the threshold it is still a press";
    // The press at 48 is 10 px into row 0. A 4 px move still counts as a press, while a move of 34
    // × 2.4 ≈ 81.6 px starts the drag with target slot 2.
    f.move({ 50, 48 + 34 * 2.4 });
    ASSERT_TRUE(f.sidebar.is_reordering());
    EXPECT_EQ(f.sidebar.reorder(), (std::pair<std::size_t, std::size_t>(0, 2)));
    // y 900 clamps the target to slot 3, the last of four favourites. Moving back over slot 2 and
    // releasing pushes one MoveFavourite from 0 to 2 and ends pointer capture.
    f.move({ 50, 900 });
    EXPECT_EQ(f.sidebar.reorder()->second, 3u) << "clamped to the last favourite";
    f.move({ 50, 48 + 34 * 2 });
    f.release({ 50, 48 + 34 * 2 });
    auto out = f.take();
    ASSERT_EQ(out.size(), 1u);
    auto const& move = std::get<command::MoveFavourite>(out[0]);
    EXPECT_EQ(move.from, 0u);
    EXPECT_EQ(move.to, 2u);
    EXPECT_FALSE(f.sidebar.wants_pointer_capture());

    // Dragged away and back onto its own slot: nothing, not even an opening.
    f.press({ 50, 120 });
    f.move({ 50, 200 });
    f.move({ 50, 121 });
    f.release({ 50, 121 });
    EXPECT_TRUE(f.take().empty());
}

TEST(PlacesSidebar, SecondaryPressOpensFavouriteMenuOnly)
{
    Fixture f;
    // y 80 lies in favourite 1, Documents (72–106); y 250 lies in system row 5 (246–280).
    f.press({ 50, 80 }, PointerButton::Secondary);
    auto out = f.take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<command::ShowFavouriteMenu>(out[0]).path, "/home/u/Documents");
    f.press({ 50, 250 }, PointerButton::Secondary);
    EXPECT_TRUE(f.take().empty()) << "system places have no menu";
}

TEST(PlacesSidebar, KeyboardFocusAndNavigation)
{
    // The current folder is both a favourite and a system place: both rows are current, and
    // focus goes to the favourite.
    Fixture f(4, "/home/u/Music/");
    f.sidebar.set_places(favourites(4), std::vector<PlaceRecord> { { "Music too", "/home/u/Music", true, PlaceGlyph::Folder } });
    f.sidebar.set_focus(true);
    EXPECT_EQ(f.sidebar.focus_index(), 2u);
    // Children 2 and 4 are the two rows for the same folder. position is 1-based, so the system
    // copy at index 4 reports 5.
    auto node = f.sidebar.accessibility();
    ASSERT_EQ(node.children.size(), 5u);
    EXPECT_TRUE(node.children[2].selected);
    EXPECT_TRUE(node.children[4].selected);
    EXPECT_EQ(node.value, "Music");
    EXPECT_EQ(node.children[4].description, "System location, /home/u/Music");
    EXPECT_EQ(node.children[4].position, 5u);

    // End then Down checks clamping at index 4, the last of five rows, and Home then Up checks the
    // same at index 0. Down then moves to Documents, where ContextMenu and Enter each push one
    // command, in that order.
    f.key("End");
    f.key("ArrowDown");
    EXPECT_EQ(f.sidebar.focus_index(), 4u) << "Down on the last place stays";
    f.key("Home");
    f.key("ArrowUp");
    EXPECT_EQ(f.sidebar.focus_index(), 0u) << "Up on the first place stays";
    f.key("ArrowDown");
    f.key("ContextMenu");
    f.key("Enter");
    auto out = f.take();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::get<command::ShowFavouriteMenu>(out[0]).path, "/home/u/Documents");
    EXPECT_EQ(std::get<command::OpenPlace>(out[1]).path, "/home/u/Documents");

    // With no places at all, focus stays empty and keys push nothing.
    Fixture empty(0);
    empty.sidebar.set_places(std::vector<PlaceRecord> {}, std::vector<PlaceRecord> {});
    empty.sidebar.set_focus(true);
    empty.key("End");
    empty.key("Enter");
    EXPECT_EQ(empty.sidebar.focus_index(), std::nullopt);
    EXPECT_TRUE(empty.take().empty());
}

TEST(PlacesSidebar, RemoteAccountsBelowTheSystemPlaces)
{
    // System rows end at 280; the accounts' header starts 12 below, its 44-pixel rows at 318.
    Fixture f;
    f.sidebar.set_remote_places({ { "a", "files.remote-account:61", "Team", "dav.example · WebDAV · Ready to mount", "" },
        { "b", "files.remote-account:62", "Personal", "c.example · Nextcloud · Offline", "", true } });
    // Accounts take the indices after the six places, 6 and 7. The header is at 280 + 12 = 292 and
    // rows start at 292 + 26 = 318, each 44 tall. Row 7 therefore spans 362–406, so y 400 hits it
    // and y 407 misses.
    auto const g = f.sidebar.geometry();
    EXPECT_EQ(g.remote_header_top(), 292);
    EXPECT_EQ(g.row_rect(6), (Rect { 12, 318, 208, 362 }));
    EXPECT_EQ(g.hit({ 50, 300 }), std::nullopt) << "the group's header is no row";
    EXPECT_EQ(g.hit({ 50, 400 }), 7u);
    EXPECT_EQ(g.hit({ 50, 407 }), std::nullopt) << "below the last account";

    // A press on row 7 opens account b at once. ContextMenu pushes nothing for an account, and
    // ArrowUp then Enter opens a. perform_node_action finds b by its node id and opens it again,
    // which also moves focus onto it.
    f.press({ 50, 400 });
    f.key("ContextMenu");
    f.key("ArrowUp");
    f.key("Enter");
    EXPECT_TRUE(f.sidebar.perform_node_action("files.remote-account:62", "open"));
    auto out = f.take();
    ASSERT_EQ(out.size(), 3u) << "an account has no menu";
    EXPECT_EQ(std::get<command::BrowseRemote>(out[0]).account_id, "b");
    EXPECT_EQ(std::get<command::BrowseRemote>(out[1]).account_id, "a");
    EXPECT_EQ(std::get<command::BrowseRemote>(out[2]).account_id, "b");

    // The places keep their own set; the accounts form a list of their own after them.
    auto const node = f.sidebar.accessibility();
    ASSERT_EQ(node.children.size(), 7u);
    EXPECT_EQ(node.children[5].set_size, 6u);
    auto const& group = node.children[6];
    EXPECT_EQ(group.label, "Remote file accounts");
    ASSERT_EQ(group.children.size(), 2u);
    EXPECT_EQ(group.children[1].id, "files.remote-account:62");
    EXPECT_EQ(group.children[1].description, "c.example · Nextcloud · Offline");
    EXPECT_EQ(group.children[1].position, 2u);
    EXPECT_TRUE(group.children[1].focused);
    EXPECT_EQ(node.value, "Personal");

    // Clearing the accounts while focus was on index 7 pulls focus back to 5, the last remaining
    // place.
    f.sidebar.set_remote_places({});
    EXPECT_EQ(f.sidebar.focus_index(), 5u) << "focus moves back onto a row that exists";
    EXPECT_EQ(f.sidebar.accessibility().children.size(), 6u);
}

TEST(PlaceResources, LocatorIdsAndOpenAction)
{
    // Independently computed: sha256(b"zarn.files.local-resource.v1\\0" + (10).to_bytes(8, "big") + b"/home/user")[:16]
    EXPECT_EQ(views::path_locator("/home/user"), "c3dd0ce72e3b1ac157b13ed742e99a1c");
    EXPECT_EQ(views::path_locator("/"), "8ba5da5160fc7f86dcbbc63dc2071cab");

    // place_resources lists favourites first, so with one favourite and two system places the root
    // folder is at index 2.
    auto const fav = favourites(1);
    auto const sys = system();
    auto const resources = views::place_resources(fav, sys);
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(resources[2].kind, "files.place");
    EXPECT_EQ(resources[2].id, "files.place:8ba5da5160fc7f86dcbbc63dc2071cab");
    EXPECT_EQ(resources[2].label, "File System");
    // The open action's payload is the resource's own id.
    auto const* open = resources[2].action("open");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->label, "Open");
    EXPECT_EQ(open->address, "files.open");
    EXPECT_EQ(open->kind, 2);
    EXPECT_EQ(open->payload, resources[2].id);
}

TEST(PlaceResources, SystemSection)
{
    // Two roots and a known Trash folder give four places, with the root named File System and
    // Trash last. With no roots and no Trash folder, one place still remains.
    std::vector<std::filesystem::path> const roots { "/var/workspace", "/" };
    auto const places = views::system_places(roots, std::filesystem::path("/home/u/.local/share/Trash"));
    ASSERT_EQ(places.size(), 4u);
    EXPECT_EQ(places[0].label, "workspace");
    EXPECT_EQ(places[1].label, "Workspace") << "a root without a file name";
    EXPECT_EQ(places[2].label, "File System");
    EXPECT_EQ(places[2].path, "/");
    EXPECT_EQ(places[3].label, "Trash");
    EXPECT_EQ(views::system_places({}, std::nullopt).size(), 1u) << "no Trash when its folder is unknown";
}
