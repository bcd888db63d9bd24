/*
 * Checks properties_sheet, which turns one FileEntry into a title, a summary, detail lines and a
 * confirm flag, and duration_text, which formats milliseconds. The file helper builds a plain text
 * file or folder of 1500 bytes. The collaborative test layers record, hash, metadata,
 * availability, share and history data onto that entry to check which extra lines appear and in
 * what order.
 */
#include "files_app/properties_sheet.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace file_explorer;
using files_app::properties_sheet;

namespace {

// Fixes the locale and the timezone during static initialisation, so size and date text are the
// same on every machine.
[[maybe_unused]] bool const environment_fixed = [] {
    setenv("LC_ALL", "en_US.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    return true;
}();

model::FileEntry file(std::string path, bool dir = false)
{
    model::FileEntry e;
    e.path = path;
    e.name = std::filesystem::path(path).filename().string();
    e.is_dir = dir;
    e.mime = dir ? "inode/directory" : "text/plain";
    // Folders get size 1500 too, so the "Size: —" line shows that the sheet ignores size for
    // folders.
    e.size = 1500;
    return e;
}

}

TEST(PropertiesSheet, PlainFileAndFolder)
{
    // 1500 bytes prints as 1.5 kB with a no-break space, so sizes use units of 1000. No
    // modification time is set, hence Unknown.
    auto const sheet = properties_sheet(file("/home/u/notes.txt"));
    EXPECT_EQ(sheet.title, "Properties — notes.txt");
    EXPECT_EQ(sheet.summary, "Filesystem metadata");
    EXPECT_EQ(sheet.details, (std::vector<std::string> { "Type: text/plain", "Location: /home/u", "Size: 1.5\u00a0kB",
                                 "Modified: Unknown" }));
    EXPECT_FALSE(sheet.confirm);

    auto folder = file("/srv", true);
    auto const f = properties_sheet(folder);
    ASSERT_EQ(f.details.size(), 4u);
    EXPECT_EQ(f.details[0], "Type: Folder");
    EXPECT_EQ(f.details[1], "Location: /") << "directly in the root folder";
    EXPECT_EQ(f.details[2], "Size: —");
    // A bare name has no parent, and the sheet still reports the root.
    EXPECT_EQ(properties_sheet(file("loose")).details[1], "Location: /") << "a path without a parent";
}

TEST(PropertiesSheet, DurationText)
{
    struct Case {
        std::uint64_t ms;
        char const* text;
    };
    // Hours appear only when nonzero and have no two-digit cap. Seconds truncate, so 59 999 ms
    // gives 0:59 and 245 900 ms gives 4:05. 3 723 000 ms is 3723 s, which is 1 h 2 min 3 s.
    Case const cases[] = { { 3'723'000, "1:02:03" }, { 59'999, "0:59" }, { 3'600'000, "1:00:00" }, { 245'900, "4:05" },
        { 0, "0:00" }, { 36'000'000'000, "10000:00:00" } };
    for (auto const& c : cases)
        EXPECT_EQ(files_app::duration_text(c.ms), c.text) << c.ms;
}

TEST(PropertiesSheet, CollaborativeLinesInOrder)
{
    auto e = file("/var/workspace/clip.mp4");
    // The 16 record bytes print as hex grouped 8-4-4-4-12. The content hash prints only its first
    // eight bytes, followed by an ellipsis.
    e.record_id = model::RecordId { 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef };
    model::Digest32 hash {};
    hash[0] = 0x0a;
    hash[1] = 0xff;
    e.content_hash = hash;
    model::MetadataProjection meta;
    meta.properties.image_width = 1920; // no height: no dimensions line
    meta.properties.duration_ms = 3'723'000;
    meta.properties.codec = "h264";
    e.metadata = meta;
    model::AvailabilityProjection availability;
    availability.residency = model::ResidencyPartial { 4096 };
    e.availability = availability;
    model::ShareProjection share;
    share.grants.resize(2);
    share.grants[0].status = model::ShareGrantStatus::Revoked;
    share.grants[1].status = model::ShareGrantStatus::Expired;
    e.share = share;
    model::HistoryProjection history;
    history.total_versions = 5;
    history.conflicts.resize(3);
    history.conflicts[1].status = model::ConflictStatus::Resolved;
    e.history = history;

    auto const sheet = properties_sheet(e);
    EXPECT_EQ(sheet.summary, "Filesystem and verified collaborative metadata");
    // The first four details are the filesystem lines, so the tail starts at index 4. Only width
    // is set, so no dimensions line appears. Revoked and expired grants are not counted, giving 0
    // active, and one resolved conflict out of three leaves 2 open.
    std::vector<std::string> const tail(sheet.details.begin() + 4, sheet.details.end());
    EXPECT_EQ(tail, (std::vector<std::string> {
                        "Collaborative record: 12345678-9abc-def0-0123-456789abcdef",
                        "Content: 0aff000000000000…",
                        "Duration: 1:02:03",
                        "Codec: h264",
                        "On this device: partly local (4,096 bytes)",
                        "Sharing: 0 active grants",
                        "History: 5 versions, 2 open conflicts",
                    }));
}
