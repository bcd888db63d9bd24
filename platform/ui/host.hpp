// The frame loop: owns the root widget's place on screen, delivers input, runs frames and sleeps
// until input, the earliest wake deadline or an animation frame is due.
#pragma once

#include "platform/ui/backend.hpp"
#include "platform/ui/offscreen_renderer.hpp"
#include "platform/ui/widget.hpp"

#include <memory>
#include <string>

namespace platform::ui {

class AutomationChannel;
class AutomationServer;
namespace nearby {
class NearbyChannel;
}
class PersistedState;

class Host {
public:
    Host(Widget& root, Backend& backend, Theme const& theme, PersistedState* state);
    ~Host();

    // Runs until the window closes.
    void run();
    // Runs one frame: sync, layout when the structure changed, draw when anything changed or `force_draw`.
    void frame(bool force_draw);
    // Delivers one input event through the same path as the window's.
    void dispatch(Event const& event);
    // A picture of the current frame at the backend's size.
    SurfacePtr render();

    void set_automation(AutomationChannel* channel);
    Widget& root() { return m_root; }
    Backend& backend() { return m_backend; }
    Context& context() { return m_context; }
    uint64_t frames() const { return m_frames; }
    bool has_layout() const { return m_laid_out; }
    void request_quit() { m_quit = true; }
    bool quit_requested() const { return m_quit; }
    // Ends the loop once the first frame is on screen: start-up measurements.
    void set_quit_after_first_frame(bool quit) { m_quit_after_first_frame = quit; }

private:
    void serve_automation();
    // Carries the root's nearby requests to the collaboration runtime and its answers back.
    void carry_nearby_requests();
    std::optional<TimePoint> wake_deadline(TimePoint now) const;
    void save_state(bool force);

    Widget& m_root;
    Backend& m_backend;
    Context m_context;
    PersistedState* m_state;
    std::unique_ptr<AutomationServer> m_automation;
    std::unique_ptr<nearby::NearbyChannel> m_nearby;
    Size m_laid_out_size;
    // The window title last handed to the backend.
    std::string m_title;
    bool m_laid_out = false;
    bool m_quit = false;
    bool m_quit_after_first_frame = false;
    uint64_t m_frames = 0;
    TimePoint m_last_save;
};

}
