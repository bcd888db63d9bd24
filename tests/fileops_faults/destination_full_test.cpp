// A transfer into a file system that runs out of space half-way keeps the source whole and leaves
// nothing behind in the destination.
#include "fault_fixture.hpp"

#include "fileops/transfer.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>

namespace fileops_faults {
namespace {

using file_explorer::fileops::transfer_item;
using file_explorer::fileops::TransferMode;
using ::testing::HasSubstr;

// One parameter set for the test: the transfer mode and whether the source is a folder tree or a
// single file; PrintTo makes failure output name the case.
struct FullCase {
    char const* name;
    TransferMode mode;
    bool folder; // a 3 MiB tree, else one 3 MiB file
    friend void PrintTo(FullCase const& c, std::ostream* os) { *os << c.name; }
};

class DestinationFull : public ::testing::TestWithParam<FullCase> { };

TEST_P(DestinationFull, SourceStaysWholeAndNoStagingIsLeft)
{
    auto const& c = GetParam();
    files_test::TempDir tmp;
    // 2048 KiB is smaller than the 3 MiB source, so the transfer has to run out of space part-way.
    auto small = ScratchMount::create(tmp / "small", 2048);
    ASSERT_TRUE(small) << "no small file system could be mounted; this test needs root and tmpfs or a loop device";

    fs::create_directories(tmp / "src");
    fs::path const source = tmp / "src" / (c.folder ? "tree" : "big.bin");
    if (c.folder) {
        fs::create_directories(source / "half");
        // Six 512 KiB parts make 3 MiB: even i land in the tree's root, odd i in "half", and seeds
        // i + 10 make each part's content different.
        for (unsigned i = 0; i < 6; ++i)
            write_file(source / (i % 2 ? "half" : "") / ("part" + std::to_string(i)), pattern(512 * 1024, i + 10));
    } else {
        write_file(source, pattern(3 * 1024 * 1024, 7));
    }
    auto const before = snapshot(source);
    ASSERT_TRUE(before);

    auto const result = transfer_item(source, small->path(), c.mode);

    ASSERT_FALSE(result) << "a transfer larger than the destination reported success: " << *result;
    // The error must carry the system's out-of-space message.
    EXPECT_THAT(result.error(), HasSubstr("No space left on device"));
    EXPECT_EQ(snapshot(source), before) << "the source changed";
    EXPECT_THAT(names_in(small->path()), ::testing::IsEmpty()) << "left behind in the destination";
    // Only the source's own name may remain beside it, so no hidden quarantine is left even after
    // a failed move.
    EXPECT_THAT(names_in(tmp / "src"), ::testing::ElementsAre(source.filename().string()));
}

INSTANTIATE_TEST_SUITE_P(Faults, DestinationFull,
    ::testing::Values(FullCase { "move_tree", TransferMode::Move, true }, FullCase { "copy_tree", TransferMode::Copy, true },
        FullCase { "move_file", TransferMode::Move, false }),
    [](auto const& info) { return std::string(info.param.name); });

}
}
