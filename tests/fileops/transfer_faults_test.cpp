// Failures injected at each named step: the exact text, and nothing lost.
#include "fileops/transfer.hpp"

#include "fileops/names.hpp"
#include "fileops_support.hpp"
#include "i18n/i18n.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <linux/fs.h>
#include <regex>
#include <thread>

namespace fileops = file_explorer::fileops;
namespace i18n = file_explorer::i18n;
namespace stdfs = std::filesystem;
using fileops::FsStep;
using fileops::TransferMode;
using fileops_test::Call;
using fileops_test::error_of;
using fileops_test::has_private_items;
using fileops_test::names_in;
using fileops_test::read_file;

namespace {

struct Fixture {
    files_test::TempDir dir;
    stdfs::path source;
    stdfs::path dest;

    Fixture()
    {
        // Builds src/tree holding "a" and "sub/b", plus an empty dest; every test row starts from
        // this same layout.
        source = dir.mkdir("src/tree");
        dir.write("src/tree/a", "alpha");
        dir.write("src/tree/sub/b", "beta");
        dest = dir.mkdir("dest");
        // Gives the source an unusual mode so that source_intact can tell a source put back with
        // its own mode from one recreated with a default mode.
        stdfs::permissions(source, stdfs::perms(0751));
    }
    // True only when the source keeps its mode and both file contents, and src holds no name
    // besides "tree". A leftover quarantine or staging entry beside the source therefore fails the
    // check.
    bool source_intact() const
    {
        // symlink_status judges a link at the source path by its own mode, not by its target's.
        return (stdfs::symlink_status(source).permissions() & stdfs::perms::all) == stdfs::perms(0751)
            && read_file(source / "a") == "alpha" && read_file(source / "sub/b") == "beta"
            && names_in(source.parent_path()) == std::set<std::string> { "tree" };
    }
};

// Fails the op of step on its nth call (1-based) or on every call when nth is 0.
struct Fault {
    FsStep step;
    std::string_view op;
    int error;
    // Calls are counted per step and op pair across the whole transfer. For example, nth 2 lets
    // the first matching call through and fails only the second one.
    int nth = 0;
};

// Turns a placeholder "<staging>" / "<quarantine>" into a pattern for the random names.
std::regex pattern_of(std::string text)
{
    // Escapes every regex metacharacter before anything else, so dots and parentheses in paths and
    // messages match only themselves.
    static std::regex const special(R"([.^$|()\[\]{}*+?\\])");
    // In the replacement, "\" is literal and "$&" is the whole match, so each special character
    // gets a backslash in front of it.
    text = std::regex_replace(text, special, R"(\$&)");
    // Escaping runs first, so the inserted patterns stay unescaped. The angle brackets are not
    // special and survive escaping intact. The staging name is random, so any non-space path
    // ending in the prefix and a UUID-shaped name is accepted.
    text = std::regex_replace(text, std::regex("<staging>"), R"(\S+/\.zarn-transfer-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})");
    // The quarantine name is matched more loosely: any 36 hex digits or dashes.
    text = std::regex_replace(text, std::regex("<quarantine>"), R"(\S+/\.zarn-transfer-source-[0-9a-f-]{36})");
    return std::regex(text);
}

}

// Each row injects one or two faults. The row then checks three things: the complete error text,
// that nothing named "tree" reached dest, and that the source survives unless the row expects
// something to be kept.
TEST(TransferFaults, EachStepFailsWithItsTextAndLosesNothing)
{
    struct Row {
        char const* label;
        TransferMode mode;
        std::vector<Fault> faults;
        std::string text;        // may hold <staging> and <quarantine>
        // When set, the transfer must succeed and the copy must be complete, even though a fault
        // fired. Only the "empty staging removal" row uses this.
        bool placed = false;     // the copy reached the destination anyway
        // True when a private staging item is expected to stay in dest after the transfer.
        bool staging_kept = false;
        // True when a quarantine entry is expected to stay beside the source.
        bool quarantine_kept = false;
    };
    // Rows with nth 2 let the first matching call succeed. For example, "copy write, move" fails
    // only the second "create", so the copy breaks off midway with one file already written. The
    // last row fails staging removal after a successful placement, so it expects success together
    // with a retained private item.
    std::vector<Row> const rows = {
        { "staging mkdir", TransferMode::Copy, { { FsStep::StagingCreate, "mkdir", EACCES } }, "Permission denied" },
        { "staging collisions", TransferMode::Move, { { FsStep::StagingCreate, "mkdir", EEXIST } },
            "could not allocate private transfer staging" },
        { "copy write", TransferMode::Copy, { { FsStep::Copy, "copy_file_range", EIO } }, "Input/output error" },
        { "copy write, move", TransferMode::Move, { { FsStep::Copy, "create", ENOSPC, 2 } }, "No space left on device" },
        { "sync before retiring", TransferMode::Move, { { FsStep::Copy, "syncfs", EIO } }, "Input/output error" },
        { "copy and cleanup", TransferMode::Copy,
            { { FsStep::Copy, "mkdir", EIO }, { FsStep::StagingRemove, "unlink", EBUSY } },
            "Input/output error; private staging retained at <staging>: Device or resource busy", false, true },
        { "quarantine rename", TransferMode::Move, { { FsStep::QuarantineRename, "rename", EIO } }, "Input/output error" },
        { "quarantine collisions", TransferMode::Move, { { FsStep::QuarantineRename, "rename", EEXIST } },
            "could not allocate private source quarantine" },
        { "quarantine delete once", TransferMode::Move, { { FsStep::QuarantineDelete, "unlink", EIO, 1 } },
            "Input/output error" },
        { "quarantine delete always", TransferMode::Move, { { FsStep::QuarantineDelete, "unlink", EIO } },
            "Input/output error; partial source quarantine retained at <quarantine>: Input/output error", false, false,
            true },
        { "placement, copy", TransferMode::Copy, { { FsStep::Placement, "rename", EIO } }, "Input/output error" },
        { "placement, move", TransferMode::Move, { { FsStep::Placement, "rename", EIO } }, "Input/output error" },
        { "placement and restore", TransferMode::Move,
            { { FsStep::Placement, "rename", EIO }, { FsStep::Restore, "create", EROFS } },
            "Input/output error; source restoration failed: Read-only file system; staged data retained at <staging>",
            false, true },
        { "placement inspection", TransferMode::Copy, { { FsStep::Inspect, "stat", EACCES, 2 } },
            "Cannot check \u201c<dest>/tree\u201d: Permission denied" },
        { "empty staging removal", TransferMode::Copy, { { FsStep::StagingRemove, "unlink", EBUSY } }, "", true, true },
    };
    // A fresh Fixture and fresh counts per row mean that nth numbering and the file layout never
    // carry over from the previous row.
    for (auto const& row : rows) {
        SCOPED_TRACE(row.label);
        Fixture f;
        std::map<std::pair<FsStep, std::string>, int> counts;
        fileops_test::HookSeam seam;
        // Runs before each hooked call. Returning a nonzero errno makes that call fail with it;
        // returning 0 lets the real call run.
        seam.before = [&](Call const& c) {
            // A move inside one file system would be a rename; make it take the copy path.
            if (c.step == FsStep::DirectRename)
                return EXDEV;
            // Two faults with the same step and op share one counter.
            for (auto const& fault : row.faults) {
                if (c.step == fault.step && c.op == fault.op) {
                    // The counter rises only on matching calls, so nth counts calls of that step
                    // and op alone.
                    int const n = ++counts[{ c.step, std::string(c.op) }];
                    if (fault.nth == 0 || n == fault.nth)
                        return fault.error;
                }
            }
            return 0;
        };
        // The seam is the only channel for the faults. Nothing else in the process is altered.
        auto const result = fileops::transfer_item(f.source, f.dest, row.mode, seam);
        // The <dest> placeholder is filled in before pattern_of escapes the text, so the temporary
        // path is matched literally.
        std::string expected = std::regex_replace(row.text, std::regex("<dest>"), f.dest.string());
        if (row.placed) {
            EXPECT_TRUE(result) << error_of(result);
            EXPECT_EQ(read_file(f.dest / "tree/sub/b"), "beta");
        } else {
            // regex_match must cover the whole message, so an unexpected "retained at" suffix
            // fails a row that does not list it.
            EXPECT_TRUE(std::regex_match(error_of(result), pattern_of(expected))) << error_of(result);
            EXPECT_FALSE(stdfs::exists(f.dest / "tree"));
            // When staging or quarantine is kept, the source may no longer sit at its path whole,
            // so the intact check is required only otherwise.
            EXPECT_TRUE(f.source_intact() || row.quarantine_kept || row.staging_kept);
        }
        if (row.quarantine_kept) {
            EXPECT_EQ(read_file(f.source / "a"), "alpha");
            // The two names are "tree" and the retained quarantine entry.
            EXPECT_EQ(names_in(f.source.parent_path()).size(), 2u);
        }
        // Only when a move fails with staging kept is that staging the last complete copy. dest
        // then holds just that one entry, so begin() picks it, and the tree sits under its payload
        // folder.
        if (row.staging_kept && !row.placed && row.mode == TransferMode::Move) {
            // The only remaining copy: it must be whole.
            auto const staging = *names_in(f.dest).begin();
            EXPECT_EQ(read_file(f.dest / staging / "payload/sub/b"), "beta");
        }
        // Exact equality also fails a row whose transfer failed cleanly but still left a private
        // item in dest.
        EXPECT_EQ(has_private_items(f.dest), row.staging_kept);
    }
}

// Another program creates the target name just before the final rename. The transfer must pick
// "tree 2" and leave the intruder untouched.
TEST(TransferFaults, ANameTakenBeforePlacementIsNeverReplaced)
{
    // Placement is reached by a copy; DirectRename is reached by a move within one file system.
    // The mode at the transfer call matches each step.
    for (auto step : { FsStep::Placement, FsStep::DirectRename }) {
        Fixture f;
        ino_t intruder = 0;
        fileops_test::HookSeam seam;
        seam.before = [&](Call const& c) {
            // The intruder==0 guard creates the intruder only once, so the later rename to "tree
            // 2" is not disturbed.
            if (c.step == step && c.op == "rename" && intruder == 0) {
                f.dir.write("dest/tree", "theirs");
                intruder = fileops_test::inode_of(f.dest / "tree");
            }
            return 0;
        };
        auto const result = fileops::transfer_item(f.source, f.dest, step == FsStep::Placement ? TransferMode::Copy : TransferMode::Move, seam);
        // Comparing the error text against the expected path gives a readable failure message in
        // both cases.
        EXPECT_EQ(result ? result->native() : result.error(), (f.dest / "tree 2").native());
        // An unchanged inode shows the intruder was not replaced, even by a file with the same
        // content.
        EXPECT_EQ(fileops_test::inode_of(f.dest / "tree"), intruder);
        EXPECT_EQ(read_file(f.dest / "tree"), "theirs");
        EXPECT_EQ(read_file(f.dest / "tree 2/sub/b"), "beta");
    }
}

TEST(TransferFaults, LinkSwappedInForAFolderMidCopyIsCopiedAsTheLink)
{
    Fixture f;
    // The secret lives outside the copied tree, so following the swapped link would pull it into
    // the copy.
    auto const secret = f.dir.write("secret/key", "secret");
    fileops_test::HookSeam seam;
    bool swapped = false;
    seam.before = [&](Call const& c) {
        // Between the status read and the open of "sub": replace it by a link to elsewhere.
        if (c.step == FsStep::Copy && c.op == "open" && c.name == "sub" && !swapped) {
            swapped = true;
            // The folder is renamed away rather than deleted, and a directory link takes its name
            // before the copy opens it.
            stdfs::rename(f.source / "sub", f.dir / "moved-away");
            stdfs::create_directory_symlink(secret.parent_path(), f.source / "sub");
        }
        return 0;
    };
    auto const result = fileops::transfer_item(f.source, f.dest, TransferMode::Copy, seam);
    // Without this assertion the hook might never have fired, and the link checks below would
    // prove nothing.
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(result) << result.error();
    // The copy records the link itself with its original target text instead of the folder it
    // points to.
    EXPECT_TRUE(stdfs::is_symlink(f.dest / "tree/sub"));
    EXPECT_EQ(stdfs::read_symlink(f.dest / "tree/sub"), secret.parent_path());
    EXPECT_EQ(read_file(f.dest / "tree/a"), "alpha");
}

TEST(TransferFaults, TypeSwappedMidCopyEndsTheCopyWithoutBlocking)
{
    struct Row {
        char const* name;
        std::function<void(stdfs::path const&)> swap;
    };
    // Each row changes the type of an entry just before its open: a file becomes a FIFO, a folder
    // becomes a file, and a file becomes a folder.
    Row const rows[] = {
        { "a", [](stdfs::path const& p) { stdfs::remove(p); mkfifo(p.c_str(), 0600); } },
        { "sub", [](stdfs::path const& p) { stdfs::remove_all(p); std::ofstream(p) << "file now"; } },
        { "a", [](stdfs::path const& p) { stdfs::remove(p); stdfs::create_directory(p); } },
    };
    for (auto const& row : rows) {
        Fixture f;
        fileops_test::HookSeam seam;
        seam.before = [&](Call const& c) {
            if (c.step == FsStep::Copy && c.op == "open" && c.name == row.name)
                row.swap(f.source / row.name);
            return 0;
        };
        // The FIFO row finishing at all shows the copy did not wait on a pipe that has no writer.
        EXPECT_EQ(error_of(fileops::transfer_item(f.source, f.dest, TransferMode::Copy, seam)),
            "source type changed during copy") << row.name;
        // An empty dest means no staging was left behind either.
        EXPECT_TRUE(names_in(f.dest).empty());
    }
}

// Some FUSE mounts reject the no-replace flag with EINVAL; a plain rename could replace an item.
TEST(TransferFaults, FileSystemsWithoutNoReplaceRenames)
{
    fileops_test::HookSeam seam;
    // Set for the first copy only and cleared afterwards, so only that copy meets an intruder.
    std::function<void()> before_link;
    seam.before = [&](Call const& c) {
        if (c.op == "rename")
            return EINVAL; // every rename here carries RENAME_NOREPLACE
        if (c.op == "link" && before_link)
            before_link();
        return 0;
    };

    Fixture f;
    auto const file = f.dir.write("src/file.txt", "file");
    // A file is placed with link-then-unlink, which refuses a taken name like the flag does.
    before_link = [&] { if (!stdfs::exists(f.dest / "file.txt")) f.dir.write("dest/file.txt", "theirs"); };
    // file.txt appears just before the link, so the link fails and the next name, "file 2.txt", is
    // used.
    auto const copied = fileops::transfer_item(file, f.dest, TransferMode::Copy, seam);
    EXPECT_EQ(copied ? copied->native() : copied.error(), (f.dest / "file 2.txt").native());
    EXPECT_EQ(read_file(f.dest / "file.txt"), "theirs");
    // dest now holds file.txt and file 2.txt, so the move that follows lands at "file 3.txt".
    before_link = nullptr;
    ino_t const inode = fileops_test::inode_of(file);
    auto const moved = fileops::transfer_item(file, f.dest, TransferMode::Move, seam);
    EXPECT_EQ(moved ? moved->native() : moved.error(), (f.dest / "file 3.txt").native());
    // The same inode shows that the file was moved by relinking it, not by copying, even though
    // every rename fails.
    EXPECT_EQ(fileops_test::inode_of(f.dest / "file 3.txt"), inode);
    EXPECT_TRUE(fileops::rename_item(f.dest / "file 3.txt", "renamed.txt", seam));
    EXPECT_EQ(read_file(f.dest / "renamed.txt"), "file");

    // A folder cannot be placed safely there: a clear error, nothing left behind, source kept.
    std::string const refused = "this file system cannot move a folder without risking replacing an existing item";
    // Copy, move and rename of a folder all refuse with the same text before creating anything.
    EXPECT_EQ(error_of(fileops::transfer_item(f.source, f.dest, TransferMode::Copy, seam)), refused);
    EXPECT_EQ(error_of(fileops::transfer_item(f.source, f.dest, TransferMode::Move, seam)), refused);
    EXPECT_EQ(error_of(fileops::rename_item(f.source, "other", seam)), refused);
    EXPECT_TRUE(f.source_intact());
    // No staging is left in dest and no "tree" either, so the refusal comes before any work is
    // done.
    EXPECT_FALSE(has_private_items(f.dest));
    EXPECT_FALSE(stdfs::exists(f.dest / "tree"));
}

TEST(TransferFaults, AllNamesTakenAfterCopyingCleansUp)
{
    Fixture f;
    fileops_test::HookSeam seam;
    seam.before = [&](Call const& c) {
        // Every candidate name looks taken, so numbering runs until it gives up.
        if (c.step == FsStep::Placement && c.op == "rename")
            return EEXIST;
        // Forcing EXDEV sends the move through copying, so it reaches Placement as well.
        return c.step == FsStep::DirectRename ? EXDEV : 0;
    };
    // Both modes share one fixture, so anything left by the Copy run would also fail the Move
    // checks.
    for (auto mode : { TransferMode::Copy, TransferMode::Move }) {
        // The expected text comes from the translation catalog, filled with the item name and the
        // destination path.
        EXPECT_EQ(error_of(fileops::transfer_item(f.source, f.dest, mode, seam)),
            i18n::tr_args("files-destination-names-exhausted",
                { { "name", std::string("tree") }, { "path", f.dest.string() } }));
        EXPECT_TRUE(f.source_intact());
        EXPECT_TRUE(names_in(f.dest).empty());
    }
}

// Another program writes into the source while it is being moved by copying: whatever it wrote
// must survive, and the move must say it did not simply succeed.
TEST(TransferFaults, SourceChangedDuringAMoveIsKept)
{
    struct Row {
        char const* label;
        FsStep step; // the change happens right before the first call of this step
        std::function<void(Fixture&, stdfs::path const& quarantine)> change;
        std::string text;
        std::set<std::string> dest;   // what arrived
        std::set<std::string> source; // what is left at the source's path
    };
    // Returns the first entry in parent with the quarantine prefix, or an empty path when there is
    // none.
    auto const quarantine_of = [](stdfs::path const& parent) {
        for (auto const& name : names_in(parent))
            if (name.starts_with(fileops::quarantine_prefix))
                return parent / name;
        return stdfs::path();
    };
    std::string const untouched = "the source changed during the move, so nothing was moved; its items are at <src>";
    // The first two rows change the source just before the quarantine rename, so the change is
    // caught and nothing moves. The third row writes into the quarantine just before its deletion:
    // the moved copy lacks "late", and only "sub" holding "late" is left at the source path.
    std::vector<Row> const rows = {
        { "file added before the check", FsStep::QuarantineRename,
            [](Fixture& f, stdfs::path const&) { f.dir.write("src/tree/late", "late"); }, untouched, {},
            { "a", "late", "sub" } },
        { "file changed before the check", FsStep::QuarantineRename,
            [](Fixture& f, stdfs::path const&) { std::ofstream(f.source / "sub/b", std::ios::app) << "+more"; },
            untouched, {}, { "a", "sub" } },
        { "file added after the check", FsStep::QuarantineDelete,
            [](Fixture&, stdfs::path const& q) { std::ofstream(q / "sub/late") << "late"; },
            "the source changed during the move, so it was moved only in part; items added or changed meanwhile "
            "are at <src>",
            { "tree" }, { "sub" } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.label);
        Fixture f;
        bool changed = false;
        fileops_test::HookSeam seam;
        seam.before = [&](Call const& c) {
            if (c.step == FsStep::DirectRename)
                return EXDEV;
            // The changed flag makes only the first call of the step trigger the change.
            if (c.step == row.step && !changed) {
                changed = true;
                // Before the quarantine rename no quarantine exists yet, so those rows get an
                // empty path and ignore it.
                row.change(f, quarantine_of(f.source.parent_path()));
            }
            return 0;
        };
        auto const result = fileops::transfer_item(f.source, f.dest, TransferMode::Move, seam);
        ASSERT_TRUE(changed);
        EXPECT_EQ(error_of(result), std::regex_replace(row.text, std::regex("<src>"), f.source.string()));
        EXPECT_EQ(names_in(f.dest), row.dest);
        // The parent holds only "tree", so no quarantine entry was left beside it. Whatever
        // remained was put back under the source's own name.
        EXPECT_EQ(names_in(f.source.parent_path()), std::set<std::string> { "tree" }) << "left aside";
        EXPECT_EQ(names_in(f.source), row.source);
        if (row.step == FsStep::QuarantineDelete) {
            EXPECT_EQ(read_file(f.dest / "tree/sub/b"), "beta");
            EXPECT_EQ(read_file(f.source / "sub/late"), "late");
        } else {
            EXPECT_EQ(read_file(f.source / "a"), "alpha");
            // Checked with starts_with because the second row appended to this file.
            EXPECT_TRUE(read_file(f.source / "sub/b").starts_with("beta"));
        }
    }
}

// Each transfer uses only the seam it is given: a failing one on one thread never reaches the
// transfers of another.
TEST(TransferFaults, SeamsOfTwoThreadsNeverMeet)
{
    files_test::TempDir dir;
    auto const source = dir.write("f.txt", "data");
    auto const failing_dest = dir.mkdir("failing");
    auto const real_dest = dir.mkdir("real");
    fileops_test::HookSeam failing;
    // This seam fails every create during copying and nothing else.
    failing.before = [](Call const& c) { return c.step == FsStep::Copy && c.op == "create" ? EIO : 0; };
    int failed = 0;
    int succeeded = 0;
    // Each counter is written by one thread only, so the two loops share no mutable state besides
    // the file system.
    std::thread other([&] {
        for (int i = 0; i < 200; ++i)
            failed += error_of(fileops::transfer_item(source, failing_dest, TransferMode::Copy, failing))
                == "Input/output error";
    });
    for (int i = 0; i < 200; ++i)
        succeeded += fileops::transfer_item(source, real_dest, TransferMode::Copy).has_value();
    other.join();
    EXPECT_EQ(failed, 200);
    EXPECT_EQ(succeeded, 200);
    // The failing copies leave nothing in their destination.
    EXPECT_TRUE(names_in(failing_dest).empty());
}
