/*
 * Tests PersistedState and UserDirs. PersistedState opens an app's JSON state file, keeps the
 * stored actor and key values across opens, and moves a damaged file aside. UserDirs reads
 * user-dirs style lines against a home folder, maps paths back to kinds, and lists the folders
 * that exist on disk.
 */
#include "platform/ui/persisted_state.hpp"
#include "platform/ui/user_dirs.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace platform::ui;

TEST(PersistedState, ActorIsStoredOnceAndKeptAcrossOpens)
{
    files_test::TempDir dir;
    // The "state" folder does not exist yet; the second open reading back "zoom" shows that save
    // created it.
    PersistedStateContext context { "app", dir / "state" / "state.json" };
    auto first = PersistedState::open(context);
    ASSERT_TRUE(first);
    auto actor = (*first)->stored_actor();
    // A fresh open with no file already holds a 16-byte stored actor.
    EXPECT_EQ(actor.size(), 16u);
    (*first)->set_actor({ 'x' });
    (*first)->set("zoom", 3);
    // The actor set above is for this session only; save must not write it out.
    ASSERT_TRUE((*first)->save());

    auto second = PersistedState::open(context);
    ASSERT_TRUE(second);
    // The session actor is not written over the stored one.
    EXPECT_EQ((*second)->stored_actor(), actor);
    // Values set before save come back on the next open.
    EXPECT_EQ((*second)->get("zoom"), nlohmann::json(3));
}

TEST(PersistedState, DamagedFileIsSetAsideNotLost)
{
    files_test::TempDir dir;
    // Unparseable text in the state file.
    auto file = dir.write("state.json", "{ not json");
    auto state = PersistedState::open({ "app", file });
    ASSERT_TRUE(state);
    // Opening still succeeds and gives a stored actor in place of the unreadable one.
    EXPECT_FALSE((*state)->stored_actor().empty());
    // The original bytes are kept next to the file, under the same name with ".damaged" appended.
    std::ifstream kept(file.string() + ".damaged");
    std::string text((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(text, "{ not json");
}

TEST(UserDirs, ParsesQuotedHomeRelativeAndAbsolutePaths)
{
    // Quoted values are read, "$HOME" at the start is replaced by the given home, and the comment
    // line is skipped.
    auto dirs = UserDirs::parse("# comment\n"
                                "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                "XDG_MUSIC_DIR=\"/srv/music\"\n"
                                "XDG_VIDEOS_DIR=\"$HOME\"\n"
                                "XDG_PICTURES_DIR=unquoted\n"
                                "XDG_DOWNLOAD_DIR=\"$HOMEX/x\"\n",
        "/home/u");
    EXPECT_EQ(dirs.path(UserDirKind::Documents), std::filesystem::path("/home/u/Docs"));
    EXPECT_EQ(dirs.path(UserDirKind::Music), std::filesystem::path("/srv/music"));
    // "$HOME" alone expands to the home folder itself.
    EXPECT_EQ(dirs.path(UserDirKind::Videos), std::filesystem::path("/home/u"));
    // Lines it cannot read leave the usual names.
    EXPECT_EQ(dirs.path(UserDirKind::Pictures), std::filesystem::path("/home/u/Pictures"));
    // "$HOMEX" is not "$HOME" followed by a slash, so the line is not read and the default name
    // under home is kept.
    EXPECT_EQ(dirs.path(UserDirKind::Downloads), std::filesystem::path("/home/u/Downloads"));
    // A trailing slash still classifies as the folder.
    EXPECT_EQ(dirs.classify("/home/u/Docs/"), UserDirKind::Documents);
    // The home folder itself is not one of the user folders.
    EXPECT_EQ(dirs.classify("/home/u"), std::nullopt);
}

TEST(UserDirs, ContentPlacesAreTheExistingFoldersInOrder)
{
    files_test::TempDir home;
    // Made out of order, and Pictures is a plain file: places list only existing folders, in the
    // kinds' own order.
    home.mkdir("Music");
    home.mkdir("Documents");
    home.write("Pictures", "a file, not a folder");
    auto places = UserDirs::parse("", home.path()).content_places();
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].kind, UserDirKind::Documents);
    EXPECT_EQ(places[1].kind, UserDirKind::Music);
}
