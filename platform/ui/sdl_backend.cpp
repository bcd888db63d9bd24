/*
 * Implements the window backend on SDL2. create starts SDL video, opens a resizable high-DPI
 * window, registers one custom event type for wake and turns on text input. wait blocks until an
 * event arrives or the deadline passes, then drains the queue through translate, which turns SDL
 * events into toolkit events. Each frame pairs begin_frame with end_frame: begin_frame wraps the
 * window surface, or a separate buffer, in a Cairo surface, and end_frame copies or unlocks the
 * pixels, destroys the Cairo surface and shows the result.
 */
#include "platform/ui/sdl_backend.hpp"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>

namespace platform::ui {

namespace {

// SDL_GetClipboardText returns an allocated copy, which is freed once it has been copied into the
// std::string.
class SdlClipboard final : public Clipboard {
public:
    void set_text(std::string const& text) override { SDL_SetClipboardText(text.c_str()); }
    std::optional<std::string> text() override
    {
        if (!SDL_HasClipboardText())
            return std::nullopt;
        char* raw = SDL_GetClipboardText();
        if (!raw)
            return std::nullopt;
        std::string out = raw;
        SDL_free(raw);
        return out;
    }
};

// The KMOD_ masks cover the left and right keys, so either Shift sets ModShift.
Modifiers translate_mods(uint16_t sdl)
{
    Modifiers m = ModNone;
    if (sdl & KMOD_SHIFT)
        m |= ModShift;
    if (sdl & KMOD_CTRL)
        m |= ModCtrl;
    if (sdl & KMOD_ALT)
        m |= ModAlt;
    if (sdl & KMOD_GUI)
        m |= ModSuper;
    return m;
}

PointerButton translate_button(uint8_t b)
{
    switch (b) {
    case SDL_BUTTON_RIGHT: return PointerButton::Secondary;
    case SDL_BUTTON_MIDDLE: return PointerButton::Middle;
    // Every other button, including extra side buttons, counts as Primary.
    default: return PointerButton::Primary;
    }
}

struct NamedKey {
    SDL_Keycode code;
    char const* name;
};

// w3c_key_for uses the first match. Keypad Enter and both sides of each modifier give one shared
// name.
constexpr NamedKey named_keys[] = {
    { SDLK_RETURN, "Enter" }, { SDLK_KP_ENTER, "Enter" }, { SDLK_ESCAPE, "Escape" }, { SDLK_BACKSPACE, "Backspace" },
    { SDLK_TAB, "Tab" }, { SDLK_DELETE, "Delete" }, { SDLK_INSERT, "Insert" }, { SDLK_UP, "ArrowUp" },
    { SDLK_DOWN, "ArrowDown" }, { SDLK_LEFT, "ArrowLeft" }, { SDLK_RIGHT, "ArrowRight" }, { SDLK_HOME, "Home" },
    { SDLK_END, "End" }, { SDLK_PAGEUP, "PageUp" }, { SDLK_PAGEDOWN, "PageDown" }, { SDLK_F1, "F1" },
    { SDLK_F2, "F2" }, { SDLK_F3, "F3" }, { SDLK_F4, "F4" }, { SDLK_F5, "F5" }, { SDLK_F6, "F6" }, { SDLK_F7, "F7" },
    { SDLK_F8, "F8" }, { SDLK_F9, "F9" }, { SDLK_F10, "F10" }, { SDLK_F11, "F11" }, { SDLK_F12, "F12" },
    { SDLK_APPLICATION, "ContextMenu" }, { SDLK_MENU, "ContextMenu" }, { SDLK_LSHIFT, "Shift" },
    { SDLK_RSHIFT, "Shift" }, { SDLK_LCTRL, "Control" }, { SDLK_RCTRL, "Control" }, { SDLK_LALT, "Alt" },
    { SDLK_RALT, "Alt" }, { SDLK_LGUI, "Meta" }, { SDLK_RGUI, "Meta" }, { SDLK_SPACE, " " },
    { SDLK_KP_PLUS, "+" }, { SDLK_KP_MINUS, "-" },
};

// Shifted symbols of the US layout, the layout SDL reports key codes in.
char shifted(char c)
{
    // from and to line up by position: '1' becomes '!' and '/' becomes '?'. The *p test rejects
    // the terminating NUL that strchr finds when c is '\0'.
    static constexpr char from[] = "1234567890-=[]\\;',./`";
    static constexpr char to[] = "!@#$%^&*()_+{}|:\"<>?~";
    if (auto const* p = std::strchr(from, c); p && *p)
        return to[p - from];
    return c;
}

}

// Named keys win first. After that, printable ASCII from 0x20 to 0x7e gives one character: 'a'
// with Shift gives "A", and '2' with Shift gives "@". Any other code gives "".
std::string w3c_key_for(int32_t code, Modifiers mods)
{
    for (auto const& k : named_keys) {
        if (k.code == code)
            return k.name;
    }
    if (code >= 0x20 && code < 0x7f) {
        char c = static_cast<char>(code);
        if (mods & ModShift)
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : shifted(c);
        return std::string(1, c);
    }
    return {};
}

Result<std::unique_ptr<SdlBackend>> SdlBackend::create(std::string const& title, Size size)
{
    // We paint with Cairo into the framebuffer ourselves; an OpenGL-backed window only costs start-up time.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The value "0" tells SDL not to ask the X11 compositor to be bypassed for this window.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return error(std::string("cannot open a window: ") + SDL_GetError());
    auto backend = std::make_unique<SdlBackend>();
    backend->m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
        static_cast<int>(size.width), static_cast<int>(size.height), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!backend->m_window) {
        std::string text = std::string("cannot open a window: ") + SDL_GetError();
        // The destructor calls SDL_Quit only when a window exists, so this path must undo SDL_Init
        // itself.
        SDL_Quit();
        return error(text);
    }
    SDL_SetWindowMinimumSize(backend->m_window, 360, 300);
    // The registered type is what wake pushes and what translate checks first.
    backend->m_wake_event = SDL_RegisterEvents(1);
    backend->m_clipboard = std::make_unique<SdlClipboard>();
    // With text input on, typed characters also arrive as SDL_TEXTINPUT, apart from the key
    // events.
    SDL_StartTextInput();
    return backend;
}

SdlBackend::~SdlBackend()
{
    if (m_window) {
        SDL_DestroyWindow(m_window);
        SDL_Quit();
    }
}

Size SdlBackend::size() const
{
    int w = 0, h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    return { static_cast<double>(w), static_cast<double>(h) };
}

// Surface pixel width divided by logical width: a surface 1600 wide in an 800-wide window gives
// 2.0. When either width is unknown, the result is 1.0.
double SdlBackend::scale() const
{
    int w = 0, h = 0, pw = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    if (auto* surface = SDL_GetWindowSurface(m_window))
        pw = surface->w;
    if (w <= 0 || pw <= 0)
        return 1.0;
    return static_cast<double>(pw) / w;
}

void SdlBackend::wait(std::optional<TimePoint> deadline, std::vector<BackendEvent>& out)
{
    SDL_Event ev;
    bool got = false;
    if (!deadline) {
        got = SDL_WaitEvent(&ev) == 1;
    } else {
        // duration_cast truncates, so 4.6 ms left becomes 4, and the extra 1 ms waits 5 so the
        // call does not return just short of the deadline. The cap keeps the value inside int, and
        // a deadline already past only polls.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        if (left <= 0)
            got = SDL_PollEvent(&ev) == 1;
        else
            got = SDL_WaitEventTimeout(&ev, static_cast<int>(std::min<long long>(left + 1, 1 << 30))) == 1;
    }
    // After the first event, the rest of the queue is drained without blocking, so one wait
    // returns a batch.
    while (got) {
        translate(&ev, out);
        got = SDL_PollEvent(&ev) == 1;
    }
}

void SdlBackend::translate(void const* raw, std::vector<BackendEvent>& out)
{
    auto const& ev = *static_cast<SDL_Event const*>(raw);
    // The registered type is not a constant, so it cannot be a case label and is checked before
    // the switch.
    if (ev.type == m_wake_event) {
        out.emplace_back(WakeEvent {});
        return;
    }
    switch (ev.type) {
    case SDL_QUIT:
        out.emplace_back(QuitEvent {});
        break;
    case SDL_WINDOWEVENT:
        // Size and scale are read from the window at translation time, not from the event.
        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            out.emplace_back(ResizeEvent { size(), scale() });
        else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED)
            out.emplace_back(ExposeEvent {});
        else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            out.emplace_back(Event { FocusEvent { ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED } });
        break;
    case SDL_MOUSEMOTION:
        // Motion events carry no modifiers, so the current keyboard modifier state is used.
        out.emplace_back(Event { PointerMoveEvent { { double(ev.motion.x), double(ev.motion.y) },
            translate_mods(static_cast<uint16_t>(SDL_GetModState())) } });
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.emplace_back(Event { PointerButtonEvent { { double(ev.button.x), double(ev.button.y) },
            translate_button(ev.button.button), ev.type == SDL_MOUSEBUTTONDOWN,
            translate_mods(static_cast<uint16_t>(SDL_GetModState())) } });
        break;
    case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        // Wheel events carry no pointer position, so the current mouse position is read.
        SDL_GetMouseState(&x, &y);
        // The fractional precise deltas are preferred; when one is zero, the whole-step value is
        // used instead.
        double dy = ev.wheel.preciseY != 0 ? ev.wheel.preciseY : ev.wheel.y;
        double dx = ev.wheel.preciseX != 0 ? ev.wheel.preciseX : ev.wheel.x;
        // Flipped devices report inverted values; negating them gives the same direction as other
        // devices.
        if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            dx = -dx;
            dy = -dy;
        }
        out.emplace_back(Event { ScrollEvent { { double(x), double(y) }, dx, dy, ScrollUnit::Lines,
            translate_mods(static_cast<uint16_t>(SDL_GetModState())) } });
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        auto mods = translate_mods(ev.key.keysym.mod);
        auto key = w3c_key_for(ev.key.keysym.sym, mods);
        // Keys with no W3C value are dropped; their characters still arrive through SDL_TEXTINPUT.
        if (!key.empty())
            out.emplace_back(Event { KeyEvent { key, mods, ev.type == SDL_KEYDOWN, ev.key.repeat != 0 } });
        break;
    }
    case SDL_TEXTINPUT:
        out.emplace_back(Event { TextInputEvent { ev.text.text } });
        break;
    default:
        break;
    }
}

void SdlBackend::wake()
{
    // A blocked SDL_WaitEvent in wait returns when this event is queued, and translate reports it
    // as a WakeEvent.
    SDL_Event ev {};
    ev.type = m_wake_event;
    SDL_PushEvent(&ev);
}

cairo_surface_t* SdlBackend::begin_frame()
{
    m_frame_target = SDL_GetWindowSurface(m_window);
    if (!m_frame_target)
        return nullptr;
    auto fmt = m_frame_target->format->format;
    // For these two formats Cairo can draw straight into the surface's pixels, using SDL's pitch.
    // Any other format gets a Cairo-owned buffer that is blitted in end_frame.
    m_direct = fmt == SDL_PIXELFORMAT_RGB888 || fmt == SDL_PIXELFORMAT_ARGB8888;
    if (m_direct) {
        // The surface stays locked until end_frame.
        SDL_LockSurface(m_frame_target);
        m_cairo = cairo_image_surface_create_for_data(static_cast<unsigned char*>(m_frame_target->pixels),
            CAIRO_FORMAT_RGB24, m_frame_target->w, m_frame_target->h, m_frame_target->pitch);
    } else {
        m_cairo = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m_frame_target->w, m_frame_target->h);
    }
    return m_cairo;
}

void SdlBackend::end_frame()
{
    if (!m_cairo)
        return;
    // Flushing pushes any pending Cairo drawing into memory before the unlock or the blit.
    cairo_surface_flush(m_cairo);
    if (m_direct) {
        SDL_UnlockSurface(m_frame_target);
    } else {
        // This wraps the Cairo buffer as an RGB888 source; SDL_BlitSurface converts it to the
        // window's format.
        auto* src = SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(m_cairo),
            cairo_image_surface_get_width(m_cairo), cairo_image_surface_get_height(m_cairo), 32,
            cairo_image_surface_get_stride(m_cairo), SDL_PIXELFORMAT_RGB888);
        if (src) {
            SDL_BlitSurface(src, nullptr, m_frame_target, nullptr);
            SDL_FreeSurface(src);
        }
    }
    // Each begin_frame fetches the window surface afresh, so a surface changed by a resize is
    // picked up.
    cairo_surface_destroy(m_cairo);
    m_cairo = nullptr;
    SDL_UpdateWindowSurface(m_window);
}

Clipboard& SdlBackend::clipboard() { return *m_clipboard; }

void SdlBackend::set_title(std::string const& title)
{
    if (m_window)
        SDL_SetWindowTitle(m_window, title.c_str());
}

void SdlBackend::set_cursor(CursorShape shape)
{
    // Asking for the shape already set skips the SDL calls.
    if (shape == m_cursor)
        return;
    m_cursor = shape;
    SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
    switch (shape) {
    case CursorShape::Pointer: id = SDL_SYSTEM_CURSOR_HAND; break;
    case CursorShape::Text: id = SDL_SYSTEM_CURSOR_IBEAM; break;
    case CursorShape::Move: id = SDL_SYSTEM_CURSOR_SIZEALL; break;
    case CursorShape::Wait: id = SDL_SYSTEM_CURSOR_WAITARROW; break;
    case CursorShape::Default: break;
    }
    // Each cursor is created the first time its shape is used and kept for the rest of the run,
    // shared by every backend.
    static SDL_Cursor* cursors[SDL_NUM_SYSTEM_CURSORS] = {};
    if (!cursors[id])
        cursors[id] = SDL_CreateSystemCursor(id);
    SDL_SetCursor(cursors[id]);
}

}
