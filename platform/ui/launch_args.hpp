// The parsed command line: value options by name, flags, positional arguments in order.
#pragma once

#include "platform/ui/result.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

class LaunchArgs {
public:
    // Options the toolkit itself understands, besides those the application declares.
    static constexpr std::string_view toolkit_value_options[] = { "--shot", "--scene", "--automation", "--scale" };
    static constexpr std::string_view toolkit_flag_options[] = { "--headless", "--quit-after-first-frame" };

    // `arguments` excludes the program name. An option that takes a value and comes last
    // without one is an error; "--" ends the options; unknown options are collected apart.
    [[nodiscard]] static Result<LaunchArgs> parse(std::vector<std::string> const& arguments,
        std::span<std::string_view const> value_options, std::span<std::string_view const> flag_options);

    std::optional<std::string> value(std::string_view name) const;
    bool has_flag(std::string_view name) const;
    std::vector<std::string> const& positional() const { return m_positional; }
    std::vector<std::string> const& raw() const { return m_raw; }
    std::vector<std::string> const& unknown_options() const { return m_unknown; }

private:
    std::vector<std::pair<std::string, std::string>> m_values;
    std::vector<std::string> m_flags;
    std::vector<std::string> m_positional;
    std::vector<std::string> m_raw;
    std::vector<std::string> m_unknown;
};

}
