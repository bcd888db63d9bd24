/*
 * Tests LaunchArgs::parse, which splits a command line using a table of options that take a value
 * and a table of bare flags, and parse_size, which reads a WIDTHxHEIGHT text.
 */
#include "platform/ui/launch.hpp"
#include "platform/ui/launch_args.hpp"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

// Options that consume the next argument; "--path" also shows that after "--" such a name is taken
// as a positional.
constexpr std::string_view values[] = { "--size", "--path" };
constexpr std::string_view flags[] = { "--open-share-stdin" };

}

TEST(LaunchArgs, SplitsOptionsFlagsAndPositionals)
{
    // "--shot" is in neither table, yet the test expects its following argument to be readable as
    // its value; "--path" after "--" gives no value and lands among the positionals.
    auto args = LaunchArgs::parse({ "--size", "800x600", "docs", "--open-share-stdin", "--shot", "a.png", "--", "--path" },
        values, flags);
    ASSERT_TRUE(args);
    EXPECT_EQ(args->value("--size"), "800x600");
    EXPECT_EQ(args->value("--shot"), "a.png");
    EXPECT_FALSE(args->value("--path"));
    EXPECT_TRUE(args->has_flag("--open-share-stdin"));
    EXPECT_EQ(args->positional(), (std::vector<std::string> { "docs", "--path" }));
}

TEST(LaunchArgs, ValueOptionWithoutValueFailsAndUnknownOptionsAreSetAside)
{
    // A value option at the end with nothing after it fails the whole parse.
    EXPECT_FALSE(LaunchArgs::parse({ "--size" }, values, flags));
    // The "=x" form does not match the flag; it is kept in the unknown options, and "folder" stays
    // positional.
    auto args = LaunchArgs::parse({ "--open-share-stdin=x", "folder" }, values, flags);
    ASSERT_TRUE(args);
    EXPECT_FALSE(args->has_flag("--open-share-stdin"));
    EXPECT_EQ(args->positional(), (std::vector<std::string> { "folder" }));
    EXPECT_EQ(args->unknown_options(), (std::vector<std::string> { "--open-share-stdin=x" }));
}

TEST(LaunchArgs, ParseSize)
{
    struct Case {
        char const* text;
        std::optional<Size> want;
    } cases[] = {
        { "800x600", Size { 800, 600 } },
        { " 800 X 600 ", Size { 800, 600 } },
        { "800x", std::nullopt },
        { "x600", std::nullopt },
        { "-1x600", std::nullopt },
        { "4294967296x10", std::nullopt },
        { "4294967295x1", Size { 4294967295.0, 1 } },
        { "12x34x56", std::nullopt },
        { "abc", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_size(c.text), c.want) << c.text;
}
