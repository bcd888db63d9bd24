/*
 * Runs one application launch from its description and command line: parse the arguments,
 * optionally hand off to the screenshot hook, check the scale, open persisted state, open the
 * automation socket, install the scroll-offset store, build the root widget, pick a headless or
 * SDL backend, then give everything to a Host that runs until the window closes. Each failing step
 * returns a LaunchError at once, so nothing after it is created. The automation channel wakes
 * whatever backend sits in an atomic pointer, which stays null until the backend exists.
 */
#include "platform/ui/launch.hpp"

#include "platform/ui/automation/automation_channel.hpp"
#include "platform/ui/headless_backend.hpp"
#include "platform/ui/host.hpp"
#include "platform/ui/persisted_offset_store.hpp"
#include "platform/ui/sdl_backend.hpp"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace platform::ui {

namespace {

// Strips only ASCII spaces, tabs and line ends from both ends, so " 640 " parses while other
// whitespace, such as a vertical tab, stays and makes parsing fail.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// from_chars rejects a sign and values past 32 bits, and the end check rejects trailing text such
// as "12px".
std::optional<uint32_t> parse_u32(std::string_view s)
{
    s = trim(s);
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

// An empty DISPLAY or WAYLAND_DISPLAY counts as unset.
bool has_display()
{
    auto set = [](char const* name) {
        char const* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}

// Example: " 800 x600" splits at the x, and the halves " 800 " and "600" give 800 by 600; "1280x"
// fails on its empty height half, and "1x2x3" fails because "2x3" has trailing text.
std::optional<Size> parse_size(std::string_view text)
{
    auto x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    auto w = parse_u32(text.substr(0, x));
    auto h = parse_u32(text.substr(x + 1));
    if (!w || !h)
        return std::nullopt;
    return Size { static_cast<double>(*w), static_cast<double>(*h) };
}

std::expected<void, LaunchError> run(LaunchDescription const& description, std::vector<std::string> const& arguments)
{
    auto fail = [](std::string text) { return std::unexpected(LaunchError { std::move(text) }); };
    auto args = LaunchArgs::parse(arguments, description.value_options, description.flag_options);
    if (!args)
        return fail(args.error());

    // This size reaches only the headless and SDL backends; the screenshot hook below is called
    // with no requested size.
    Size window_size = description.default_window_size ? description.default_window_size() : Size { 1280, 800 };

    // Only a Written outcome ends the launch here; NotHandled falls through into the normal window
    // launch with the same arguments.
    if (args->value("--shot")) {
        if (!description.render_shot)
            return fail("this application renders no screenshots");
        auto outcome = description.render_shot(*args, std::nullopt);
        if (!outcome)
            return fail(outcome.error());
        if (*outcome == ShotOutcome::Written)
            return {};
    }

    double scale = 1.0;
    if (auto s = args->value("--scale")) {
        char* end = nullptr;
        double v = std::strtod(s->c_str(), &end);
        // strtod must consume the whole text, and the negated range test also rejects NaN.
        // Example: "2x" stops at 'x' and fails, "1.5" sets the scale to 1.5, which only the
        // headless backend receives.
        if (end == s->c_str() || *end || !(v >= 0.5 && v <= 4))
            return fail("--scale takes a number from 0.5 to 4");
        scale = v;
    }

    PersistedStateContext state_context { std::string(description.app_id), default_state_file(std::string(description.app_id)) };
    std::unique_ptr<PersistedState> state;
    // Without an open_state hook the state stays null, so no offset store is installed and the
    // Host gets no state.
    if (description.open_state) {
        auto opened = description.open_state(state_context);
        if (!opened)
            return fail(opened.error());
        state = std::move(*opened);
    }

    // The socket is checked before anything else starts, so a bad path stops the launch early.
    std::atomic<Backend*> wake_target = nullptr;
    std::unique_ptr<AutomationChannel> channel;
    if (auto socket = args->value("--automation")) {
        // The callback may fire before the backend exists; load() then returns null and the wake
        // is dropped, which is why the backend is woken once after it is published below.
        auto opened = AutomationChannel::open(*socket, [&wake_target] {
            if (auto* b = wake_target.load())
                b->wake();
        });
        if (!opened)
            return fail(opened.error());
        channel = std::move(*opened);
    }

    std::optional<PersistedOffsetStore> offsets;
    // Clears the process-wide default offset store on every return, failures included; it is
    // declared after `offsets`, so it runs before the store it points at is destroyed.
    struct ForgetOffsets {
        ~ForgetOffsets() { Scrollable::set_default_offset_store(nullptr); }
    } forget_offsets;
    if (state) {
        offsets.emplace(*state);
        Scrollable::set_default_offset_store(&*offsets);
    }

    if (!description.build_root)
        return fail("the application builds no window content");
    auto root = description.build_root(*args);
    if (!root)
        return fail(root.error());

    bool headless = args->has_flag("--headless");
    std::unique_ptr<Backend> backend;
    if (!headless && !has_display())
        return fail("no display to open a window on (DISPLAY is not set); use --headless or --shot OUT.png");
    if (headless) {
        backend = std::make_unique<HeadlessBackend>(window_size, scale);
    } else {
        auto window = SdlBackend::create(std::string(description.app_id), window_size);
        if (!window)
            return fail(window.error());
        backend = std::move(*window);
    }

    Host host(**root, *backend, Theme::standard(), state.get());
    host.set_quit_after_first_frame(args->has_flag("--quit-after-first-frame"));
    if (channel) {
        // Publishing the backend lets the socket callback wake it from now on.
        wake_target = backend.get();
        backend->wake(); // requests may have arrived before the window existed
        host.set_automation(channel.get());
    }
    host.run();
    // The channel goes first so its callback can no longer reach the backend, then the root widget
    // is destroyed while the host and backend still exist.
    channel.reset();
    root->reset();
    return {};
}

}
