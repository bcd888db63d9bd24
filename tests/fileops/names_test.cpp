/*
 * Tests the naming rules of the file operations: trimming and validating typed names, numbering "
 * k" variants that still fit one folder entry, finding a free destination, creating folders, and
 * renaming. Several tests pass a HookSeam whose before callback runs ahead of a chosen FsStep. The
 * callback either returns an errno to fail that step or creates a competing file, checking that a
 * race ends in the system's error without replacing anything. The permission case runs in an
 * unprivileged child after the temporary folder is handed to nobody.
 */
#include "fileops/names.hpp"

#include "fileops_support.hpp"
#include "i18n/i18n.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace fileops = file_explorer::fileops;
namespace i18n = file_explorer::i18n;
using fileops_test::HookSeam;
using fileops_test::inode_of;
using fileops_test::names_in;

TEST(Names, Validation)
{
    struct Row {
        std::string typed;
        std::string name;  // expected name, or empty when an error is expected
        char const* error; // message id
    };
    // Trimming also removes Unicode spaces (no-break, ideographic, em space, line separator).
    // Control bytes and invalid UTF-8 inside a name are kept. ".", ".." and any slash share the
    // slash message, and an embedded NUL is invalid.
    Row const rows[] = {
        { "  report.pdf\t", "report.pdf", nullptr },
        { "\u00a0\u3000x y\u2028", "x y", nullptr },
        { ".env", ".env", nullptr },
        { "a\x01b", "a\x01b", nullptr },
        { "caf\xe9", "caf\xe9", nullptr },
        { "", "", "files-name-empty" },
        { " \n\u2003 ", "", "files-name-empty" },
        { "a/b", "", "files-name-slash" },
        { "/", "", "files-name-slash" },
        { " . ", "", "files-name-slash" },
        { "..", "", "files-name-slash" },
        { std::string("a\0b", 3), "", "files-name-invalid" },
    };
    for (auto const& row : rows) {
        auto const result = fileops::validate_name(row.typed);
        if (row.error)
            EXPECT_EQ(fileops_test::error_of(result), i18n::tr(row.error)) << row.typed;
        else
            EXPECT_EQ(result.value_or("<error>"), row.name) << row.typed;
    }
}

TEST(Names, NumberedVariants)
{
    struct Row {
        char const* name;
        int k;
        char const* variant;
    };
    // k = 1 leaves the name as it is. The number goes before the last dot, except that a leading
    // dot is never taken as the start of an extension: ".profile" gains " 2" at the end, and
    // ".env.local" splits at its second dot.
    Row const rows[] = {
        { "report.pdf", 1, "report.pdf" },
        { "report.pdf", 2, "report 2.pdf" },
        { "archive.tar.gz", 2, "archive.tar 2.gz" },
        { ".profile", 2, ".profile 2" },
        { ".env.local", 3, ".env 3.local" },
        { "New Folder", 9999, "New Folder 9999" },
        { "trailing.", 2, "trailing 2." },
        { "caf\xe9.t\xff", 2, "caf\xe9 2.t\xff" }, // bytes kept as they are
    };
    for (auto const& row : rows)
        EXPECT_EQ(fileops::numbered_variant(fileops::name_parts(row.name), row.k), row.variant) << row.name;
}

// A name that already fills a folder entry: the stem gives way for " k", never the extension,
// and never half a UTF-8 character.
TEST(Names, NumberedVariantsOfFullLengthNamesStillFit)
{
    auto const times = [](std::string const& text, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += text;
        return out;
    };
    std::string const e_acute = "\xC3\xA9";
    struct Row {
        char const* label;
        std::string name;
        int k;
        std::string variant;
    };
    // Names are limited to 255 bytes. 251 + ".txt" = 255, so " 2" costs two stem bytes (249). 255
    // "b" with " 12" keeps 252. "x" + 250 bytes of é + ".md" is 254 bytes; adding " 2" would make
    // 256, and cutting one byte would split a character, so a whole é (two bytes) goes instead.
    Row const rows[] = {
        { "with extension", times("a", 251) + ".txt", 2, times("a", 249) + " 2.txt" },
        { "without extension", times("b", 255), 12, times("b", 252) + " 12" },
        { "two-byte characters at the cut", "x" + times(e_acute, 125) + ".md", 2, "x" + times(e_acute, 124) + " 2.md" },
        { "short names are untouched", "a.txt", 9999, "a 9999.txt" },
        // Not even one character of the stem fits: the file system reports the name as too long.
        { "no room beside the extension", "a." + times("e", 253), 2, "a 2." + times("e", 253) },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.label);
        auto const variant = fileops::numbered_variant(fileops::name_parts(row.name), row.k);
        EXPECT_EQ(variant, row.variant);
    }
}

TEST(Names, UniqueDestinationSkipsTakenSlotsIncludingDanglingLinks)
{
    files_test::TempDir dir;
    dir.write("a.txt");
    // A dangling link still occupies "a 2.txt", so the next free slot is "a 3.txt".
    ASSERT_EQ(symlink("missing", (dir / "a 2.txt").c_str()), 0);
    EXPECT_EQ(fileops::unique_destination(dir.path(), "a.txt").value().native(), (dir / "a 3.txt").native());
    EXPECT_EQ(fileops::unique_destination(dir.path(), "b").value().native(), (dir / "b").native());
}

TEST(Names, AllVariantsTakenIsReportedWithLossyNames)
{
    files_test::TempDir dir;
    std::string const name = "n\xff.txt";
    auto const parts = fileops::name_parts(name);
    // Fills every slot from 1 to max_name_variant. The 9999 files counted at the end pin that
    // bound.
    for (int k = 1; k <= fileops::max_name_variant; ++k) {
        int fd = open((dir / fileops::numbered_variant(parts, k)).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    auto const result = fileops::unique_destination(dir.path(), name);
    // The message shows the invalid byte replaced by U+FFFD, together with the folder path.
    EXPECT_EQ(fileops_test::error_of(result), i18n::tr_args("files-destination-names-exhausted",
        { { "name", std::string("n\uFFFD.txt") }, { "path", dir.path().string() } }));
    // 10000 is never tried, even though it is free.
    EXPECT_EQ(names_in(dir.path()).size(), 9999u);
}

TEST(Names, InspectionFailureNamesTheCandidate)
{
    files_test::TempDir dir;
    HookSeam seam;
    // Fails every Inspect step with EIO, so the very first candidate, "x", is the one reported
    // with the system's text.
    seam.before = [](fileops_test::Call const& c) { return c.step == fileops::FsStep::Inspect ? EIO : 0; };
    auto const result = fileops::unique_destination(dir.path(), "x", seam);
    EXPECT_EQ(fileops_test::error_of(result), i18n::tr_args("files-destination-inspect-failed",
        { { "path", (dir / "x").string() }, { "error", std::string("Input/output error") } }));
}

TEST(Names, CreateFolderNumbersAndReportsErrors)
{
    files_test::TempDir dir;
    // Each call trims the typed name and numbers past the folders already made.
    for (char const* expected : { "New Folder", "New Folder 2", "New Folder 3" }) {
        auto const made = fileops::create_folder(dir.path(), "  New Folder ");
        ASSERT_TRUE(made) << made.error();
        EXPECT_EQ(made->native(), (dir / expected).native());
        EXPECT_TRUE(std::filesystem::is_directory(dir / expected));
    }
    EXPECT_EQ(fileops_test::error_of(fileops::create_folder(dir.path(), " \t")), i18n::tr("files-folder-name-empty"));
    EXPECT_EQ(fileops_test::error_of(fileops::create_folder(dir.path(), "a/b")), i18n::tr("files-name-slash"));
    EXPECT_EQ(fileops_test::error_of(fileops::create_folder(dir / "missing", "x")), "No such file or directory");

    // A name taken between inspection and creation fails with the system's text; nothing replaced.
    HookSeam seam;
    // Creates "Raced" right before the CreateFolder step, after inspection found the name free.
    // The call must then fail with "File exists" and leave the file's content untouched.
    seam.before = [&](fileops_test::Call const& c) {
        if (c.step == fileops::FsStep::CreateFolder)
            dir.write("Raced", "theirs");
        return 0;
    };
    EXPECT_EQ(fileops_test::error_of(fileops::create_folder(dir.path(), "Raced", seam)), "File exists");
    EXPECT_EQ(fileops_test::read_file(dir / "Raced"), "theirs");
}

TEST(Names, CreateFolderWithoutSearchPermissionCreatesNothing)
{
    files_test::TempDir dir;
    auto const locked = dir.mkdir("locked");
    fileops_test::give_to_nobody(dir.path());
    auto const text = fileops_test::run_unprivileged([&] {
        // Without search (x) permission the child cannot inspect inside locked. Permission 0700 is
        // restored so the parent can still list the folder afterwards.
        chmod(locked.c_str(), 0600);
        auto const result = fileops::create_folder(locked, "x");
        chmod(locked.c_str(), 0700);
        return result ? std::string("created") : result.error();
    });
    EXPECT_EQ(text, i18n::tr_args("files-destination-inspect-failed",
        { { "path", (locked / "x").string() }, { "error", std::string("Permission denied") } }));
    EXPECT_TRUE(names_in(locked).empty());
}

TEST(Names, RenameRules)
{
    files_test::TempDir dir;
    auto const item = dir.write("a.txt", "a");
    dir.write("b.txt", "b");
    ASSERT_EQ(symlink("missing", (dir / "dangling").c_str()), 0);
    auto const exists = [](std::string n) { return i18n::tr_args("files-name-exists", { { "name", n } }); };
    struct Row {
        std::string typed;
        std::string error; // empty: success
    };
    // A dangling link counts as a taken name. Renaming to its own name succeeds without doing
    // anything.
    Row const rows[] = {
        { "b.txt", exists("b.txt") },
        { "dangling", exists("dangling") },
        { ".", i18n::tr("files-name-slash") },
        { "..", i18n::tr("files-name-slash") },
        { "  ", i18n::tr("files-name-empty") },
        { "a.txt", "" }, // its own name: nothing happens
    };
    for (auto const& row : rows) {
        auto const result = fileops::rename_item(item, row.typed);
        EXPECT_EQ(result ? std::string() : result.error(), row.error) << row.typed;
    }
    EXPECT_EQ(fileops_test::read_file(dir / "a.txt"), "a");
    EXPECT_EQ(fileops_test::read_file(dir / "b.txt"), "b");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
    EXPECT_EQ(fileops_test::error_of(fileops::rename_item("/", "x")), i18n::tr("files-no-parent"));

    // The typed name is trimmed, and the invalid byte is kept in the new name.
    ASSERT_TRUE(fileops::rename_item(item, " c\xff.txt "));
    EXPECT_EQ(fileops_test::read_file(dir / "c\xff.txt"), "a");
}

TEST(Names, RenameNeverReplacesANameTakenInBetween)
{
    files_test::TempDir dir;
    auto const item = dir.write("mine", "mine");
    ino_t intruder = 0;
    HookSeam seam;
    // Only the actual "rename" call within the Rename step triggers the intruder. The checks then
    // prove that the intruder's inode and content survive and the source keeps its name.
    seam.before = [&](fileops_test::Call const& c) {
        if (c.step == fileops::FsStep::Rename && c.op == "rename") {
            dir.write("target", "theirs");
            intruder = inode_of(dir / "target");
        }
        return 0;
    };
    EXPECT_EQ(fileops_test::error_of(fileops::rename_item(item, "target", seam)),
        i18n::tr_args("files-name-exists", { { "name", std::string("target") } }));
    EXPECT_EQ(inode_of(dir / "target"), intruder);
    EXPECT_EQ(fileops_test::read_file(dir / "target"), "theirs");
    EXPECT_EQ(fileops_test::read_file(dir / "mine"), "mine");
}
