// Files built to exhaust a thumbnailer: each must fail inside the sandbox's limits, cost the calling
// process nothing, and be recorded so that a later run does not try again.
#include "platform/services/thumbnails/shared_thumbnail_cache.hpp"

#include "tests/services_thumbnails/service_fixture.hpp"
#include "tests/services_thumbnails/thumbnail_fixtures.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using platform::services::RenderLimits;
using platform::services::SandboxKind;
using platform::services::SharedThumbnailCache;
namespace fx = thumbnail_fixtures;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Small enough to show the limit at work, large enough for every honest thumbnail in these tests.
constexpr RenderLimits test_limits { 256ull << 20, 8, 20'000 };

// Four inputs small on disk that ask for huge work: a deflated stream of unmatched q operators, a
// progressive JPEG declaring 30000x26000, an EPUB whose cover is that JPEG, and a PDF drawing a
// 20000x20000 image; the test checks the sizes of the first two by index, so their order matters.
std::vector<fs::path> write_hostile_files(files_test::TempDir const& dir)
{
    auto const huge_progressive = fx::progressive_jpeg_declaring(30000, 26000);
    return {
        // 20 million "q" operators: each saves the graphics state and none restores it.
        fx::write_raw_pdf(dir / "operators.pdf", fx::deflate_repeated("q\n", 20'000'000)),
        fx::write_bytes(dir / "progressive.jpg", huge_progressive),
        fx::write_epub(dir / "cover.epub", huge_progressive, false),
        fx::write_raw_pdf(dir / "image.pdf", fx::deflate_repeated("q 300 0 0 400 0 0 cm /Im1 Do Q\n", 1),
            "/XObject<</Im1 5 0 R>>", { fx::pdf_image_object(20000, 20000) }),
    };
}

// Parameterised so the same test runs under each sandbox kind.
class HostileInput : public ::testing::TestWithParam<SandboxKind> { };

TEST_P(HostileInput, FailsWithinTheLimitsAndIsNotTriedAgain)
{
    files_test::TempDir dir;
    auto const files = write_hostile_files(dir);
    // Deflate keeps the 20 million repeated operators under 64 KiB.
    EXPECT_LT(fs::file_size(files[0]), 64u << 10) << "a small file";
    EXPECT_LT(fs::file_size(files[1]), 1024u);

    auto options = fx::options_for(dir / "cache");
    options.sandbox.kind = GetParam();
    options.sandbox.limits = test_limits;
    // Restarts the peak resident size so VmHWM below counts only what this test adds.
    fx::reset_peak_memory();
    long const resident_before = fx::status_kb("VmRSS");
    auto const start = Clock::now();
    auto slowest_lookup = Clock::duration::zero();
    {
        auto service = fx::make_service(options);
        for (auto const& file : files) {
            auto const asked = Clock::now();
            // lookup does not wait for the render: it returns null at once and leaves the work
            // queued, and slowest_lookup checks that this stays under 50 ms.
            EXPECT_EQ(service->lookup(fx::request_for(file)), nullptr);
            slowest_lookup = std::max(slowest_lookup, Clock::now() - asked);
        }
        ASSERT_TRUE(service->wait_idle(90s));
        // When bubblewrap cannot start, the test is skipped rather than failed.
        if (GetParam() == SandboxKind::Bubblewrap && !service->sandbox().running_kind())
            GTEST_SKIP() << "bubblewrap cannot run here";
        EXPECT_EQ(service->sandbox().running_kind(), GetParam());
        for (auto const& file : files)
            EXPECT_EQ(service->lookup(fx::request_for(file)), nullptr) << file;
        // Every file failed, and each took exactly one sandbox run.
        EXPECT_EQ(service->stats().failed, files.size());
        EXPECT_EQ(service->stats().sandbox_runs, files.size());
    }
    // None of it touched this process: no memory beyond the bookkeeping, no waiting.
    EXPECT_LT(fx::status_kb("VmHWM") - resident_before, 64 * 1024) << "kB of peak memory";
    EXPECT_LT(slowest_lookup, 50ms);
    EXPECT_LT(Clock::now() - start, 60s);

    auto const shared = SharedThumbnailCache::open(dir / "shared-thumbnails");
    ASSERT_TRUE(shared);
    for (auto const& file : files)
        EXPECT_TRUE(fs::exists(shared->failure_file_for(*SharedThumbnailCache::source_of(file)))) << file;

    // A fresh service over the same folders reads the failure records instead of rendering again.
    auto second = fx::make_service(options);
    for (auto const& file : files)
        EXPECT_EQ(fx::fetch(*second, fx::request_for(file)), nullptr) << file;
    EXPECT_EQ(second->stats().known_failures, files.size());
    EXPECT_EQ(second->stats().sandbox_runs, 0u) << "recorded failures are not rendered again";
}

// Gives each instantiation a readable name from its sandbox kind.
INSTANTIATE_TEST_SUITE_P(Sandboxes, HostileInput, ::testing::Values(SandboxKind::Bubblewrap, SandboxKind::Plain),
    [](auto const& info) { return info.param == SandboxKind::Bubblewrap ? "Bubblewrap" : "Plain"; });

TEST(HostileInput, AttachedPictureIsDecodedInTheSandboxToo)
{
    files_test::TempDir dir;
    auto const huge = fx::progressive_jpeg_declaring(30000, 26000);
    auto options = fx::options_for(dir / "cache");
    options.sandbox.limits = test_limits;
    auto service = fx::make_service(options);
    // The file on disk is empty; the picture arrives as embedded bytes with content_local false,
    // and must still go through one sandbox run without raising this process's peak memory.
    auto request = fx::request_for(dir.write("Harbour.jpg"));
    request.embedded = huge;
    request.content_local = false;
    fx::reset_peak_memory();
    long const resident_before = fx::status_kb("VmRSS");
    EXPECT_EQ(fx::fetch(*service, request), nullptr);
    EXPECT_EQ(service->stats().sandbox_runs, 1u);
    EXPECT_LT(fx::status_kb("VmHWM") - resident_before, 64 * 1024) << "kB of peak memory";
}

}
