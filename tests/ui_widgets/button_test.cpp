/*
 * Tests a Button inside a Column. A primary press followed by a release on the button fires its
 * action, and so do Enter and Space while it has focus, and so does press_button by id. A disabled
 * button ignores all of these and reports itself as disabled to accessibility. Events go in
 * through the column, so routing to the child is tested along with the button. The fixture counts
 * how many times the action runs.
 */
#include "platform/ui/widgets/button.hpp"
#include "platform/ui/widgets/column.hpp"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

struct Fixture {
    Context ctx;
    Column column;
    // Raw pointer taken before the unique_ptr moves into the column, so tests can still query the
    // button once the column owns it.
    Button* button;
    int presses = 0;
    Fixture()
    {
        auto b = std::make_unique<Button>("files.retry", "Try Again");
        // The lambda captures this, so a Fixture must stay where it was built; a copy would still
        // count into the original's presses.
        b->on_action([this] { ++presses; });
        button = b.get();
        column.push(std::move(b), Length::fixed(34));
        // With a fixed 34-pixel row in a 200×100 area, the tests treat y 10–12 as on the button
        // and y 60 as off it.
        column.apply_layout(Rect::from_xywh(0, 0, 200, 100), ctx);
    }
    void send(Event const& e) { column.handle_event(e, ctx); }
    // The two pointer helpers differ only in the pressed flag: true for press, false for release.
    void press(Point p) { send(PointerButtonEvent { p, PointerButton::Primary, true, ModNone }); }
    void release(Point p) { send(PointerButtonEvent { p, PointerButton::Primary, false, ModNone }); }
    // Every key sent is a key-down; only the modifiers and the repeat flag vary.
    void key(std::string k, Modifiers mods = ModNone, bool repeat = false) { send(KeyEvent { std::move(k), mods, true, repeat }); }
};

}

TEST(Button, PointerActivatesOnReleaseInside)
{
    Fixture f;
    f.press({ 10, 10 });
    EXPECT_TRUE(f.button->is_pressed());
    // The action waits for the release, so a press alone counts nothing.
    EXPECT_EQ(f.presses, 0);
    f.release({ 20, 12 });
    EXPECT_EQ(f.presses, 1);
    // Pressed, dragged off and released outside: no action.
    f.press({ 10, 10 });
    // Moving off the button while it is held clears hover before the release arrives.
    f.send(PointerMoveEvent { { 10, 60 }, ModNone });
    EXPECT_FALSE(f.button->is_hovered());
    f.release({ 10, 60 });
    EXPECT_EQ(f.presses, 1);
    // Released over it without a press on it: no action either; secondary button does nothing.
    f.release({ 10, 10 });
    f.send(PointerButtonEvent { { 10, 10 }, PointerButton::Secondary, true, ModNone });
    f.send(PointerButtonEvent { { 10, 10 }, PointerButton::Secondary, false, ModNone });
    EXPECT_EQ(f.presses, 1);
}

TEST(Button, KeysActivateOnlyWhenFocused)
{
    Fixture f;
    f.key("Enter");
    EXPECT_EQ(f.presses, 0);
    f.button->set_focus(true);
    // Of the five keys that follow, only plain Enter and the first Space count, which gives 2; the
    // repeat, Ctrl+Enter and "a" are each ignored.
    f.key("Enter");
    f.key(" ");
    f.key(" ", ModNone, true); // auto-repeat does not press again
    f.key("Enter", ModCtrl);
    f.key("a");
    EXPECT_EQ(f.presses, 2);
    EXPECT_TRUE(f.button->accessibility().focused);
}

TEST(Button, DisabledIgnoresEverythingAndAutomationPressesById)
{
    Fixture f;
    // press_button looks the button up by id and returns whether it pressed anything, so the
    // unknown id returns false and adds no press.
    EXPECT_TRUE(press_button(f.column, "files.retry"));
    EXPECT_FALSE(press_button(f.column, "files.nothing"));
    EXPECT_EQ(f.presses, 1);
    f.button->set_enabled(false);
    f.button->set_focus(true);
    f.press({ 10, 10 });
    f.release({ 10, 10 });
    f.key("Enter");
    // Disabling blocks automation as well as pointer and keys, so the count stays at 1.
    EXPECT_FALSE(press_button(f.column, "files.retry"));
    EXPECT_EQ(f.presses, 1);
    auto const node = f.button->accessibility();
    EXPECT_EQ(node.role, Role::Button);
    EXPECT_EQ(node.id, "files.retry");
    EXPECT_EQ(node.label, "Try Again");
    EXPECT_TRUE(node.disabled);
    // A disabled button advertises no accessibility actions.
    EXPECT_TRUE(node.actions.empty());
}
