// The window backend on SDL2: a real window with a framebuffer surface we paint with Cairo.
#pragma once

#include "platform/ui/backend.hpp"
#include "platform/ui/result.hpp"

#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Surface;

namespace platform::ui {

class SdlBackend final : public Backend {
public:
    [[nodiscard]] static Result<std::unique_ptr<SdlBackend>> create(std::string const& title, Size size);
    ~SdlBackend() override;

    Size size() const override;
    double scale() const override;
    void wait(std::optional<TimePoint> deadline, std::vector<BackendEvent>& out) override;
    void wake() override;
    cairo_surface_t* begin_frame() override;
    void end_frame() override;
    Clipboard& clipboard() override;
    void set_cursor(CursorShape shape) override;
    void set_title(std::string const& title) override;
    bool is_headless() const override { return false; }

    SdlBackend() = default;

private:
    void translate(void const* sdl_event, std::vector<BackendEvent>& out);

    SDL_Window* m_window = nullptr;
    SDL_Surface* m_frame_target = nullptr;
    cairo_surface_t* m_cairo = nullptr;
    bool m_direct = false;
    uint32_t m_wake_event = 0;
    CursorShape m_cursor = CursorShape::Default;
    std::unique_ptr<Clipboard> m_clipboard;
};

// The W3C key value for an SDL key code with the given modifiers ("" when it has none).
std::string w3c_key_for(int32_t sdl_keycode, Modifiers mods);

}
