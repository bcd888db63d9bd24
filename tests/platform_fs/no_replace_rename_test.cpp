// The no-replace rename and its fallback where a file system rejects the flag.
#include "platform/fs/fd.hpp"
#include "platform/fs/fs_error.hpp"
#include "platform/fs/no_replace_rename.hpp"
#include "platform/fs/paths.hpp"
#include "support/hook_seam.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>

namespace pfs = platform::fs;
namespace stdfs = std::filesystem;
using files_test::Call;
using files_test::HookSeam;

namespace {

// Reads the whole file; a missing file gives an empty string.
std::string read_file(stdfs::path const& p)
{
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}

TEST(NoReplaceRename, FallbackWhereTheFlagIsRejected)
{
    struct Row {
        char const* label;
        int rename_error; // what renameat2 answers to the flag (0: it works)
        int link_error;   // what linkat answers (0: it works)
        bool folder;
        int expected;
    };
    // EINVAL, ENOSYS and EOPNOTSUPP from the rename mean the flag was rejected, and the hard-link
    // route is taken; EPERM from the rename is returned as is. A link refused with EPERM gives
    // no_safe_rename, and other link errors are returned as they are.
    Row const rows[] = {
        { "flag works", 0, 0, true, 0 },
        { "EINVAL, file linked", EINVAL, 0, false, 0 },
        { "ENOSYS, file linked", ENOSYS, 0, false, 0 },
        { "EOPNOTSUPP, file linked", EOPNOTSUPP, 0, false, 0 },
        { "EINVAL, folder refused", EINVAL, 0, true, pfs::no_safe_folder_rename },
        { "no hard links either", EINVAL, EPERM, false, pfs::no_safe_rename },
        { "a real permission error is not a rejected flag", EPERM, 0, false, EPERM },
        { "link fails for another reason", EINVAL, EIO, false, EIO },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.label);
        files_test::TempDir dir;
        // A folder cannot take the hard-link route, so its rows expect no_safe_folder_rename when
        // the flag is rejected.
        if (row.folder)
            dir.write("from/inside", "item");
        else
            dir.write("from", "item");
        dir.write("taken", "theirs");
        HookSeam seam;
        // Each call first asks the hook: a non-zero answer is injected as that call's error, and 0
        // lets the real call run.
        seam.before = [&](Call const& c) {
            if (c.op == "rename")
                return row.rename_error;
            return c.op == "link" ? row.link_error : 0;
        };
        pfs::Fd const folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // A taken name is never replaced, on either route.
        EXPECT_EQ(pfs::rename_no_replace(seam, pfs::FsStep::Rename, folder.get(), "from", folder.get(), "taken"),
            row.expected == 0 ? EEXIST : row.expected);
        // Whatever route was taken, the existing target keeps its content.
        EXPECT_EQ(read_file(dir / "taken"), "theirs");
        // The same move to a free name succeeds or fails with the row's code.
        EXPECT_EQ(pfs::rename_no_replace(seam, pfs::FsStep::Rename, folder.get(), "from", folder.get(), "to"), row.expected);
        bool const moved = row.expected == 0;
        EXPECT_EQ(stdfs::exists(dir / "to"), moved);
        // Exactly one of the two names must exist after the move.
        EXPECT_EQ(stdfs::exists(dir / "from"), !moved) << "the item is in two places or in none";
    }
}

TEST(Paths, Utf8PrefixNeverSplitsACharacter)
{
    struct Row {
        std::string text;
        std::size_t max;
        std::string expected;
    };
    // The prefix is at most max bytes and backs off to the start of a character. Bytes that are
    // not UTF-8 (bare continuation bytes) are cut at max.
    Row const rows[] = {
        { "abc", 5, "abc" },
        { "abcdef", 3, "abc" },
        { "a\xC3\xA9" "b", 2, "a" },                   // é cut in half
        { "a\xC3\xA9" "b", 3, "a\xC3\xA9" },
        { "\xF0\x9F\x98\x80" "x", 3, "" },              // a four-byte emoji
        { "ab\xE2\x82\xAC", 4, "ab" },                  // € cut after two of three bytes
        { "\x80\x80\x80\x80\x80\x80", 3, "\x80\x80\x80" }, // not UTF-8: cut where asked
    };
    for (auto const& row : rows)
        EXPECT_EQ(pfs::utf8_prefix(row.text, row.max), row.expected) << row.text << " / " << row.max;
}
