// The backend without a window: frames are drawn into memory, input comes only from automation.
#pragma once

#include "platform/ui/backend.hpp"

#include <condition_variable>
#include <mutex>

namespace platform::ui {

// Draws into memory. resize takes the mutex, so it can be called from a thread other than the one
// in wait; the next wait reports the new size with the unchanged scale.
class HeadlessBackend final : public Backend {
public:
    HeadlessBackend(Size size, double scale);
    ~HeadlessBackend() override;

    Size size() const override { return m_size; }
    double scale() const override { return m_scale; }
    void wait(std::optional<TimePoint> deadline, std::vector<BackendEvent>& out) override;
    void wake() override;
    cairo_surface_t* begin_frame() override;
    void end_frame() override { }
    Clipboard& clipboard() override { return m_clipboard; }
    bool is_headless() const override { return true; }
    void set_title(std::string const& title) override { m_title = title; }
    std::string const& title() const { return m_title; }
    void resize(Size size);

private:
    Size m_size;
    double m_scale;
    // Owned by the backend. begin_frame creates it lazily and destroys it when the pixel size
    // changes; the destructor also frees it.
    cairo_surface_t* m_surface = nullptr;
    MemoryClipboard m_clipboard;
    std::string m_title;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    // Set by wake and resize under m_mutex and cleared by wait; m_cv is notified after each flag
    // is set.
    bool m_woken = false;
    bool m_resized = false;
};

}
