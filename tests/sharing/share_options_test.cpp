// Options of a share change turned into requests, and the ones refused before anything is sent.
#include "sharing/share_options.hpp"

#include <gtest/gtest.h>

namespace file_explorer::sharing {
namespace {

// A key with all 32 bytes set to b, so keys compare in the order of b.
Key32 key(std::uint8_t b)
{
    Key32 k;
    k.fill(b);
    return k;
}

// A fixed time in milliseconds, so expiry times can be checked exactly.
constexpr std::uint64_t now = 1'788'300'000'000;
wire::Uuid const record { 1, 2, 3 };

// Fields in order are recipients, use limit, a flag, a person key, permission and expiry. Link
// options leave recipients and person empty and set the flag, which the person shares below clear.
ShareOptions link(UseLimit limit, Expiry expiry = Expiry::Day) { return { {}, limit, true, {}, Permission::View, expiry }; }

// A bounded limit must lie between 2 and 1000; one use sends 1 and unlimited is refused. A link
// without expiry is refused, and recipients are refused first, before the missing expiry.
TEST(ShareOptions, LinksNeedNoRecipientsAnExpiryAndAUseLimitFromOneToAThousand)
{
    struct Case {
        char const* what;
        ShareOptions options;
        std::variant<std::uint32_t, char const*> expected; // max_redemptions sent, or the failure
    } cases[] = {
        { "one use", link({ UseLimitKind::OneUse }), 1u },
        { "bounded 2", link({ UseLimitKind::Bounded, 2 }), 2u },
        { "bounded 1000", link({ UseLimitKind::Bounded, 1000 }), 1000u },
        { "bounded 1", link({ UseLimitKind::Bounded, 1 }), "files-share-invalid-uses" },
        { "bounded 1001", link({ UseLimitKind::Bounded, 1001 }), "files-share-invalid-uses" },
        { "unlimited", link({ UseLimitKind::Unlimited }), "files-share-invalid-uses" },
        { "never expires", link({ UseLimitKind::OneUse }, Expiry::Never), "files-share-link-needs-expiry" },
        { "recipients before expiry", { { key(1) }, { UseLimitKind::OneUse }, true, {}, Permission::View, Expiry::Never },
            "files-share-invalid-options" },
    };
    for (auto const& c : cases) {
        auto request = request_for(c.options, record, now);
        if (auto const* uses = std::get_if<std::uint32_t>(&c.expected)) {
            ASSERT_TRUE(request) << c.what << ": " << request.error().message_id;
            auto const& l = std::get<wire::CreateLink>(*request);
            EXPECT_EQ(l.max_redemptions, *uses) << c.what;
            // Every accepted link here expires after a day: now + 24 × 3,600,000 = now +
            // 86,400,000 ms.
            EXPECT_EQ(l.expires_at_ms, now + 86'400'000) << c.what;
            EXPECT_EQ(l.record_id, record);
        } else {
            ASSERT_FALSE(request) << c.what;
            EXPECT_EQ(request.error().message_id, std::get<char const*>(c.expected)) << c.what;
        }
    }
}

TEST(ShareOptions, PersonSharesSendSortedDistinctDevicesUpToThirtyTwo)
{
    // Keys 33 down to 1, reversed so the request has to sort them.
    std::vector<Key32> thirty_three;
    for (int i = 33; i >= 1; --i)
        thirty_three.push_back(key(static_cast<std::uint8_t>(i)));
    ShareOptions options { thirty_three, {}, false, key(0xAA), Permission::Edit, Expiry::Never };
    // 33 distinct devices is one over the limit of 32.
    EXPECT_EQ(request_for(options, record, now).error().message_id, "files-share-invalid-options");

    // Replacing key 1 with a second key 2 leaves 32 distinct keys, which are sent sorted and
    // without the duplicate.
    options.recipients.back() = key(2); // 33 keys, two of them equal
    auto request = request_for(options, record, now);
    ASSERT_TRUE(request);
    auto const& grant = std::get<wire::CreatePersonGrant>(*request);
    ASSERT_EQ(grant.devices.size(), 32u);
    EXPECT_TRUE(std::is_sorted(grant.devices.begin(), grant.devices.end()));
    EXPECT_EQ(grant.person, key(0xAA));
    EXPECT_EQ(grant.permission, Permission::Edit);
    // Expiry::Never sends no expiry time.
    EXPECT_FALSE(grant.expires_at_ms);

    // A person share needs at least one recipient and must not carry a use limit.
    EXPECT_EQ(request_for({ {}, {}, false, key(1), Permission::View, Expiry::Week }, record, now).error().message_id,
        "files-share-invalid-options");
    EXPECT_EQ(request_for({ { key(1) }, { UseLimitKind::OneUse }, false, key(1), Permission::View, Expiry::Week }, record, now)
                  .error()
                  .message_id,
        "files-share-invalid-options");
}

TEST(ShareOptions, ExpirySaturates)
{
    // A month is 30 days: 30 × 86,400,000 = 2,592,000,000 ms.
    EXPECT_EQ(expires_at(Expiry::Month, now), now + 2'592'000'000);
    // Adding a week to a time near the top clamps to UINT64_MAX rather than wrapping around.
    EXPECT_EQ(expires_at(Expiry::Week, UINT64_MAX - 5), UINT64_MAX);
    EXPECT_FALSE(expires_at(Expiry::Never, now));
}

}
}
