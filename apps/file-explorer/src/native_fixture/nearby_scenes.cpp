#include "native_fixture/nearby_scenes.hpp"

#include "files_app/file_explorer_widget.hpp"

namespace file_explorer::native_fixture {

namespace {

using namespace platform::ui;
namespace nb = platform::ui::nearby;

nb::Id16 id(std::uint8_t b)
{
    nb::Id16 i {};
    i.fill(b);
    return i;
}

// Answers every request the window has queued by `at` with `snapshot`, as a runtime would.
void answer(files_app::FileExplorerWidget& widget, nb::Snapshot const& snapshot, TimePoint at)
{
    for (auto const& request : widget.drain_nearby_requests(at))
        widget.handle_collab_event(request.id, snapshot);
}

nb::Snapshot devices()
{
    nb::Snapshot s;
    s.devices = { { "Ana's laptop", id(1), true }, { "Ana's tablet", id(2), true }, { "Office printer", id(3), false } };
    s.destinations = { { "Downloads", id(9), false }, { "Documents", id(10), true } };
    return s;
}

}

bool apply_nearby_scene(files_app::FileExplorerWidget& widget, std::string_view scene, Size size, Context& ctx)
{
    if (scene != "nearby-devices" && scene != "nearby-offer" && scene != "nearby-failed")
        return false;
    auto snapshot = devices();
    auto const now = Clock::now();
    if (scene == "nearby-devices") {
        // The context menu of an entry, as the user opens it, sets where the device menu opens.
        Point const at { size.width * 0.45, size.height * 0.34 };
        (void)widget.handle_event(PointerMoveEvent { at }, ctx);
        (void)widget.handle_event(PointerButtonEvent { at, PointerButton::Secondary, true }, ctx);
        widget.perform(command::Run { "send-nearby" });
    } else if (scene == "nearby-offer") {
        snapshot.transfers = { { "Holiday photos", "Ana's laptop", id(20), 0, 734'003'200, true, 0 } };
    } else {
        // The transfer was seen sending; a later poll brings its failure.
        snapshot.transfers = { { "Quarterly report.pdf", "Ana's tablet", id(21), 1'048'576, 4'194'304, false, 3 } };
        answer(widget, snapshot, now);
        snapshot.transfers[0].state = 5;
    }
    answer(widget, snapshot, now + std::chrono::seconds(3));
    widget.pin_status();
    return true;
}

}
