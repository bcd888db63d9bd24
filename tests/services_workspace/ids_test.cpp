/*
 * Checks that the workspace's text forms read back exactly. A UUID parses from each accepted
 * spelling to the same sixteen bytes and formats in lower-case dashed form. A SHA-256 digest
 * converts to hex and back only at its exact length and case. A share link formatted from a grant
 * and a secret parses back to both, while a shortened or altered link is refused.
 */
#include "workspace/ids.hpp"
#include "workspace/share_link.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace workspace;

namespace {

TEST(WorkspaceIds, UuidTextsInEveryAcceptedFormReadBackAsTheSameId)
{
    Id const id { 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x4d, 0xef, 0x80, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd };
    struct Case {
        char const* text;
        bool valid;
    } const cases[] = {
        { "12345678-9abc-4def-8001-23456789abcd", true },
        { "12345678-9ABC-4DEF-8001-23456789ABCD", true },
        { "{12345678-9abc-4def-8001-23456789abcd}", true },
        { "urn:uuid:12345678-9abc-4def-8001-23456789abcd", true },
        { "123456789abc4def800123456789abcd", true },
        { "12345678-9abc-4def-8001-23456789abcg", false },
        { "12345678-9abc-4def-8001-23456789abc", false },
        { "123456789-abc-4def-8001-23456789abcd", false },
        { "", false },
    };
    for (auto const& c : cases) {
        auto const parsed = parse_uuid(c.text);
        EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
        // Both conditions are needed: a text expected to fail that parses anyway is already
        // reported above, and its value is not compared.
        if (parsed && c.valid) {
            EXPECT_EQ(*parsed, id) << c.text;
        }
    }
    EXPECT_EQ(format_uuid(id), "12345678-9abc-4def-8001-23456789abcd");
}

TEST(WorkspaceIds, DigestsAreLowerCaseHexOfTheirExactLength)
{
    std::string const text = to_hex(sha256("abc"));
    ASSERT_EQ(digest_from_hex(text), sha256("abc"));
    std::string upper = text;
    upper[0] = 'B';
    // Writing 'B' changes only the case, not the value, when the hex starts with a letter, so this
    // guards the check that follows.
    EXPECT_EQ(text[0], 'b') << "the fixture needs a letter first";
    EXPECT_FALSE(digest_from_hex(upper)) << "names in the store are lower case";
    EXPECT_FALSE(digest_from_hex(text.substr(1)));
    EXPECT_FALSE(digest_from_hex(text + "0"));
}

TEST(WorkspaceIds, ShareLinksReadBackAndRefuseDamagedSecrets)
{
    ShareLinkParts parts;
    parts.grant = random_id();
    for (std::size_t i = 0; i < parts.secret.size(); ++i)
        parts.secret[i] = static_cast<std::uint8_t>(i * 7);
    std::string const link = format_share_link(parts);
    auto const back = parse_share_link(link);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->grant, parts.grant);
    EXPECT_EQ(back->secret, parts.secret);
    // Dropping the last character shortens the secret text; replacing it with 'x' keeps the length
    // but changes the final character.
    EXPECT_FALSE(parse_share_link(link.substr(0, link.size() - 1)));
    EXPECT_FALSE(parse_share_link(link.substr(0, link.size() - 1) + "x"));
}

}
