/*
 * Checks how a WorkspaceEnvironment, built from an optional variable, a home folder, a default
 * root and a legacy folder, decides the workspace roots, the index roots and the start folder.
 * Each test creates folders one by one and checks the answers after each step. The file also
 * checks the component-wise test for being inside a root. It checks reading, writing and changing
 * the item size level, which is kept in a "zoom" file inside a configuration folder.
 */
#include "model/item_size_level.hpp"
#include "model/workspace.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace file_explorer::model;
using Paths = std::vector<std::filesystem::path>;

namespace {

// Only home exists at first; the default root and the legacy folder are plain paths until a test
// creates them.
struct Fixture {
    files_test::TempDir dir;
    std::filesystem::path home = dir.mkdir("home");
    std::filesystem::path var_workspace = dir / "var-workspace";
    std::filesystem::path legacy = dir / "workspace";

    // std::nullopt stands for an unset variable and "" for a variable that is set but empty.
    WorkspaceEnvironment env(std::optional<std::string> variable) const
    {
        return WorkspaceEnvironment { variable, home, var_workspace, legacy };
    }
};

}

TEST(WorkspaceRoots, VariableKeepsExistingNonEmptyElementsInOrder)
{
    Fixture f;
    auto a = f.dir.mkdir("a");
    auto b = f.dir.write("b-file");
    // The colon-separated value holds empty elements, a path that does not exist, a file and a
    // folder. Only b and a survive, in their written order; b is a file, so existing is enough.
    std::string variable = ":" + b.string() + "::" + (f.dir / "missing").string() + ":" + a.string() + ":";
    EXPECT_EQ(workspace_roots(f.env(variable)), (Paths { b, a }));
    EXPECT_EQ(index_roots(f.env(variable)), (Paths { b, a }));

    // Set but empty: no roots, and the start folder skips the legacy folder for home.
    std::filesystem::create_directories(f.legacy);
    // Both default folders now exist, so the empty results show that a set-but-empty variable
    // suppresses them.
    std::filesystem::create_directories(f.var_workspace);
    EXPECT_TRUE(workspace_roots(f.env("")).empty());
    EXPECT_TRUE(index_roots(f.env("")).empty());
    // The start folder is home even though the legacy folder exists.
    EXPECT_EQ(default_start_folder(f.env("")), f.home);
}

TEST(WorkspaceRoots, WithoutVariableUsesVarWorkspaceAndHomeShared)
{
    Fixture f;
    // With nothing but home present there are no roots, and the start folder is home.
    EXPECT_TRUE(workspace_roots(f.env(std::nullopt)).empty());
    EXPECT_EQ(default_start_folder(f.env(std::nullopt)), f.home);

    std::filesystem::create_directories(f.legacy);
    // The legacy folder becomes the start folder once it exists.
    EXPECT_EQ(default_start_folder(f.env(std::nullopt)), f.legacy);

    auto shared = f.dir.mkdir("home/Shared");
    // home/Shared is a workspace root and now the start folder, ahead of the legacy folder.
    EXPECT_EQ(workspace_roots(f.env(std::nullopt)), (Paths { shared }));
    EXPECT_TRUE(index_roots(f.env(std::nullopt)).empty()); // Shared is never an index root
    EXPECT_EQ(default_start_folder(f.env(std::nullopt)), shared);

    std::filesystem::create_directories(f.var_workspace);
    // The default root is listed before Shared and wins as the start folder; only it is an index
    // root.
    EXPECT_EQ(workspace_roots(f.env(std::nullopt)), (Paths { f.var_workspace, shared }));
    EXPECT_EQ(index_roots(f.env(std::nullopt)), (Paths { f.var_workspace }));
    EXPECT_EQ(default_start_folder(f.env(std::nullopt)), f.var_workspace);

    // Home's Shared that is the default root itself is listed once.
    WorkspaceEnvironment same { std::nullopt, f.dir.path(), f.dir / "Shared", f.legacy };
    std::filesystem::create_directories(f.dir / "Shared");
    // Home is dir, and the default root is dir/Shared, so both name the same folder.
    EXPECT_EQ(workspace_roots(same), (Paths { f.dir / "Shared" }));
}

TEST(WorkspaceRoots, StartFolderFallsBackToTheCurrentFolder)
{
    Fixture f;
    // Home is empty and neither default folder exists, leaving the process's current folder.
    WorkspaceEnvironment env { std::nullopt, {}, f.var_workspace, f.legacy };
    EXPECT_EQ(default_start_folder(env), std::filesystem::current_path());
}

TEST(IsInWorkspace, ComparesWholeComponents)
{
    Paths const roots { "/var/workspace", "/home/u/Shared/" };
    struct Case {
        char const* folder;
        bool inside;
    };
    // A root that only shares a prefix (workspace2, SharedStuff) does not contain the folder. A
    // trailing slash on either side, "//" and "." do not matter. A relative path is never inside.
    Case const cases[] = {
        { "/var/workspace", true },
        { "/var/workspace/", true },
        { "/var/workspace/a/b", true },
        { "/var/workspace2", false },
        { "/var/work", false },
        { "/var", false },
        { "/home/u/Shared", true },
        { "/home/u/Shared/x", true },
        { "/home/u/SharedStuff", false },
        { "/var//workspace/./a", true },
        { "var/workspace", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_in_workspace(c.folder, roots), c.inside) << c.folder;
    // With no roots, no folder is inside.
    EXPECT_FALSE(is_in_workspace("/var/workspace", {}));
}

TEST(ItemSizeLevel, ReadsTrimmedClampedIntegers)
{
    files_test::TempDir dir;
    struct Case {
        char const* content;
        int level;
    };
    // Levels are clamped to -2..6, so "9" gives 6 and "-7" gives -2. Trimming includes the
    // no-break space. Anything other than one optional sign and digits reads as 0, and so does a
    // value too large to parse ("99999999999"), which is not clamped.
    Case const cases[] = {
        { "  9 \n", 6 }, { "3", 3 }, { "-1", -1 }, { "+2", 2 }, { "-7", -2 }, { "big", 0 }, { "", 0 },
        { "2.5", 0 }, { "1 2", 0 }, { "+-1", 0 }, { "--1", 0 }, { "99999999999", 0 }, { "\xC2\xA0" "4\n", 4 },
    };
    for (auto const& c : cases) {
        // Overwrites the same "zoom" file in each round; the reader takes the folder, not the
        // file.
        dir.write("zoom", c.content);
        EXPECT_EQ(read_item_size_level(dir.path()), c.level) << c.content;
    }
    EXPECT_EQ(read_item_size_level(std::nullopt), 0);
    // A missing folder, like no folder at all, gives level 0.
    EXPECT_EQ(read_item_size_level(dir / "missing"), 0);
}

TEST(ItemSizeLevel, WritesClampedDecimalWithoutLineEnd)
{
    files_test::TempDir dir;
    auto config = dir / "config" / "zarn-files";
    // The configuration folder does not exist yet; the write creates it, and -5 is stored clamped.
    write_item_size_level(config, -5);
    std::ifstream in(config / "zoom", std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    // The exact bytes are the decimal text with no line end.
    EXPECT_EQ(content, "-2");
    EXPECT_EQ(read_item_size_level(config), -2);
    write_item_size_level(config, 3);
    EXPECT_EQ(read_item_size_level(config), 3);

    // Asking for the level already set writes nothing; without a folder nothing is written at all.
    std::filesystem::remove(config / "zoom");
    // Returns the clamped requested level; equal to the current level, it writes nothing, so the
    // removed file stays absent.
    EXPECT_EQ(change_item_size_level(3, 3, config), 3);
    EXPECT_FALSE(std::filesystem::exists(config / "zoom"));
    // Without a folder, -5 is still clamped to -2 and returned.
    EXPECT_EQ(change_item_size_level(3, -5, std::nullopt), -2);
    EXPECT_FALSE(std::filesystem::exists(config / "zoom"));
    // 9 is clamped to 6, and because it differs from 3 it is written.
    EXPECT_EQ(change_item_size_level(3, 9, config), 6);
    EXPECT_EQ(read_item_size_level(config), 6);

    // A configuration "folder" that is a file: the write is ignored.
    auto blocked = dir.write("blocked");
    // The "folder" is a regular file, so writing fails without throwing, and reading gives 0.
    write_item_size_level(blocked, 2);
    EXPECT_EQ(read_item_size_level(blocked), 0);
}
