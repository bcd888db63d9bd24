/*
 * Checks the archive rules that can be judged from names, numbers and the file system alone,
 * without reading any archive: recognising an archive and its kind by name, vetting and splitting
 * a stored entry path, the running limits on entry count and expanded size, and picking free names
 * for an extraction folder or a new ZIP. The naming tests create files and folders between calls,
 * so each later call must step to the next free " 2" or " 3" name. locate_archive is checked
 * against real files and folders on disk.
 */
#include "fileops/archive/archive_browse.hpp"
#include "fileops/archive/archive_extract.hpp"
#include "fileops/archive/archive_scan.hpp"
#include "fileops/archive/zip_create.hpp"
#include "support/temp_dir.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace fileops = file_explorer::fileops;
using file_explorer::model::RawPath;
using fileops::ArchiveKind;

TEST(ArchiveRules, RecognitionAndKindByNameOnly)
{
    struct Case {
        char const* name;
        bool archive;
        ArchiveKind kind;
    };
    // The kind column also holds what archive_kind_of returns for names that are not archives, for
    // example Tar for ".zip" and GzipTar for "a.gz", so a kind means something only once
    // is_archive_name has said yes.
    Case const cases[] = {
        { "a.zip", true, ArchiveKind::Zip },
        { "A.ZiP", true, ArchiveKind::Zip },
        { "a.tar", true, ArchiveKind::Tar },
        { "a.tgz", true, ArchiveKind::GzipTar },
        { "x.TAR.GZ", true, ArchiveKind::GzipTar },
        { "dir/b.tar.gz", true, ArchiveKind::GzipTar },
        { "a.gz", false, ArchiveKind::GzipTar },
        { ".zip", false, ArchiveKind::Tar },
        { ".tar.gz", false, ArchiveKind::GzipTar },
        { "zip", false, ArchiveKind::Tar },
        { "a.zip.txt", false, ArchiveKind::Tar },
        { "a.7z", false, ArchiveKind::Tar },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(fileops::is_archive_name(c.name), c.archive) << c.name;
        EXPECT_EQ(fileops::archive_kind_of(c.name), c.kind) << c.name;
    }
}

TEST(ArchiveRules, EntryPathCheck)
{
    std::string const escapes = "archive entry escapes its destination";
    struct Case {
        std::string stored;
        std::string error;
        std::vector<std::string> parts;
    };
    // check_entry_path returns an empty string on success and fills parts. "." and empty segments
    // are dropped and a trailing slash is ignored. ".." is refused only as a whole segment, so
    // "..x" passes. A backslash is an ordinary byte. A 255-byte segment passes and a 256-byte one
    // does not.
    std::vector<Case> const cases = {
        { "a/b.txt", "", { "a", "b.txt" } },
        { "./a//./b/", "", { "a", "b" } },
        { "dir/", "", { "dir" } },
        { "..x/y..", "", { "..x", "y.." } },
        { "../x", escapes, {} },
        { "a/../../x", escapes, {} },
        { "a/..", escapes, {} },
        { "/etc/x", escapes, {} },
        { "..\\x", "", { "..\\x" } }, // one ordinary name on Linux
        { "a\\b\\..", "", { "a\\b\\.." } },
        { "", "empty archive entry", {} },
        { "./.", "empty archive entry", {} },
        { std::string(256, 'n'), "File name too long", {} },
        { std::string(255, 'n'), "", { std::string(255, 'n') } },
        { std::string(2100, 'a') + "/" + std::string(2100, 'b'), "File name too long", {} },
    };
    for (auto const& c : cases) {
        std::vector<std::string> parts;
        EXPECT_EQ(fileops::check_entry_path(c.stored, parts), c.error) << c.stored;
        // On failure the contents of parts are left unchecked.
        if (c.error.empty()) {
            EXPECT_EQ(parts, c.parts) << c.stored;
        }
    }
}

TEST(ArchiveRules, LimitsOnCountAndSizeSum)
{
    // 16 << 30 is 17,179,869,184 bytes. Tracing: admitting limit - 1 and then 1 reaches the limit
    // exactly and is accepted, a further 0 adds nothing, and only the next byte goes past it. The
    // bound is therefore inclusive.
    std::uint64_t const limit = std::uint64_t { 16 } << 30;
    fileops::ArchiveLimits exact;
    EXPECT_EQ(exact.admit(limit - 1), "");
    EXPECT_EQ(exact.admit(1), "");
    EXPECT_EQ(exact.admit(0), "");
    EXPECT_EQ(exact.admit(1), "archive expands beyond the safety limit");

    // 5 plus the largest uint64 wraps around, and this is reported as an overflow rather than as
    // the size limit.
    fileops::ArchiveLimits overflow;
    EXPECT_EQ(overflow.admit(5), "");
    EXPECT_EQ(overflow.admit(std::numeric_limits<std::uint64_t>::max()), "archive size overflow");

    // Zero-byte entries count against max_archive_entries even though they add no size, and the
    // entry after the last allowed one is refused.
    fileops::ArchiveLimits count;
    for (std::uint64_t i = 0; i < fileops::max_archive_entries; ++i)
        ASSERT_EQ(count.admit(0), "");
    EXPECT_EQ(count.admit(0), "archive has too many entries");
}

TEST(ArchiveRules, ExtractionDestinationNaming)
{
    files_test::TempDir dir;
    auto dest = [&](char const* name) {
        return fileops::extraction_destination(RawPath(dir / name), RawPath(dir.path())).string();
    };
    // Only the lowercase ".zip" and ".tar.gz" suffixes are seen stripped here, repeatedly, as in
    // "a.zip.zip" giving "a". Names such as "x.TAR.GZ" and "data.tgz" are kept whole, so once the
    // archive itself exists under that name, " 2" is added.
    std::string const root = dir.path().native() + "/";
    EXPECT_EQ(dest("photos.zip"), root + "photos");
    EXPECT_EQ(dest("backup.tar.gz"), root + "backup");
    EXPECT_EQ(dest("a.zip.zip"), root + "a");
    EXPECT_EQ(dest("x.tar.gz.gz"), root + "x");
    EXPECT_EQ(dest("x.TAR.GZ"), root + "x.TAR.GZ");
    dir.write("x.TAR.GZ");
    EXPECT_EQ(dest("x.TAR.GZ"), root + "x.TAR.GZ 2");
    dir.write("data.tgz");
    EXPECT_EQ(dest("data.tgz"), root + "data.tgz 2");
    dir.mkdir("photos");
    dir.mkdir("photos 2");
    EXPECT_EQ(dest("photos.zip"), root + "photos 3");
    // A relative archive path still lands in the given folder, and a name made of the byte 0xFF
    // falls back to "Archive".
    EXPECT_EQ(fileops::extraction_destination(RawPath("bare.zip"), RawPath(dir.path())).native(), root + "bare");
    EXPECT_EQ(fileops::extraction_destination(RawPath(dir.path() / "\xff.zip"), RawPath(dir.path())).native(),
        root + "Archive");
}

TEST(ArchiveRules, ZipTargetNaming)
{
    files_test::TempDir dir;
    RawPath const folder(dir.path());
    std::string const root = dir.path().native() + "/";
    // A single file's extension is replaced, while a dot file keeps its name and gains ".zip".
    // Several sources share "Archive.zip", and the number goes before the extension.
    EXPECT_EQ(fileops::zip_target({ RawPath(dir / "notes.txt") }, folder).native(), root + "notes.zip");
    EXPECT_EQ(fileops::zip_target({ RawPath(dir / ".profile") }, folder).native(), root + ".profile.zip");
    EXPECT_EQ(fileops::zip_target({ RawPath(dir / "a"), RawPath(dir / "b") }, folder).native(), root + "Archive.zip");
    dir.write("Archive.zip");
    EXPECT_EQ(fileops::zip_target({ RawPath(dir / "a"), RawPath(dir / "b") }, folder).native(), root + "Archive 2.zip");
}

TEST(ArchiveRules, LocateArchiveWalksTowardsTheRoot)
{
    files_test::TempDir dir;
    // The archive's content is never read, so any regular file with an archive name will do. A
    // folder with such a name does not.
    dir.write("docs/a.zip", "not read");
    dir.mkdir("docs/b.tar");
    auto const found = fileops::locate_archive(RawPath(dir / "docs/a.zip/x/y"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->archive, RawPath(dir / "docs/a.zip"));
    EXPECT_EQ(found->inner, "x/y");
    auto const self = fileops::locate_archive(RawPath(dir / "docs/a.zip"));
    ASSERT_TRUE(self);
    EXPECT_EQ(self->inner, "");
    EXPECT_FALSE(fileops::locate_archive(RawPath(dir / "docs/b.tar/x"))); // a folder, not a file
    EXPECT_FALSE(fileops::locate_archive(RawPath(dir / "docs")));
    EXPECT_FALSE(fileops::locate_archive(RawPath("/")));
}
