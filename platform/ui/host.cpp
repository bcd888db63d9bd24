/*
 * Drives the application's main loop around one root widget and one backend. run forces a first
 * frame, then repeatedly waits on the backend until the earliest deadline from wake_deadline,
 * dispatches the events that arrived, serves automation, and runs a frame. m_context is the shared
 * state handed to every sync, layout, event and paint: theme, clipboard, persisted state and the
 * current time. Persisted state is saved at most once a second while running, and always once more
 * on exit.
 */
#include "platform/ui/host.hpp"

#include "platform/ui/automation/automation_channel.hpp"
#include "platform/ui/automation/automation_server.hpp"
#include "platform/ui/persisted_state.hpp"

#include <spdlog/spdlog.h>

#include <cmath>

namespace platform::ui {

namespace {

constexpr auto animation_interval = std::chrono::milliseconds(16);
// How often a held automation answer looks for its completion.
constexpr auto completion_interval = std::chrono::milliseconds(10);
constexpr auto state_save_interval = std::chrono::seconds(1);

}

Host::Host(Widget& root, Backend& backend, Theme const& theme, PersistedState* state)
    : m_root(root)
    , m_backend(backend)
    , m_state(state)
{
    m_context.theme = &theme;
    m_context.clipboard = &backend.clipboard();
    m_context.state = state;
    // Starting the save clock now makes the first unforced save wait a full interval.
    m_last_save = Clock::now();
}

Host::~Host() = default;

void Host::set_automation(AutomationChannel* channel)
{
    // A null channel drops any existing automation server.
    m_automation = channel ? std::make_unique<AutomationServer>(*channel) : nullptr;
}

std::optional<TimePoint> Host::wake_deadline(TimePoint now) const
{
    // The earliest of all applicable wake times wins. Example: the root wants to wake in 500 ms,
    // but an animation runs, so the loop wakes in 16 ms. When nothing applies, no deadline is
    // passed.
    std::optional<TimePoint> deadline = m_root.next_wake_deadline();
    if (m_root.needs_idle_sync())
        deadline = now;
    else if (m_root.needs_animation_frame(now))
        deadline = deadline ? std::min(*deadline, now + animation_interval) : now + animation_interval;
    if (m_state && m_state->is_dirty()) {
        auto save_at = m_last_save + state_save_interval;
        deadline = deadline ? std::min(*deadline, save_at) : save_at;
    }
    if (m_automation && m_automation->waiting()) {
        auto look_at = now + completion_interval;
        deadline = deadline ? std::min(*deadline, look_at) : look_at;
    }
    return deadline;
}

void Host::run()
{
    // The first frame is forced so the window shows something before any event arrives; the quit
    // check covers a quit set by set_quit_after_first_frame.
    frame(true);
    if (m_quit) {
        save_state(true);
        return;
    }
    std::vector<BackendEvent> events;
    while (!m_quit) {
        events.clear();
        m_backend.wait(wake_deadline(Clock::now()), events);
        bool draw = false;
        for (auto& ev : events) {
            if (auto* input = std::get_if<Event>(&ev)) {
                dispatch(*input);
                draw = true;
            } else if (std::holds_alternative<QuitEvent>(ev)) {
                m_quit = true;
            } else if (std::holds_alternative<ResizeEvent>(ev) || std::holds_alternative<ExposeEvent>(ev)) {
                draw = true;
            }
        }
        // Automation runs after the events and before the frame, so what it changes is drawn in
        // the same turn; a quit it or an event asks for skips that frame.
        serve_automation();
        if (m_quit)
            break;
        frame(draw);
        save_state(false);
    }
    save_state(true);
}

void Host::frame(bool force_draw)
{
    m_context.now = Clock::now();
    m_root.sync(m_context);
    Size size = m_backend.size();
    bool structure = m_root.take_structure_dirty();
    // Layout is rebuilt only when the structure changed or the size differs from the last layout,
    // but it is applied every frame.
    bool resized = !m_laid_out || size != m_laid_out_size;
    if (structure || resized)
        m_root.build_layout(m_context);
    m_root.apply_layout({ 0, 0, size.width, size.height }, m_context);
    // Applying the layout can mark the structure dirty again; one more build and apply settles it
    // within this frame.
    if (m_root.take_structure_dirty()) {
        m_root.build_layout(m_context);
        m_root.apply_layout({ 0, 0, size.width, size.height }, m_context);
    }
    m_laid_out = true;
    m_laid_out_size = size;
    // A frame with no input, change or animation syncs and lays out but draws nothing.
    if (!(force_draw || structure || resized || m_root.needs_animation_frame(m_context.now)))
        return;
    if (auto* surface = m_backend.begin_frame()) {
        paint_frame(surface, m_root, m_context, m_backend.scale());
        m_backend.end_frame();
    }
    ++m_frames;
    if (m_quit_after_first_frame)
        m_quit = true;
}

void Host::dispatch(Event const& event)
{
    m_context.now = Clock::now();
    m_root.handle_event(event, m_context);
    // The cursor shape follows only events that carry a position.
    if (auto const* p = event_position(event))
        m_backend.set_cursor(m_root.cursor_shape(*p));
}

SurfacePtr Host::render()
{
    Size size = m_backend.size();
    double scale = m_backend.scale();
    int w = static_cast<int>(std::ceil(size.width * scale));
    // Rounds up to whole device pixels, and the size is at least 1 by 1: 800.5 points at scale 2
    // gives 1601 pixels, and a zero-sized window still gives a surface.
    int h = static_cast<int>(std::ceil(size.height * scale));
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1)));
    paint_frame(surface.get(), m_root, m_context, scale);
    return surface;
}

void Host::serve_automation()
{
    if (m_automation)
        m_automation->serve(*this);
}

void Host::save_state(bool force)
{
    if (!m_state || !m_state->is_dirty())
        return;
    auto now = Clock::now();
    if (!force && now - m_last_save < state_save_interval)
        return;
    // The clock restarts even when saving fails, so a failing save is retried at most once per
    // interval.
    m_last_save = now;
    if (auto saved = m_state->save(); !saved)
        spdlog::warn("cannot save the window state: {}", saved.error());
}

}
