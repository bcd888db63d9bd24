/*
 * Tests the scan for entries that a crashed transfer or extraction left in a folder.
 * find_leftover_transfers picks entries only by their exact name and type: staging folders named
 * with a lowercase UUID, quarantined sources, and extraction folders of processes no longer
 * running, each tagged with what it holds. leftover_status_text returns text only when some entry
 * holds something, and log_leftover_transfers only has to run without failing.
 */
#include "fileops/leftover_staging.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // A staging folder holding a payload folder is the one case here with something to recover.
    dir.write(".zarn-transfer-" + uuid + "/payload/inner.txt", "the only copy");
    dir.mkdir(".zarn-transfer-" + uuid2);                       // emptied: nothing to recover
    dir.write(".zarn-transfer-source-" + uuid3, "moved source"); // a quarantined file
    // Look-alikes that are not ours.
    dir.write(".zarn-transfer-notes.txt");
    // The uppercase form of a valid UUID, a UUID with a suffix, a plain file under a staging name
    // and unrelated names must all be skipped.
    dir.mkdir(".zarn-transfer-" + std::string("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    dir.write(".zarn-transfer-" + uuid2 + "x");
    dir.write(".zarn-transfer-" + uuid3, "a file, not a staging folder");
    dir.write("ordinary.txt");

    auto const found = fileops::find_leftover_transfers(RawPath(dir.path()));
    // The checks below rely on this order: the staging folder with a payload, then the empty
    // staging folder, then the quarantine.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].path, RawPath(dir / (".zarn-transfer-" + uuid)));
    EXPECT_EQ(found[0].kind, LeftoverKind::Staging);
    EXPECT_EQ(found[0].holds, HeldItem::Folder);
    EXPECT_EQ(found[0].item, RawPath(dir / (".zarn-transfer-" + uuid + "/payload")));
    EXPECT_EQ(found[1].holds, HeldItem::Nothing);
    EXPECT_EQ(found[2].kind, LeftoverKind::SourceQuarantine);
    EXPECT_EQ(found[2].holds, HeldItem::File);

    // There is text because found[0] holds a folder; found[1] alone holds nothing, so it gives no
    // text.
    EXPECT_TRUE(fileops::leftover_status_text(found));
    fileops::log_leftover_transfers(found);

    EXPECT_FALSE(fileops::leftover_status_text({ found[1] }));
    // A folder that does not exist yields an empty list, not an error.
    EXPECT_TRUE(fileops::find_leftover_transfers(RawPath(dir / "missing")).empty());
}

TEST(LeftoverStaging, ExtractionFoldersOfProcessesThatAreGone)
{
    struct Case {
        std::string name;
        int pid;
    };
    // The pid is the number between the last "extracting-" and the final dash. Leading zeros,
    // zero, a missing or non-numeric part, an attempt number over 999, a name without a leading
    // dot or with nothing before ".extracting", or a pid too large all give 0.
    std::vector<Case> const cases = {
        { ".photos.extracting-4242-0", 4242 },
        { "..hidden.extracting-17-999", 17 },
        { ".a.extracting-b.extracting-9-12", 9 },
        { ".photos.extracting-4242-1000", 0 }, // attempts stop at 999
        { ".photos.extracting-04242-0", 0 },
        { ".photos.extracting-0-0", 0 },
        { ".photos.extracting-4242", 0 },
        { ".photos.extracting-x-0", 0 },
        { ".extracting-4242-0", 0 }, // no destination name
        { "photos.extracting-4242-0", 0 },
        { ".photos.extracting-99999999999-0", 0 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(fileops::extraction_folder_process(c.name), c.pid) << c.name;

    // A process that has ended, one still running (the parent of this one) and this process itself,
    // whose extractions never run while a folder is read.
    pid_t const gone = ::fork();
    // The child exits at once and waitpid reaps it, so its pid names a process that no longer
    // exists.
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    files_test::TempDir dir;
    auto const name = [](pid_t pid) { return ".photos.extracting-" + std::to_string(pid) + "-0"; };
    dir.write(name(gone) + "/part.jpg", "written before the crash");
    // The parent is still running, so its folder must not be reported.
    dir.write(name(::getppid()) + "/part.jpg", "still being written");
    // This process's own folder is reported, but it is empty, so it holds nothing.
    dir.mkdir(name(::getpid()));
    // A plain file with an extraction name is not a folder and must be skipped.
    dir.write(".notes.extracting-" + std::to_string(gone) + "-1", "a file, not a folder");

    auto found = fileops::find_leftover_transfers(RawPath(dir.path()));
    ASSERT_EQ(found.size(), 2u);
    // The two results may come in either order, so the one holding nothing is moved to second
    // place.
    if (found[0].holds == HeldItem::Nothing)
        std::swap(found[0], found[1]);
    EXPECT_EQ(found[0].path, RawPath(dir / name(gone)));
    EXPECT_EQ(found[0].kind, LeftoverKind::Extraction);
    EXPECT_EQ(found[0].holds, HeldItem::Folder);
    // For an extraction the folder itself is the item, unlike staging, where the item is the
    // payload inside it.
    EXPECT_EQ(found[0].item, found[0].path);
    EXPECT_EQ(found[1].path, RawPath(dir / name(::getpid())));
    EXPECT_EQ(found[1].holds, HeldItem::Nothing); // empty: nothing to point out
    auto const text = fileops::leftover_status_text(found);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(name(gone)), std::string::npos) << *text;
    EXPECT_FALSE(fileops::leftover_status_text({ found[1] }));
}
