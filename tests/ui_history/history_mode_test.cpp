/*
 * Drives HistoryMode over the fake transport through the same frame steps the toolkit runs, and
 * checks it through its automation state, key and pointer events, and invoke addresses. Mode holds
 * the transport, the source built on it and the mode built on that source, declared in that order
 * so each is built after what it depends on. The tests cover opening and leaving the mode,
 * restore, undo and redo through automation, read errors and an empty target, and paging through a
 * large history.
 */
#include "fake_transport.hpp"

#include "platform/ui/history/history_mode.hpp"

#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <iostream>

using namespace history_test;
using namespace platform::ui;

namespace {

// Member order matters: mode is built from *source, so source must come first.
struct Mode {
    std::shared_ptr<FakeTransport> transport;
    std::unique_ptr<HistorySource> source;
    HistoryMode mode;
    Context ctx;
    // The 960 x 640 surface matches the layout rectangle used in frame.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 960, 640);

    explicit Mode(std::size_t versions)
        : transport(std::make_shared<FakeTransport>(versions))
        , source(make_source(transport))
        , mode(*source)
    {
    }
    ~Mode() { cairo_surface_destroy(surface); }

    // One frame as the toolkit runs it: sync, layout, draw.
    void frame()
    {
        mode.sync(ctx);
        // The layout is rebuilt only when the mode reports its structure changed; the size is
        // applied every frame.
        if (mode.take_structure_dirty())
            mode.build_layout(ctx);
        mode.apply_layout({ 0, 0, 960, 640 }, ctx);
        cairo_t* cr = cairo_create(surface);
        mode.draw(cr, ctx);
        cairo_destroy(cr);
    }
    // Sends one key with no modifiers.
    void key(std::string k) { mode.handle_event(KeyEvent { std::move(k), ModNone, true, false }, ctx); }
    InvokeAnswer invoke(std::string address, int kind, nlohmann::json args = nlohmann::json::object())
    {
        // Invokes with a null payload; the args become ActionArgs.
        return mode.invoke(address, kind, nullptr, ActionArgs(std::move(args)));
    }
    nlohmann::ordered_json state() const { return mode.automation_state(); }
};

}

TEST(HistoryMode, OpensOnRequestAndLeavesOnEscapeOrBack)
{
    Mode m(4);
    m.frame();
    // Until the source asks to open, the mode is closed, lists no resources and does not handle
    // its own back address.
    EXPECT_FALSE(m.mode.is_open());
    EXPECT_TRUE(m.mode.resources().empty());
    EXPECT_EQ(m.invoke("zarn.history.back", OperationNavigation).kind, InvokeAnswer::Kind::NotHandled);

    // Opening with a version id selects that version.
    m.source->open("v0002");
    m.frame();
    ASSERT_TRUE(m.mode.is_open());
    auto s = m.state();
    EXPECT_EQ(s["target_path"], "/work/notes.txt");
    EXPECT_EQ(s["selected_version"], "v0002");
    EXPECT_EQ(s["preview_title"], "File revision v0002");
    EXPECT_EQ(s["versions"].size(), 4u);
    // The newest version's person resolves to the display name given by make_source.
    EXPECT_EQ(s["versions"][0]["person"], "Ada");
    // Arrow keys move through the timeline; the mode takes every event while open.
    m.key("ArrowUp");
    // The timeline lists newest first, so ArrowUp from v0002 moves to the newer v0003.
    EXPECT_EQ(m.state()["selected_version"], "v0003");
    // A key the mode has no use for is still Handled, since the mode takes every event while open.
    EXPECT_EQ(m.mode.handle_event(KeyEvent { "Delete", ModNone, true, false }, m.ctx), EventResult::Handled);

    m.key("Escape");
    EXPECT_FALSE(m.mode.is_open());

    m.source->open();
    m.frame();
    ASSERT_TRUE(m.mode.is_open());
    // The control invoke without a payload is not handled; with the back button's id as payload it
    // is, and it closes the mode.
    EXPECT_EQ(m.invoke("zarn.ui.control.invoke", OperationEffect, {}).kind, InvokeAnswer::Kind::NotHandled);
    EXPECT_EQ(m.mode.invoke("zarn.ui.control.invoke", OperationEffect, "zarn.history.back-button", {}).kind,
        InvokeAnswer::Kind::Handled);
    EXPECT_FALSE(m.mode.is_open());
}

TEST(HistoryMode, AutomationDrivesRestoreUndoAndRedoLikeTheButtons)
{
    Mode m(3);
    m.source->open();
    m.frame();
    // The newest version is the current one: restoring it is offered to no one.
    EXPECT_FALSE(m.state()["buttons"]["restore"]);
    // Restoring the current version is refused as an error.
    EXPECT_EQ(m.invoke("zarn.history.restore", OperationEffect).kind, InvokeAnswer::Kind::Error);
    // Select counts as navigation, so an effect kind is refused, and index 9 is out of range for
    // three versions.
    EXPECT_EQ(m.invoke("zarn.history.select", OperationEffect, { { "index", 2 } }).kind, InvokeAnswer::Kind::Error);
    EXPECT_EQ(m.invoke("zarn.history.select", OperationNavigation, { { "index", 9 } }).kind, InvokeAnswer::Kind::Error);
    // Index 2 is the oldest of three, whose content is "text 1\n".
    ASSERT_EQ(m.invoke("zarn.history.select", OperationNavigation, { { "index", 2 } }).kind, InvokeAnswer::Kind::Handled);
    EXPECT_EQ(m.state()["preview_body"], "text 1\n");

    auto restored = m.invoke("zarn.history.restore", OperationEffect);
    ASSERT_EQ(restored.kind, InvokeAnswer::Kind::Handled);
    EXPECT_EQ(restored.result["kind"], "applied");
    // A frame is needed before the new head shows in the state.
    m.frame();
    auto s = m.state();
    // Three versions plus the new restore head.
    EXPECT_EQ(s["versions"].size(), 4u);
    EXPECT_EQ(s["versions"][0]["provenance"], "Restore");
    EXPECT_EQ(s["last_outcome"]["operation"], "restore");
    EXPECT_TRUE(s["buttons"]["undo"]);
    EXPECT_FALSE(s["buttons"]["redo"]);

    ASSERT_EQ(m.invoke("zarn.history.undo", OperationEffect).result["operation"], "undo");
    // Undo is sent with the restore's intent id as its target.
    EXPECT_EQ(m.transport->requests.back().target_id, restored.result["intent_id"]);
    EXPECT_TRUE(m.state()["buttons"]["redo"]);
    ASSERT_EQ(m.invoke("zarn.history.redo", OperationEffect).result["operation"], "redo");
    // In the fake, undo and redo each land as a new version: 4 + 2 = 6.
    EXPECT_EQ(m.state()["versions"].size(), 6u);

    ASSERT_EQ(m.invoke("zarn.history.compare", OperationNavigation).kind, InvokeAnswer::Kind::Handled);
    EXPECT_TRUE(m.state()["comparing"]);
    EXPECT_FALSE(m.state()["diff"].empty());
    m.frame();

    auto resources = m.mode.resources();
    ASSERT_EQ(resources.size(), 1u);
    // The one resource offers undo but, right after redo, not redo.
    EXPECT_TRUE(resources[0].action("undo")->availability.available);
    EXPECT_FALSE(resources[0].action("redo")->availability.available);
}

TEST(HistoryMode, DrawsATransportErrorAndAnEmptyTargetWithoutFailing)
{
    Mode m(2);
    // The page read fails, and the notice names the error.
    m.transport->page_error = ReadError::Stale;
    m.source->open();
    m.frame();
    EXPECT_EQ(m.state()["notice"], "The history could not be read (Stale)");
    EXPECT_FALSE(m.state()["buttons"]["restore"]);
    // A click while the history could not be read must not fail, nor must the frame after it.
    m.mode.handle_event(PointerButtonEvent { { 100, 200 }, PointerButton::Primary, true, ModNone }, m.ctx);
    m.frame();

    m.source->clear_target();
    m.source->open();
    m.frame();
    // With no target the path is null and the undo action is refused.
    EXPECT_TRUE(m.state()["target_path"].is_null());
    EXPECT_EQ(m.invoke("zarn.history.undo", OperationEffect).kind, InvokeAnswer::Kind::Error);
}

TEST(HistoryMode, FirstTimelineOfAThousandVersionsReadsOnePage)
{
    Mode m(1000);
    auto const start = std::chrono::steady_clock::now();
    m.source->open();
    m.frame();
    auto const elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    // Prints the time taken without asserting on it.
    std::cout << "open to first drawn timeline, 1000 versions: " << elapsed.count() << " ms\n";
    // Opening reads only the first page, 50 versions, even though the total is known as 1000.
    EXPECT_EQ(m.transport->page_queries.size(), 1u);
    EXPECT_EQ(m.state()["versions"].size(), 50u);
    EXPECT_EQ(m.state()["total_versions"], 1000u);
    // Scrolling to the end reads the next page, not the whole history.
    m.mode.handle_event(ScrollEvent { { 100, 300 }, 0, -100000, ScrollUnit::Pixels, ModNone }, m.ctx);
    m.frame();
    m.frame();
    EXPECT_EQ(m.state()["versions"].size(), 100u);
}
