#include "fileops/leftover_staging.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace fileops = file_explorer::fileops;
namespace stdfs = std::filesystem;
using file_explorer::model::RawPath;
using fileops::HeldItem;
using fileops::LeftoverKind;

TEST(LeftoverStaging, FindsWhatACrashLeftAndNothingElse)
{
    files_test::TempDir dir;
    std::string const uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    std::string const uuid2 = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    std::string const uuid3 = "16fd2706-8baf-433b-82eb-8c7fada847da";
    dir.write(".zarn-transfer-" + uuid + "/payload/inner.txt", "the only copy");
    dir.mkdir(".zarn-transfer-" + uuid2);                       // emptied: nothing to recover
    dir.write(".zarn-transfer-source-" + uuid3, "moved source"); // a quarantined file
    // Look-alikes that are not ours.
    dir.write(".zarn-transfer-notes.txt");
    dir.mkdir(".zarn-transfer-" + std::string("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    dir.write(".zarn-transfer-" + uuid2 + "x");
    dir.write(".zarn-transfer-" + uuid3, "a file, not a staging folder");
    dir.write("ordinary.txt");

    auto const found = fileops::find_leftover_transfers(RawPath(dir.path()));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].path, RawPath(dir / (".zarn-transfer-" + uuid)));
    EXPECT_EQ(found[0].kind, LeftoverKind::Staging);
    EXPECT_EQ(found[0].holds, HeldItem::Folder);
    EXPECT_EQ(found[0].item, RawPath(dir / (".zarn-transfer-" + uuid + "/payload")));
    EXPECT_EQ(found[1].holds, HeldItem::Nothing);
    EXPECT_EQ(found[2].kind, LeftoverKind::SourceQuarantine);
    EXPECT_EQ(found[2].holds, HeldItem::File);

    EXPECT_TRUE(fileops::leftover_status_text(found));
    fileops::log_leftover_transfers(found);

    EXPECT_FALSE(fileops::leftover_status_text({ found[1] }));
    EXPECT_TRUE(fileops::find_leftover_transfers(RawPath(dir / "missing")).empty());
}
