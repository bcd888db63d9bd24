// A folder nested ten thousand levels deep goes into the Trash, is measured there and is purged.
#include "platform/services/trash/trash_service.hpp"
#include "support/deep_tree.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

using platform::services::TrashItemKind;
using platform::services::TrashService;

TEST(DeepTrash, TenThousandLevelsAreTrashedMeasuredAndPurged)
{
    // The data home beside the folder, so the item goes to the home trash by a rename.
    files_test::TempDir dir(files_test::deep_tree_base());
    std::optional<std::string> old;
    if (char const* value = std::getenv("XDG_DATA_HOME"))
        old = value;
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    std::ofstream(dir / "mountinfo");
    TrashService trash((dir / "mountinfo").string());

    auto const deep = dir.mkdir("deep");
    ASSERT_TRUE(files_test::make_deep_chain(deep, 10000, "bottom"));
    struct stat st {};
    ASSERT_EQ(::lstat(deep.c_str(), &st), 0);
    std::uint64_t const usage = std::uint64_t(st.st_blocks) * 512 + files_test::read_deep_chain(deep).disk_usage;

    ASSERT_TRUE(trash.move_to_trash({ deep.string() }));
    auto const listed = trash.list();
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().kind, TrashItemKind::folder);
    EXPECT_EQ(listed->front().size, usage);
    EXPECT_EQ(files_test::read_deep_chain(dir / "data/Trash/files/deep").levels, 10000);

    auto const purged = trash.purge(*listed);
    EXPECT_TRUE(purged) << purged.error();
    EXPECT_TRUE(std::filesystem::is_empty(dir / "data/Trash/files"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "data/Trash/info"));
    if (old)
        ::setenv("XDG_DATA_HOME", old->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

}
