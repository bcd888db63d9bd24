/*
 * Exercises transfer_item's copy and move on real files: numbering of taken names, names at the
 * length limit, very deep trees, moves within and across file systems, refused requests, links,
 * special files, read-only and private permissions, and the paste and drop reports built on top of
 * it. Most tests pass no seam. Where one is used, it only forces the copy path by failing
 * DirectRename with EXDEV, or fails the kernel copy call. Each test builds its tree in a TempDir,
 * checks the returned final path or exact error text, and usually checks that no private staging
 * item remains.
 */
#include "fileops/transfer.hpp"

#include "fileops_support.hpp"
#include "i18n/i18n.hpp"
#include "model/utf8.hpp"
#include "support/deep_tree.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

namespace fileops = file_explorer::fileops;
namespace i18n = file_explorer::i18n;
namespace stdfs = std::filesystem;
using fileops::TransferMode;
using fileops_test::error_of;
using fileops_test::has_private_items;
using fileops_test::inode_of;
using fileops_test::names_in;
using fileops_test::read_file;

namespace {

// Turns a result into one string so a failure shows its error in the comparison. The "<error> "
// prefix keeps an error from ever equaling an expected path.
std::string final_path(fileops::TransferResult const& r) { return r ? r->string() : "<error> " + r.error(); }

}

TEST(Transfer, CopyIntoOwnFolderNumbersAndNeverAltersTheSource)
{
    files_test::TempDir dir;
    auto const a = dir.write("a.txt", "data");
    dir.write("a 2.txt", "other");
    // "a.txt" and "a 2.txt" already exist, so the first copy is "a 3.txt". That name is then
    // taken, so the second copy becomes "a 4.txt".
    EXPECT_EQ(final_path(fileops::transfer_item(a, dir.path(), TransferMode::Copy)), (dir / "a 3.txt").native());
    EXPECT_EQ(final_path(fileops::transfer_item(a, dir.path(), TransferMode::Copy)), (dir / "a 4.txt").native());
    EXPECT_EQ(read_file(dir / "a 3.txt"), "data");
    EXPECT_EQ(read_file(dir / "a 2.txt"), "other");
    EXPECT_EQ(read_file(a), "data");
    EXPECT_FALSE(has_private_items(dir.path()));
}

// Copying an item whose name fills a folder entry into its own folder shortens the stem of the
// numbered copy instead of failing with "File name too long".
TEST(Transfer, CopiesOfFullLengthNamesIntoTheirOwnFolder)
{
    // One three-byte UTF-8 character; 83 of them make 249 bytes.
    std::string const euro = "\xE2\x82\xAC";
    std::string euros;
    for (int i = 0; i < 83; ++i)
        euros += euro; // 249 bytes: the cut for " 2" falls inside a character
    // All four names are at or near 255 bytes, so appending " 2" forces a shorter stem. For "z"
    // plus the characters plus ".txt" (254 bytes), the stem must shrink from 250 to 249 bytes.
    // That cut would leave 82 whole characters and two bytes of the last one, so it has to fall
    // back to a character boundary.
    for (std::string const& name : { std::string(251, 'r') + ".pdf", std::string(255, 'n'), "z" + euros + ".txt",
             "zzzzzz" + euros }) {
        files_test::TempDir dir;
        auto const source = dir.write(name, "content");
        auto const copied = fileops::transfer_item(source, dir.path(), TransferMode::Copy);
        ASSERT_TRUE(copied) << copied.error();
        std::string const copy(copied->filename());
        EXPECT_LE(copy.size(), 255u);
        EXPECT_NE(copy, name);
        // The extension is the text after the last dot, and it must stay after the number. The
        // names without a dot just end in " 2".
        auto const dot = name.rfind('.');
        if (dot != std::string::npos)
            EXPECT_TRUE(copy.ends_with(" 2" + name.substr(dot))) << copy;
        else
            EXPECT_TRUE(copy.ends_with(" 2")) << copy;
        // lossy_utf8 returning its input unchanged means the name holds no broken sequence.
        EXPECT_EQ(file_explorer::model::lossy_utf8(copy), copy) << "a character was cut in half";
        EXPECT_EQ(read_file(*copied), "content");
        // A second copy must find the shortened " 2" name taken and go on to " 3".
        auto const again = fileops::transfer_item(source, dir.path(), TransferMode::Copy);
        ASSERT_TRUE(again) << again.error();
        EXPECT_TRUE(again->filename().ends_with(dot == std::string::npos ? " 3" : " 3" + name.substr(dot)));
    }
}

// Ten thousand nested folders, far past what a path can name, copied whole without recursion.
TEST(Transfer, CopiesTenThousandLevelsDeep)
{
    // Created under deep_tree_base instead of the default temporary base.
    files_test::TempDir dir(files_test::deep_tree_base());
    auto const source = dir.mkdir("src/deep");
    ASSERT_TRUE(files_test::make_deep_chain(source, 10000, "at the bottom"));
    auto const dest = dir.mkdir("dest");
    auto const copied = fileops::transfer_item(source, dest, TransferMode::Copy);
    ASSERT_TRUE(copied) << copied.error();
    auto const chain = files_test::read_deep_chain(*copied);
    EXPECT_EQ(chain.levels, 10000);
    EXPECT_EQ(chain.bottom, "at the bottom");
    // The source must still have all its levels after the copy.
    EXPECT_EQ(files_test::read_deep_chain(source).levels, 10000);
    EXPECT_FALSE(has_private_items(dest));
    // Both trees are removed through remove_deep, and each call must report 0.
    EXPECT_EQ(files_test::remove_deep(dest, "deep"), 0);
    EXPECT_EQ(files_test::remove_deep(dir / "src", "deep"), 0);
}

TEST(Transfer, MoveWithinOneFileSystemIsOneRename)
{
    files_test::TempDir dir;
    auto const tree = dir.mkdir("src/tree");
    dir.write("src/tree/f", "x");
    auto const dest = dir.mkdir("dest");
    dir.write("dest/tree", "taken");
    ino_t const before = inode_of(tree);
    // dest/tree is a taken file, so the folder lands as "tree 2". The unchanged inode shows it was
    // renamed, not copied and deleted.
    EXPECT_EQ(final_path(fileops::transfer_item(tree, dest, TransferMode::Move)), (dest / "tree 2").native());
    EXPECT_EQ(inode_of(dest / "tree 2"), before);
    EXPECT_FALSE(stdfs::exists(tree));
    EXPECT_EQ(read_file(dest / "tree"), "taken");
}

TEST(Transfer, RefusedRequests)
{
    files_test::TempDir dir;
    auto const folder = dir.mkdir("f/sub");
    auto const file = dir.write("f/x", "x");
    struct Row {
        stdfs::path source;
        stdfs::path destination;
        TransferMode mode;
        std::string error;
    };
    // "/" and "f/.." both contain their destinations. A missing source or destination yields the
    // system's text. A source ending in ".." has no name of its own for the copy and gets the
    // translated "no name" message.
    Row const rows[] = {
        { file, dir / "f", TransferMode::Move, "the item is already in this folder" },
        { dir / "f", folder, TransferMode::Copy, "cannot copy or move a folder into itself" },
        { dir / "f", dir / "f", TransferMode::Move, "cannot copy or move a folder into itself" },
        { dir / "missing", dir.path(), TransferMode::Copy, "No such file or directory" },
        { file, dir / "nowhere", TransferMode::Copy, "No such file or directory" },
        { "/", dir.path(), TransferMode::Copy, "cannot copy or move a folder into itself" },
        { dir / "f/..", dir / "f/sub", TransferMode::Copy, "cannot copy or move a folder into itself" },
        { dir / "f/sub/..", folder.parent_path().parent_path(), TransferMode::Copy, i18n::tr("files-source-no-name") },
    };
    for (auto const& row : rows)
        EXPECT_EQ(error_of(fileops::transfer_item(row.source, row.destination, row.mode)), row.error) << row.source;
    // None of the refused requests touched the file, the folder or its parent.
    EXPECT_EQ(read_file(file), "x");
    EXPECT_EQ(names_in(dir / "f"), (std::set<std::string> { "sub", "x" }));
    EXPECT_FALSE(has_private_items(dir.path()));
}

TEST(Transfer, MoveBetweenFileSystemsIsCompleteOrAbsent)
{
    files_test::TempDir dir;
    char shm_pattern[] = "/dev/shm/fileops-test-XXXXXX";
    // /dev/shm serves as a second file system, so the move cannot be a single rename.
    ASSERT_NE(mkdtemp(shm_pattern), nullptr) << "no second file system at /dev/shm";
    stdfs::path const other = shm_pattern;
    stdfs::create_directories(other / "tree/deep");
    std::ofstream(other / "tree/deep/f") << "payload";
    ASSERT_EQ(symlink("/etc/passwd", (other / "tree/link").c_str()), 0);
    auto const moved = fileops::transfer_item(other / "tree", dir.path(), TransferMode::Move);
    EXPECT_EQ(final_path(moved), (dir / "tree").native());
    EXPECT_EQ(read_file(dir / "tree/deep/f"), "payload");
    // The link is recreated with its target text, not followed into the file it names.
    EXPECT_EQ(stdfs::read_symlink(dir / "tree/link"), "/etc/passwd");
    EXPECT_FALSE(stdfs::exists(other / "tree"));
    // The source folder is gone and no quarantine remains beside it, so the move is complete.
    EXPECT_TRUE(names_in(other).empty()); // no quarantine left
    EXPECT_FALSE(has_private_items(dir.path()));
    stdfs::remove_all(other);
}

TEST(Transfer, LinksAreCopiedAsLinks)
{
    files_test::TempDir dir;
    auto const outside = dir.write("outside/secret", "secret");
    auto const tree = dir.mkdir("tree");
    ASSERT_EQ(symlink(outside.parent_path().c_str(), (tree / "out").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (tree / "dangling").c_str()), 0);
    auto const dest = dir.mkdir("dest");
    ASSERT_TRUE(fileops::transfer_item(tree, dest, TransferMode::Copy));
    EXPECT_EQ(stdfs::read_symlink(dest / "tree/out"), outside.parent_path());
    EXPECT_EQ(stdfs::read_symlink(dest / "tree/dangling"), "nowhere");
    // A link as the item itself, and a destination name held by a dangling link.
    ASSERT_EQ(symlink("nowhere", (dest / "dangling").c_str()), 0);
    EXPECT_EQ(final_path(fileops::transfer_item(tree / "dangling", dest, TransferMode::Copy)),
        (dest / "dangling 2").native());
    EXPECT_EQ(stdfs::read_symlink(dest / "dangling"), "nowhere");
    EXPECT_EQ(stdfs::read_symlink(dest / "dangling 2"), "nowhere");
}

TEST(Transfer, SpecialFilesEndTheCopyWithoutBlockingOrLeftovers)
{
    files_test::TempDir dir;
    auto const fifo_tree = dir.mkdir("fifo_tree");
    dir.write("fifo_tree/a", "a");
    ASSERT_EQ(mkfifo((fifo_tree / "pipe").c_str(), 0600), 0);
    auto const device_tree = dir.mkdir("device_tree");
    // Creating a device node may be refused without privilege. The row is then reported as a
    // failure rather than skipped silently.
    bool const devices = mknod((device_tree / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    auto const socket_tree = dir.mkdir("socket_tree");
    int const sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string const socket_path = (socket_tree / "sock").string();
    // sun_path also needs room for the terminating zero, which comes from value-initializing
    // address.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Row {
        stdfs::path source;
        std::string error;
    };
    // Opening a socket file fails with ENXIO, which gives the "No such device or address" text.
    // The FIFO rows instead report a type change.
    std::vector<Row> rows = {
        { fifo_tree, "source type changed during copy" },
        { fifo_tree / "pipe", "source type changed during copy" },
        { socket_tree, "No such device or address" },
    };
    if (devices)
        rows.push_back({ device_tree, "source type changed during copy" });
    else
        ADD_FAILURE() << "cannot create a device node here; the device row did not run";
    auto const dest = dir.mkdir("dest");
    for (auto const& row : rows) {
        for (auto mode : { TransferMode::Copy, TransferMode::Move }) {
            // Move between folders of one file system is a rename: force copying with another one.
            fileops_test::HookSeam seam;
            seam.before = [](fileops_test::Call const& c) { return c.step == fileops::FsStep::DirectRename ? EXDEV : 0; };
            EXPECT_EQ(error_of(fileops::transfer_item(row.source, dest, mode, seam)), row.error) << row.source;
            EXPECT_TRUE(names_in(dest).empty()) << row.source;
            // symlink_status is used so the source counts as present even when it is a special
            // entry or a link.
            EXPECT_TRUE(stdfs::exists(stdfs::symlink_status(row.source))) << row.source;
        }
    }
    // The socket stays bound, with its file in the tree, until every row has run.
    close(sock);
}

TEST(Transfer, ReadOnlyFolderCopiesAsNonRoot)
{
    files_test::TempDir dir;
    auto const tree = dir.mkdir("ro/inner");
    dir.write("ro/inner/f", "f");
    dir.write("ro/g", "g");
    auto const dest = dir.mkdir("dest");
    fileops_test::give_to_nobody(dir.path());
    // At 0555 a non-root process cannot add entries, so the copy must fill both folders before
    // they end up read-only.
    chmod(tree.c_str(), 0555);
    chmod(tree.parent_path().c_str(), 0555);
    // Both transfers run in the unprivileged context, and any error comes back as text.
    auto const text = fileops_test::run_unprivileged([&] {
        auto copy = fileops::transfer_item(dir / "ro", dest, TransferMode::Copy);
        if (!copy)
            return "copy: " + copy.error();
        // Moving it again to a second folder needs the copy path for a read-only folder too.
        auto const second = dir / "second";
        mkdir(second.c_str(), 0755);
        auto move = fileops::transfer_item(dest / "ro", second, TransferMode::Move);
        return move ? std::string("ok") : "move: " + move.error();
    });
    EXPECT_EQ(text, "ok");
    auto const placed = dir / "second/ro";
    // The copied folders keep mode 0555 after the move as well.
    EXPECT_EQ(stdfs::status(placed).permissions() & stdfs::perms::all, stdfs::perms(0555));
    EXPECT_EQ(stdfs::status(placed / "inner").permissions() & stdfs::perms::all, stdfs::perms(0555));
    EXPECT_EQ(read_file(placed / "inner/f"), "f");
    EXPECT_EQ(read_file(placed / "g"), "g");
    // The move removed the intermediate copy from dest.
    EXPECT_TRUE(names_in(dest).empty());
    EXPECT_FALSE(has_private_items(dir / "second"));
}

TEST(Transfer, PrivateItemsAreNeverReadableByOthers)
{
    files_test::TempDir dir;
    auto const tree = dir.mkdir("private/sub");
    dir.write("private/sub/key", std::string(300000, 'k'));
    dir.write("private/notes", "n");
    chmod((dir / "private/sub/key").c_str(), 0600);
    chmod((dir / "private/notes").c_str(), 0600);
    chmod(tree.c_str(), 0700);
    chmod(tree.parent_path().c_str(), 0700);
    auto const dest = dir.mkdir("dest");
    chmod(dest.c_str(), 0755);
    // With umask 022, a newly created entry would be readable by group and others until its mode
    // is narrowed, which the check below would catch.
    umask(022);
    std::vector<std::string> exposed;
    // Runs after every hooked call and walks dest. It records any entry that is not a link and has
    // group or other bits, except entries whose own name carries the private prefix. Items inside
    // the staging folder are still checked.
    auto const check_tree = [&](fileops_test::Call const& call) {
        for (auto const& e : stdfs::recursive_directory_iterator(dest)) {
            struct stat st {};
            if (lstat(e.path().c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 077) != 0
                && !e.path().filename().string().starts_with(".zarn-transfer-"))
                exposed.push_back(e.path().string() + " after " + std::string(call.op) + " in "
                    + fileops::step_name(call.step));
        }
    };
    // The copy lands as "private", so the move that follows must land as "private 2".
    for (auto mode : { TransferMode::Copy, TransferMode::Move }) {
        fileops_test::HookSeam seam;
        seam.before = [](fileops_test::Call const& c) { return c.step == fileops::FsStep::DirectRename ? EXDEV : 0; };
        seam.after = check_tree;
        ASSERT_TRUE(fileops::transfer_item(dir / "private", dest, mode, seam));
    }
    EXPECT_TRUE(exposed.empty()) << exposed.front();
    // The moved key keeps its owner-only mode and its full size.
    EXPECT_EQ(stdfs::status(dest / "private 2/sub/key").permissions() & stdfs::perms::all, stdfs::perms(0600));
    EXPECT_EQ(read_file(dest / "private 2/sub/key").size(), 300000u);
}

TEST(Transfer, NamesThatAreNotUtf8KeepTheirBytes)
{
    files_test::TempDir dir;
    // A lone 0xE9 byte is not valid UTF-8. Numbering must keep it as raw bytes and still insert "
    // 2" before ".txt".
    auto const a = dir.write("caf\xe9.txt", "x");
    EXPECT_EQ(final_path(fileops::transfer_item(a, dir.path(), TransferMode::Copy)), (dir / "caf\xe9 2.txt").native());
    auto const dest = dir.mkdir("dest");
    EXPECT_EQ(final_path(fileops::transfer_item(a, dest, TransferMode::Move)), (dest / "caf\xe9.txt").native());
}

TEST(Transfer, PasteAndDropCountAndReport)
{
    files_test::TempDir dir;
    auto const a = dir.write("src/a", "a");
    auto const b = dir.write("src/b", "b");
    auto const missing = dir / "src/missing";
    auto const dest = dir.mkdir("dest");
    // The third argument true makes this a cut, so the items move. The missing item fails, and
    // only it stays on the clipboard.
    auto const cut = fileops::paste_items({ a, missing, b }, dest, true);
    EXPECT_EQ(cut.succeeded, 2);
    ASSERT_EQ(cut.remaining_clipboard.size(), 1u);
    EXPECT_EQ(cut.remaining_clipboard[0].native(), missing.native());
    EXPECT_EQ(fileops::paste_status_text(cut),
        i18n::tr_args("files-pasted-with-failures", { { "count", int64_t(2) }, { "failed", int64_t(1) } }));
    // The single failure is reported with its path and system error text.
    EXPECT_EQ(fileops::paste_automation_error(cut), "paste failed: " + missing.string() + ": No such file or directory");

    // Pasting dest/a into dest as a copy produces a numbered copy and empties the clipboard.
    auto const copy = fileops::paste_items({ dest / "a" }, dest, false);
    EXPECT_TRUE(copy.remaining_clipboard.empty());
    EXPECT_EQ(fileops::paste_status_text(copy), i18n::tr_args("files-pasted", { { "count", int64_t(1) } }));
    EXPECT_EQ(fileops::paste_automation_error(copy), "");

    // Drop: items already there, the target itself and its ancestors are skipped silently.
    auto const none = fileops::drop_items({ dest / "a", dest, dir.path() }, dest);
    EXPECT_EQ(none.moved + none.failed, 0);
    EXPECT_EQ(fileops::drop_status_text(none), i18n::tr("files-nothing-to-move"));
    auto const target = dir.mkdir("target");
    // a and b move to target, while the missing path counts as one failure.
    auto const some = fileops::drop_items({ dest / "a", dest / "b", missing }, target);
    EXPECT_EQ(fileops::drop_status_text(some), i18n::tr_args("files-moved-with-failures",
        { { "moved", int64_t(2) }, { "failed", int64_t(1) }, { "destination", std::string("target") } }));
    // Moving a single item back to dest uses the one-item message with the folder name.
    auto const one = fileops::drop_items({ target / "a" }, dest);
    EXPECT_EQ(fileops::drop_status_text(one),
        i18n::tr_args("files-moved-to-folder", { { "count", int64_t(1) }, { "destination", std::string("dest") } }));
}

TEST(Transfer, BytesAreCopiedWithoutKernelCopyToo)
{
    files_test::TempDir dir;
    // Bytes vary with position, so a block copied to the wrong offset would not compare equal.
    std::string content(1300000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7919) >> 3);
    auto const big = dir.write("big", content);
    // An empty file covers the case where there is nothing to copy at all.
    auto const empty = dir.write("empty", "");
    auto const dest = dir.mkdir("dest");
    // ENOSYS and EXDEV make the kernel copy fail, and 0 lets it run. Each pass must give identical
    // bytes, and copies pile up in dest under numbered names.
    for (int error : { ENOSYS, EXDEV, 0 }) {
        fileops_test::HookSeam seam;
        seam.before = [&](fileops_test::Call const& c) { return c.op == "copy_file_range" ? error : 0; };
        auto const copied = fileops::transfer_item(big, dest, TransferMode::Copy, seam);
        ASSERT_TRUE(copied) << copied.error();
        EXPECT_TRUE(read_file(*copied) == content) << "kernel copy failing with " << error;
        auto const copied_empty = fileops::transfer_item(empty, dest, TransferMode::Copy, seam);
        ASSERT_TRUE(copied_empty) << copied_empty.error();
        EXPECT_EQ(stdfs::file_size(*copied_empty), 0u);
    }
}
