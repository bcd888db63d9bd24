/*
 * Drives the trash commands (move, undo, restore, permanent delete and empty) through a real trash
 * service rooted in a private XDG data home. Each test creates files under home/ and trashes them
 * with move_to_trash. It then checks both the returned outcome (status text, reload flag, undo
 * record) and what sits in Trash/files and Trash/info. An undo record returned by one call is
 * passed into the next, and it must come back unchanged whenever an operation fails or does
 * nothing.
 */
#include "fileops/trash_commands.hpp"
#include "i18n/i18n.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace fileops = file_explorer::fileops;
namespace i18n = file_explorer::i18n;
namespace stdfs = std::filesystem;
using file_explorer::model::RawPath;
using fileops::TrashOutcome;
using fileops::TrashUndoRecord;

namespace {

// A private data home (so a private home trash) and a service that knows no other volumes.
class TrashCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (char const* old = std::getenv("XDG_DATA_HOME"))
            m_old = old;
        ::setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        // Creates the empty file whose path m_service was built with.
        std::ofstream(m_dir / "mountinfo");
        // The trash folder is resolved from the XDG_DATA_HOME just set. The assertion pins it to
        // data/Trash/files, which in_trash and the on-disk checks rely on.
        m_trash = fileops::trash_folder();
        ASSERT_TRUE(m_trash);
        ASSERT_EQ(*m_trash, RawPath(m_dir / "data/Trash/files"));
    }
    void TearDown() override
    {
        if (m_old)
            ::setenv("XDG_DATA_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    // Writes name under home/, including subfolders such as sub/, and returns the path as text,
    // the form move_to_trash takes.
    std::string file(std::string const& name, std::string const& content = "data")
    {
        return m_dir.write("home/" + name, content).string();
    }
    RawPath home() const { return RawPath(m_dir / "home"); }
    // Where an item named name sits in the home trash; it does not check that the item is there.
    std::string in_trash(std::string const& name) const { return (m_dir / "data/Trash/files" / name).string(); }
    // Every move uses home() as the current folder, so none of these calls counts as the Trash
    // view.
    TrashOutcome trash(std::vector<std::string> const& paths, std::optional<TrashUndoRecord> undo = std::nullopt)
    {
        return fileops::move_to_trash(m_service, m_trash, home(), paths, undo);
    }
    TrashOutcome undo(std::optional<TrashUndoRecord> const& record)
    {
        return fileops::undo_move_to_trash(m_service, m_trash, record);
    }

    files_test::TempDir m_dir;
    // m_service is initialised after m_dir, whose path it uses, because members are built in
    // declaration order.
    platform::services::TrashService m_service { (m_dir / "mountinfo").string() };
    std::optional<RawPath> m_trash;
    std::optional<std::string> m_old;
};

// Builds the expected localized status for a message that takes a count argument.
std::string status(char const* id, std::int64_t count) { return i18n::tr_args(id, { { "count", count } }); }

}

TEST_F(TrashCommands, MoveThenUndoPutsEverythingBack)
{
    auto const a = file("a.txt", "A");
    auto const b = file("sub/b.txt", "B");
    // The very first Move to Trash (no Trash folder yet) can be undone as well.
    auto const moved = trash({ a, b });
    EXPECT_EQ(moved.status, status("files-moved-to-trash", 2));
    EXPECT_TRUE(moved.reload);
    ASSERT_TRUE(moved.undo);
    // Items are recorded by their location in the trash, so b.txt lands at the trash top level
    // under its bare name, not under sub/.
    EXPECT_EQ(moved.undo->paths, (std::vector<std::string> { in_trash("a.txt"), in_trash("b.txt") }));
    EXPECT_FALSE(stdfs::exists(a));

    // Undo restores both items and returns no new record, so nothing is left for a second undo.
    auto const undone = undo(moved.undo);
    EXPECT_EQ(undone.status, status("files-undo-trash-restored", 2));
    EXPECT_TRUE(undone.reload);
    EXPECT_FALSE(undone.undo);
    EXPECT_TRUE(stdfs::exists(a));
    EXPECT_TRUE(stdfs::exists(b));
    EXPECT_TRUE(stdfs::is_empty(m_dir / "data/Trash/files"));
}

TEST_F(TrashCommands, UndoValidityFollowsTheTrash)
{
    std::string const unavailable = i18n::tr("files-undo-trash-unavailable");
    // Without a record, undo reports "unavailable" rather than failing.
    EXPECT_EQ(undo(std::nullopt).status, unavailable);

    // Others trashing meanwhile do not matter: only our items are restored.
    auto const mine = trash({ file("mine.txt") });
    ASSERT_TRUE(mine.undo);
    auto const theirs = file("theirs.txt");
    // theirs is trashed directly through the service, bypassing the commands, so it is absent from
    // mine's record.
    ASSERT_TRUE(m_service.move_to_trash({ theirs }));
    EXPECT_EQ(undo(mine.undo).status, status("files-undo-trash-restored", 1));
    EXPECT_TRUE(stdfs::exists(home().string() + "/mine.txt"));
    // theirs stays in the trash after mine is undone.
    EXPECT_FALSE(stdfs::exists(theirs));

    // Emptied in between: unavailable, record gone, nothing restored.
    auto const again = trash({ file("again.txt") });
    ASSERT_TRUE(again.undo);
    // The count is 2 because theirs.txt is still in the trash alongside again.txt.
    EXPECT_EQ(fileops::empty_trash(m_service).status, status("files-emptied-trash", 2));
    auto const stale = undo(again.undo);
    EXPECT_EQ(stale.status, unavailable);
    EXPECT_FALSE(stale.undo);
    EXPECT_FALSE(stale.reload);

    // An entry of the record without its information file: nothing is restored.
    auto const kept = trash({ file("kept.txt") });
    ASSERT_TRUE(kept.undo);
    std::ofstream(in_trash("orphan")) << "x";
    // orphan has data in files/ but no .trashinfo, so this record mixes a restorable entry with
    // one that cannot be restored.
    TrashUndoRecord mixed { { kept.undo->paths[0], in_trash("orphan") } };
    // The whole undo is refused and kept.txt stays in the trash, so undo never applies partially.
    EXPECT_EQ(undo(mixed).status, unavailable);
    EXPECT_TRUE(stdfs::exists(in_trash("kept.txt")));
    EXPECT_FALSE(stdfs::exists(home().string() + "/kept.txt"));
}

TEST_F(TrashCommands, FailuresKeepOrLeaveTheRecord)
{
    auto const first = trash({ file("one.txt") });
    ASSERT_TRUE(first.undo);
    // A failed move leaves the record as it was.
    auto const failed = trash({ home().string() + "/missing" }, first.undo);
    // Only the prefix is compared, because the appended error text comes from the system.
    EXPECT_TRUE(failed.status.starts_with(i18n::tr_args("files-delete-failed", { { "error", "" } })));
    EXPECT_FALSE(failed.reload);
    EXPECT_EQ(failed.undo, first.undo);

    // The former place is taken again: the undo fails, the item stays in the trash and the
    // record is kept for a retry.
    file("one.txt", "new");
    // The former place of one.txt is filled again, so undo fails but keeps the record for a retry.
    auto const blocked = undo(first.undo);
    EXPECT_TRUE(blocked.status.starts_with(i18n::tr_args("files-undo-trash-failed", { { "error", "" } }))) << blocked.status;
    EXPECT_EQ(blocked.undo, first.undo);
    EXPECT_TRUE(stdfs::exists(in_trash("one.txt")));
    stdfs::remove(home().string() + "/one.txt");
    // Once the place is free, the same record restores the one item.
    EXPECT_EQ(undo(blocked.undo).status, status("files-undo-trash-restored", 1));

    // Nothing selected: nothing happens and the record stays.
    auto const none = trash({}, first.undo);
    EXPECT_TRUE(none.status.empty());
    EXPECT_EQ(none.undo, first.undo);
}

TEST_F(TrashCommands, InTheTrashViewDeleteAsksForPermanentDelete)
{
    auto const view = m_dir / "data/Trash/files/";
    // prepare_trash_view creates the trash folder when it is absent.
    fileops::prepare_trash_view(RawPath(view), m_trash);
    EXPECT_TRUE(stdfs::is_directory(view));
    auto const moved = trash({ file("x.txt") });
    EXPECT_TRUE(fileops::is_trash_view(RawPath(view), m_trash));
    // A path with a doubled slash and a dot segment still counts as the trash view; a subfolder of
    // the trash does not.
    EXPECT_TRUE(fileops::is_trash_view(RawPath(m_dir.path().string() + "//data/./Trash/files"), m_trash));
    EXPECT_FALSE(fileops::is_trash_view(RawPath(m_dir / "data/Trash/files/folder"), m_trash));
    // Without a known trash folder, no path is the trash view.
    EXPECT_FALSE(fileops::is_trash_view(RawPath(view), std::nullopt));

    // Trashing from inside the trash view moves nothing. It asks the caller to confirm a permanent
    // delete and keeps the record passed in.
    auto const again = fileops::move_to_trash(m_service, m_trash, RawPath(view), { in_trash("x.txt") }, moved.undo);
    EXPECT_TRUE(again.confirm_permanent_delete);
    EXPECT_EQ(again.undo, moved.undo);
    EXPECT_TRUE(stdfs::exists(in_trash("x.txt")));
}

TEST_F(TrashCommands, RestoreDeleteAndEmpty)
{
    auto const moved = trash({ file("a.txt"), file("b.txt"), file("c.txt") });
    ASSERT_TRUE(moved.undo);

    // Restore onto a taken place fails and leaves the item in the trash.
    file("a.txt", "newer");
    // a.txt's original place was refilled above, so the restore fails and returns no undo record.
    auto const blocked = fileops::restore_from_trash(m_service, { in_trash("a.txt") });
    EXPECT_TRUE(blocked.status.starts_with(i18n::tr_args("files-restore-failed", { { "error", "" } })));
    EXPECT_FALSE(blocked.undo);
    EXPECT_TRUE(stdfs::exists(in_trash("a.txt")));

    auto const restored = fileops::restore_from_trash(m_service, { in_trash("b.txt") });
    EXPECT_EQ(restored.status, status("files-restored", 1));
    EXPECT_TRUE(stdfs::exists(home().string() + "/b.txt"));

    // The confirmation for one item carries the data-loss warning as its detail text.
    auto const sheet = fileops::permanent_delete_confirmation(1);
    EXPECT_EQ(sheet.detail, i18n::tr("files-permanent-delete-loss"));
    // A permanent delete removes both the data and its .trashinfo, and leaves the other entries
    // alone.
    auto const deleted = fileops::delete_permanently(m_service, { in_trash("c.txt") });
    EXPECT_EQ(deleted.status, status("files-permanently-deleted", 1));
    EXPECT_TRUE(deleted.reload);
    EXPECT_FALSE(stdfs::exists(in_trash("c.txt")));
    EXPECT_FALSE(stdfs::exists(m_dir / "data/Trash/info/c.txt.trashinfo"));
    EXPECT_TRUE(stdfs::exists(in_trash("a.txt")));

    // With zero items, no confirmation is offered at all.
    EXPECT_FALSE(fileops::empty_trash_confirmation(0));
    EXPECT_EQ(fileops::empty_trash_confirmation(1)->confirm, i18n::tr("files-empty-trash-confirm"));
    // Only a.txt remains (b.txt was restored and c.txt deleted), hence a count of 1.
    EXPECT_EQ(fileops::empty_trash(m_service).status, status("files-emptied-trash", 1));
    EXPECT_TRUE(stdfs::is_empty(m_dir / "data/Trash/files"));
    // A second empty finds nothing and reports "already empty" instead of a count of 0.
    auto const empty = fileops::empty_trash(m_service);
    EXPECT_EQ(empty.status, i18n::tr("files-trash-already-empty"));
    EXPECT_FALSE(empty.undo);
}

// A restore that puts nothing back is a failure with its reason, never "Restored 0 items"; a
// partial one says how many went back, how many did not, and why.
TEST_F(TrashCommands, RestoreSaysWhatFailed)
{
    trash({ file("a.txt"), file("b.txt"), file("c.txt") });
    stdfs::remove(m_dir / "data/Trash/info/c.txt.trashinfo"); // data without its information
    file("b.txt", "newer");                                  // b's former place is taken

    // The reason names the item and says its origin is unknown, because its info file was removed
    // above.
    std::string const no_info = "c.txt: no trash information file says where it came from";
    auto const none = fileops::restore_from_trash(m_service, { in_trash("c.txt") });
    EXPECT_EQ(none.status, i18n::tr_args("files-restore-failed", { { "error", no_info } }));
    EXPECT_FALSE(none.reload);

    // A taken former place is reported with the full original path, and the item stays in the
    // trash.
    auto const blocked = fileops::restore_from_trash(m_service, { in_trash("b.txt") });
    EXPECT_EQ(blocked.status, i18n::tr_args("files-restore-failed",
        { { "error", home().string() + "/b.txt already exists; the item stays in the trash" } }));

    // a.txt goes back and c.txt fails, so the message reports 1 restored, 1 failed, and the single
    // reason.
    auto const partial = fileops::restore_from_trash(m_service, { in_trash("a.txt"), in_trash("c.txt") });
    EXPECT_EQ(partial.status, i18n::tr_args("files-restore-partial",
        { { "count", std::int64_t(1) }, { "failed", std::int64_t(1) }, { "error", no_info } }));
    // Pins the exact English wording, showing the error text fills the final placeholder
    // unchanged.
    EXPECT_EQ(partial.status, "Restored 1 item; 1 item not restored: " + no_info);
    // A partial restore still asks for a reload, because one item moved.
    EXPECT_TRUE(partial.reload);
    EXPECT_TRUE(stdfs::exists(home().string() + "/a.txt"));
    EXPECT_TRUE(stdfs::exists(in_trash("c.txt")));
}

TEST_F(TrashCommands, MatchingIsByLocationInTheTrash)
{
    trash({ file("same.txt") });
    // The same name elsewhere (another trash, or any folder) is a different item.
    auto const matched = fileops::match_trash_items(m_service, { home().string() + "/same.txt" });
    ASSERT_TRUE(matched);
    EXPECT_TRUE(matched->empty());
    // The trash path with a doubled slash still matches its one entry.
    auto const exact = fileops::match_trash_items(m_service, { m_dir.path().string() + "/data//Trash/files/same.txt" });
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), 1u);
}
