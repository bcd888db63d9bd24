// Launching an application: its launch description, the hooks the toolkit calls back, and `run`,
// which keeps the calling thread as the user-interface thread until the window closes.
#pragma once

#include "platform/ui/launch_args.hpp"
#include "platform/ui/persisted_state.hpp"
#include "platform/ui/result.hpp"
#include "platform/ui/widget.hpp"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform::ui {

struct LaunchError {
    std::string description;
};

struct HistorySource {
    std::string_view id;
    std::string_view label;
};

// What the application offers the desktop's history mode.
struct HistoryModeDescriptor {
    std::string_view app_id;
    std::span<HistorySource const> sources;
};

// The screenshot hook's answer: not handled (no output path), written, or a failure text.
enum class ShotOutcome { NotHandled, Written };

struct LaunchDescription {
    std::string_view app_id;
    std::span<std::string_view const> value_options;
    std::span<std::string_view const> flag_options;
    std::span<std::string_view const> scene_names;
    HistoryModeDescriptor const* history_mode = nullptr;
    std::function<Result<std::unique_ptr<Widget>>(LaunchArgs const&)> build_root;
    std::function<Result<ShotOutcome>(LaunchArgs const&, std::optional<Size> requested)> render_shot;
    std::function<Size()> default_window_size;
    std::function<Result<std::unique_ptr<PersistedState>>(PersistedStateContext const&)> open_state;
};

// Parses the arguments (without the program name), then either renders a screenshot (--shot) or
// opens the state, builds the root widget and runs the window (or, with --headless, no window)
// until it closes. --automation SOCKET serves the automation channel meanwhile.
[[nodiscard]] std::expected<void, LaunchError> run(LaunchDescription const& description, std::vector<std::string> const& arguments);

// Parses "WIDTHxHEIGHT": split at the first x or X, both halves trimmed, unsigned 32-bit decimals.
std::optional<Size> parse_size(std::string_view text);

}
