// The explorer's Nearby Send state: polling that never stacks, the counter, answers matched to
// what was asked, and the texts, menus and sheets that snapshots bring.
#include "nearby_send/nearby_session.hpp"

#include <gtest/gtest.h>

namespace file_explorer::nearby_send {
namespace {

using namespace std::chrono_literals;

// An id with every byte equal to b, so tests name ids by one number.
nb::Id16 id(std::uint8_t b)
{
    nb::Id16 i;
    i.fill(b);
    return i;
}

// Builds a transfer named "file<n>.txt" from "Laptop" with id(n); the sixth field is true only for
// states 0 and 1. In the tests below, states 0 and 1 appear as offers, 3 as sending and 5 as
// failed.
nb::Transfer transfer(std::uint8_t n, std::uint8_t state, std::uint64_t done = 0, std::uint64_t total = 0)
{
    return { "file" + std::to_string(n) + ".txt", "Laptop", id(n), done, total, state <= 1, state };
}

// Each Status effect yields its plain text, or its message id when the plain text is empty.
// Assertions therefore mix formatted texts and ids.
std::vector<std::string> texts(Effects const& effects)
{
    std::vector<std::string> out;
    for (auto const& e : effects)
        if (auto const* s = std::get_if<Status>(&e))
            out.push_back(s->plain.empty() ? s->message_id : s->plain);
    return out;
}

template <class T>
std::size_t count(Effects const& effects)
{
    // Counts the effects that hold alternative T.
    return static_cast<std::size_t>(std::count_if(effects.begin(), effects.end(), [](Effect const& e) { return std::holds_alternative<T>(e); }));
}

// Answers the poll that `drain` hands out now with `snapshot`.
Effects poll_with(NearbySession& s, TimePoint& now, nb::Snapshot snapshot)
{
    // Three seconds is past the two-second interval, so drain hands out exactly one poll when none
    // is pending.
    now += 3s;
    auto out = s.drain(now);
    EXPECT_EQ(out.size(), 1u);
    // With no poll handed out, the failed size check is the only report.
    return out.empty() ? Effects {} : s.handle(out[0].id, std::move(snapshot));
}

TEST(NearbySession, PollsEveryTwoSecondsAndNeverStacks)
{
    NearbySession s;
    TimePoint now {};
    // A fresh session polls at once.
    auto first = s.drain(now);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(s.drain(now + 1s).empty());       // not yet due
    EXPECT_TRUE(s.drain(now + 5s).empty());       // due, but the first poll is still pending
    // An empty snapshot says nothing and ends the pending poll, which lets the next drain poll
    // again.
    EXPECT_EQ(count<Status>(s.handle(first[0].id, nb::Snapshot {})), 0u);
    EXPECT_EQ(s.drain(now + 5s).size(), 1u);
    // An id that drain never handed out gets no effects.
    EXPECT_TRUE(s.handle(999, nb::Ok {}).empty()); // nobody asked
}

TEST(NearbySession, TheCounterStartsOverAtOneAfterTheLargestValue)
{
    NearbySession s;
    // The counter now holds the largest value, so retry takes it, cancel wraps to 1 rather than 0,
    // and the poll gets 2. Queued requests drain before the poll.
    s.set_counter(std::numeric_limits<std::uint64_t>::max());
    (void)s.retry(id(1));
    (void)s.cancel(id(1));
    auto out = s.drain(TimePoint {});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].id, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(out[1].id, 1u);
    EXPECT_EQ(out[2].id, 2u); // the poll
}

TEST(NearbySession, TransferStatesSpeakOnceEach)
{
    NearbySession s;
    TimePoint now {};
    // The percentage is done×100/total: 50 of 200 gives 25%, and a total of 0 gives 0%.
    EXPECT_EQ(texts(poll_with(s, now, { {}, {}, { transfer(1, 3, 50, 200), transfer(2, 3, 5, 0) } })),
        (std::vector<std::string> { "Sending file1.txt · 25%", "Sending file2.txt · 0%" }));
    // Still state 3, now at 30%: progress alone brings no new text.
    EXPECT_TRUE(texts(poll_with(s, now, { {}, {}, { transfer(1, 3, 60, 200) } })).empty()); // same state
    auto failed = poll_with(s, now, { {}, {}, { transfer(1, 5) } });
    EXPECT_EQ(texts(failed), (std::vector<std::string> { "Nearby Send failed: file1.txt · retry available" }));
    EXPECT_EQ(count<RaiseFailedSheet>(failed), 1u);
    // With the product stuck at UINT64_MAX, dividing by UINT64_MAX gives 1 rather than 100.
    EXPECT_EQ(NearbySession::percent(UINT64_MAX, UINT64_MAX), 1u); // the product saturates at the largest value
}

TEST(NearbySession, AnOfferRaisesItsSheetOnceAndASecondOfferTakesOver)
{
    NearbySession s;
    TimePoint now {};
    nb::Destination downloads { "Downloads", id(9), false };
    EXPECT_EQ(count<RaiseOfferSheet>(poll_with(s, now, { {}, { downloads }, { transfer(1, 0) } })), 1u);
    // The same offer in the next snapshot does not raise its sheet again.
    EXPECT_EQ(count<RaiseOfferSheet>(poll_with(s, now, { {}, { downloads }, { transfer(1, 0) } })), 0u);
    // A new offer, id 2, raises its own sheet and becomes the shown offer.
    auto second = poll_with(s, now, { {}, { downloads }, { transfer(1, 0), transfer(2, 1) } });
    ASSERT_EQ(count<RaiseOfferSheet>(second), 1u);
    EXPECT_EQ(s.offer_shown(), id(2));
    auto menu = s.choose_destination(id(2));
    ASSERT_EQ(count<OpenDestinationMenu>(menu), 1u);
    // Deciding without a destination declines the offer and clears the shown offer.
    EXPECT_EQ(texts(s.decide(id(2), std::nullopt, false)), (std::vector<std::string> { "files-nearby-declined" }));
    EXPECT_FALSE(s.offer_shown());
}

TEST(NearbySession, SendingChoosesOneItemAndACertifiedDevice)
{
    NearbySession s;
    // With two paths, sending refuses and asks for a single item.
    EXPECT_EQ(texts(s.send_to_device(id(1), { "/a", "/b" })), (std::vector<std::string> { "files-nearby-select-one" }));
    EXPECT_EQ(texts(s.send_nearby({ "/a" })), (std::vector<std::string> { "files-nearby-loading-devices" }));
    auto refresh = s.drain(TimePoint {});
    ASSERT_EQ(refresh.size(), 2u); // the device refresh, then the first poll
    // The third device field is false, so no device is offered: a text, and no menu.
    auto none = s.handle(refresh[0].id, nb::Snapshot { { { "Phone", id(3), false } }, {}, {} });
    EXPECT_EQ(texts(none), (std::vector<std::string> { "files-nearby-no-devices" }));
    EXPECT_EQ(count<OpenDeviceMenu>(none), 0u);

    (void)s.send_nearby({ "/a" });
    // One second later no poll is due, so only the new device refresh is drained.
    auto again = s.drain(TimePoint {} + 1s);
    auto menu = s.handle(again[0].id, nb::Snapshot { { { "Phone", id(3), false }, { "Laptop", id(4), true } }, {}, {} });
    ASSERT_EQ(count<OpenDeviceMenu>(menu), 1u);
    // Only Laptop, whose third field is true, is in the menu.
    EXPECT_EQ(std::get<OpenDeviceMenu>(menu[0]).devices.size(), 1u);
    (void)s.send_to_device(id(4), {});
    auto send = s.drain(TimePoint {} + 1s);
    ASSERT_EQ(send.size(), 1u);
    EXPECT_EQ(std::get<nb::SendRequest>(send[0].request).path, "/a");
    // The queued answer gives a status text and answers the invocation.
    auto queued = s.handle(send[0].id, nb::Queued {});
    EXPECT_EQ(texts(queued), (std::vector<std::string> { "Nearby Send queued securely" }));
    ASSERT_EQ(count<AnswerInvocation>(queued), 1u);
}

TEST(NearbySession, FailuresAndStrangeAnswersAreSaid)
{
    NearbySession s;
    (void)s.send_to_device(id(1), { "/a" });
    (void)s.retry(id(1));
    // Three requests come out in order: the send, the retry, then the first poll.
    auto out = s.drain(TimePoint {});
    // The user's send fails to reach a runtime: the status comes first, then the invocation is
    // answered with the same reason.
    auto unavailable = s.handle(out[0].id, nb::TransportFailure { "no runtime" });
    EXPECT_EQ(texts(unavailable), (std::vector<std::string> { "Nearby Send unavailable: no runtime" }));
    EXPECT_EQ(std::get<AnswerInvocation>(unavailable[1]).failure, "no runtime");
    // Queued is not an answer a retry expects.
    EXPECT_EQ(texts(s.handle(out[1].id, nb::Queued {})), (std::vector<std::string> { "Nearby Send returned an unexpected response" }));
    // A failure reason is shown after "Nearby Send: ".
    EXPECT_EQ(texts(s.handle(out[2].id, nb::Failed { "busy" })), (std::vector<std::string> { "Nearby Send: busy" }));
}


// Without a runtime the background poll keeps quiet; losing a runtime it reached is said once.
TEST(NearbySession, ThePollSpeaksOnlyWhenARuntimeGoesAway)
{
    NearbySession s;
    TimePoint now {};
    // Advances past the interval and answers the next poll with a transport failure, returning the
    // texts said.
    auto fail_poll = [&] {
        now += 3s;
        auto out = s.drain(now);
        return texts(s.handle(out.at(0).id, nb::TransportFailure { "gone" }));
    };
    // No runtime has answered yet, so failures stay silent.
    EXPECT_TRUE(fail_poll().empty());
    EXPECT_TRUE(fail_poll().empty());
    (void)poll_with(s, now, {});
    EXPECT_EQ(fail_poll(), (std::vector<std::string> { "Nearby Send unavailable: gone" }));
    // The loss was already said once, so the next failure is silent.
    EXPECT_TRUE(fail_poll().empty());
    // What the user asked for always says why it cannot be done.
    (void)s.send_nearby({ "/a" });
    // The poll at this time was already answered, so out[0] is the device refresh.
    auto out = s.drain(now);
    EXPECT_EQ(texts(s.handle(out.at(0).id, nb::TransportFailure { "gone" })),
        (std::vector<std::string> { "Nearby Send unavailable: gone" }));
}
}
}
