/*
 * Tests BackgroundJob<int>. start runs one callable away from the caller and refuses another while
 * it is busy. take returns the outcome once and nothing before or after. A thrown exception
 * becomes a failure of kind Threw carrying its message.
 */
#include "files_app/background_job.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

using file_explorer::files_app::BackgroundJob;
using file_explorer::files_app::JobFailure;

TEST(BackgroundJob, OneJobAtATimeItsOutcomeTakenOnce)
{
    BackgroundJob<int> job;
    std::promise<void> release;
    // The shared future keeps the first job blocked, so the busy and refusal checks cannot race
    // with it finishing.
    auto gate = release.get_future().share();
    ASSERT_TRUE(job.start([gate] {
        gate.wait();
        return 7;
    }));
    EXPECT_TRUE(job.busy());
    EXPECT_FALSE(job.start([] { return 8; })) << "a second job while one runs";
    EXPECT_FALSE(job.take().has_value()) << "nothing to take while it runs";
    release.set_value();
    std::optional<file_explorer::files_app::JobOutcome<int>> outcome;
    while (!(outcome = job.take()))
        std::this_thread::yield();
    EXPECT_EQ(outcome->value(), 7);
    EXPECT_FALSE(job.busy());
    EXPECT_FALSE(job.take().has_value());

    // A job that throws leaves a failure, and the next one starts.
    ASSERT_TRUE(job.start([]() -> int { throw std::runtime_error("disk on fire"); }));
    job.wait();
    outcome = job.take();
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->has_value());
    EXPECT_EQ(outcome->error().kind, JobFailure::Kind::Threw);
    EXPECT_EQ(outcome->error().message, "disk on fire");
    EXPECT_TRUE(job.start([] { return 9; }));
}
