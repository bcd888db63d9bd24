/*
 * Splits a command line into value options, flags, positional arguments and unknown options,
 * keeping the raw list as well; the lookups then scan these lists. Parsing is one left-to-right
 * pass in which a value option consumes the next argument, whatever it looks like.
 */
#include "platform/ui/launch_args.hpp"

#include <algorithm>

namespace platform::ui {

namespace {

bool listed(std::span<std::string_view const> list, std::string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

}

Result<LaunchArgs> LaunchArgs::parse(std::vector<std::string> const& arguments,
    std::span<std::string_view const> value_options, std::span<std::string_view const> flag_options)
{
    LaunchArgs args;
    args.m_raw = arguments;
    bool options_done = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        auto const& arg = arguments[i];
        if (options_done) {
            args.m_positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        // Example: "--scale -- x" stores the value "--" for --scale and makes "x" positional,
        // because the value is taken before "--" is checked.
        if (listed(value_options, arg) || listed(toolkit_value_options, arg)) {
            if (i + 1 >= arguments.size())
                return error("option " + arg + " needs a value");
            args.m_values.emplace_back(arg, arguments[++i]);
            continue;
        }
        if (listed(flag_options, arg) || listed(toolkit_flag_options, arg)) {
            args.m_flags.push_back(arg);
            continue;
        }
        // Only text longer than two characters starting with "--" counts as an option, so "-x" and
        // "-" stay positional; a lone "--" was handled above.
        if (arg.size() > 2 && arg.starts_with("--")) {
            // Unknown options are set aside, not taken for folders.
            args.m_unknown.push_back(arg);
            continue;
        }
        args.m_positional.push_back(arg);
    }
    return args;
}

std::optional<std::string> LaunchArgs::value(std::string_view name) const
{
    // The last occurrence wins, as with most command lines.
    for (auto it = m_values.rbegin(); it != m_values.rend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    return std::nullopt;
}

bool LaunchArgs::has_flag(std::string_view name) const
{
    return std::find(m_flags.begin(), m_flags.end(), name) != m_flags.end();
}

}
