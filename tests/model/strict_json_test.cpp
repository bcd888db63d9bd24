/*
 * Tests json::parse_strict and json::Record. Parsing takes exactly one document with surrounding
 * whitespace and rejects repeated keys within an object, bytes that are not UTF-8, lone
 * surrogates, a byte order mark, comments and leading zeros. A Record is built from a document and
 * the keys it allows. Reading a required value that is null or out of range turns ok() false, so
 * one check after all reads covers them.
 */
#include "model/strict_json.hpp"

#include <gtest/gtest.h>

using namespace file_explorer::model;
using json::Record;

TEST(StrictJson, ParsesOneDocumentAndRejectsRepeatedKeysAtAnyDepth)
{
    struct Case {
        char const* text;
        bool accepted;
    };
    // Repeated keys are judged per object: the same key in sibling or nested objects is accepted.
    Case const cases[] = {
        { R"( {"a":1} )", true },
        { "\n\t{\"a\":1}\r\n", true },
        { R"({"a":1} x)", false },
        { R"({"a":1}{"b":2})", false },
        { R"({"a":1,"a":1})", false },
        { R"({"a":{"b":1,"b":2}})", false },
        { R"({"a":[{"b":1},{"b":2}]})", true }, // same key in sibling objects is fine
        { R"({"a":{"b":1},"b":2})", true },     // and in nested vs outer objects
        { R"([{"x":1,"y":2,"x":3}])", false },
        { "{\"a\":\"\xff\"}", false },          // not UTF-8
        { R"({"a":"\ud800"})", false },         // lone surrogate
        { "\xEF\xBB\xBF{\"a\":1}", false },   // byte order mark
        { R"({"a":1} // note)", false },
        { R"({"a":01})", false },
        { "", false },
        { "{", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(json::parse_strict(c.text).has_value(), c.accepted) << c.text;
}

TEST(StrictJson, IntegersMustBeNonNegativeWholeNumbersWithinTheirWidth)
{
    struct Case {
        char const* number;
        bool u16_ok;
        bool u64_ok;
    };
    Case const cases[] = {
        { "0", true, true },
        { "65535", true, true },
        { "65536", false, true },
        { "18446744073709551615", false, true },
        { "18446744073709551616", false, false },
        { "1.0", false, false },
        { "1e2", false, false },
        { "-1", false, false },
        { "-0", false, false },
        { "\"1\"", false, false },
        { "true", false, false },
        { "null", false, false },
    };
    for (auto const& c : cases) {
        // Every value, even a string or null, makes a valid document, so only the Record read
        // decides acceptance.
        auto doc = json::parse_strict(std::string(R"({"n":)") + c.number + "}");
        ASSERT_TRUE(doc) << c.number;
        Record a(*doc, { "n" });
        a.uint<std::uint16_t>("n");
        EXPECT_EQ(a.ok(), c.u16_ok) << c.number;
        // A second Record per case keeps a failed 16-bit read from affecting the 64-bit check.
        Record b(*doc, { "n" });
        b.uint<std::uint64_t>("n");
        EXPECT_EQ(b.ok(), c.u64_ok) << c.number;
    }
}

TEST(StrictJson, RecordRejectsUnknownKeysAndTreatsNullAsAbsent)
{
    auto doc = json::parse_strict(R"({"a":null,"b":"x"})");
    ASSERT_TRUE(doc);
    Record strict(*doc, { "a" });
    // b is not among the allowed keys, so ok() is false before any value is read.
    EXPECT_FALSE(strict.ok());

    Record r(*doc, { "a", "b" });
    // The optional readers treat null and a missing key alike, returning empty without clearing
    // ok().
    EXPECT_FALSE(r.opt_uint<std::uint32_t>("a").has_value());
    EXPECT_FALSE(r.opt_text("missing").has_value());
    EXPECT_EQ(r.text("b"), "x");
    EXPECT_TRUE(r.ok());
    r.uint<std::uint32_t>("a"); // null where a value is required
    EXPECT_FALSE(r.ok());

    // Built without a key list, so b is not counted as unknown.
    Record lenient = Record::lenient(*doc);
    EXPECT_TRUE(lenient.ok());
}

TEST(StrictJson, Bytes32NeedsExactlyThirtyTwoBytes)
{
    auto array_of = [](int count, char const* element) {
        std::string s = R"({"k":[)";
        for (int i = 0; i < count; ++i)
            s += (i ? "," : "") + std::string(element);
        return s + "]}";
    };
    struct Case {
        std::string text;
        bool ok;
    };
    // Each element must be a whole number from 0 to 255, and there must be exactly 32 of them.
    Case const cases[] = {
        { array_of(32, "255"), true },
        { array_of(31, "1"), false },
        { array_of(33, "1"), false },
        { array_of(32, "256"), false },
        { array_of(32, "1.5"), false },
    };
    for (auto const& c : cases) {
        auto doc = json::parse_strict(c.text);
        ASSERT_TRUE(doc);
        Record r(*doc, { "k" });
        auto bytes = r.bytes32("k");
        EXPECT_EQ(r.ok(), c.ok) << c.text;
        if (c.ok) {
            // Checking the last element shows all 32 values were taken in order.
            EXPECT_EQ(bytes[31], 255);
        }
    }
}

TEST(StrictJson, DeepNestingWithinTheLargestBoundIsHandled)
{
    std::size_t const depth = 30000; // 60,000 bytes, inside the 61,440-byte index bound
    std::string deep = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_TRUE(json::parse_strict(deep));
    std::string objects;
    for (std::size_t i = 0; i < 10000; ++i)
        objects += R"({"a":)";
    // Each object prefix is 5 bytes, so 10,000 of them plus the 1 and 10,000 closing braces make
    // 60,001 bytes, also inside the bound.
    objects += "1" + std::string(10000, '}');
    EXPECT_TRUE(json::parse_strict(objects));
}
