/*
 * Builds the demonstration folders for the screenshot scenes. prepare_demo_folder maps a scene
 * name to a path in the system temporary folder, deletes what is there and creates it again, then
 * fills it. The contents are files, generated pictures and ZIP archives, plus user.zarn extended
 * attributes that carry sync state, thumbnails, version history and merge checks as JSON or raw
 * bytes. Every write here ignores failure, so a scene holds whatever could be made. The returned
 * DemoFolder says whether the folder carries such attributes and must be a workspace root.
 */
#include "native_fixture/demo_folders.hpp"
#include "native_fixture/demo_search.hpp"

#include "native_fixture/demo_archives.hpp"
#include "native_fixture/demo_pictures.hpp"
#include "native_fixture/share_scenes.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <sys/xattr.h>
#include <vector>

namespace file_explorer::native_fixture {

namespace {

namespace fs = std::filesystem;

// Creates the file or truncates it. Errors in opening or writing are not reported, and an empty
// view leaves an empty file.
void write(fs::path const& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes only when the generator succeeded, so a failed picture leaves no file at all.
void write_made(fs::path const& file, platform::Result<std::string> const& bytes)
{
    if (bytes)
        write(file, std::string_view(*bytes));
}

// Flags 0 create the attribute or replace it. A failure, for example on a filesystem that refuses
// user attributes, leaves the file without it.
void attribute(fs::path const& file, char const* name, std::string_view value)
{
    (void)::setxattr(file.c_str(), name, value.data(), value.size(), 0);
}

// The file is written first because setxattr needs an existing file; its content stays empty, and
// only the attribute tells its state.
void sync_file(fs::path const& file, char const* state)
{
    write(file, std::string_view {});
    attribute(file, "user.zarn.sync", state);
}

// Removes anything at the name but creates nothing, so the archive scene can use the path as a
// file. If the temporary folder cannot be found, temp_directory_path gives an empty path and the
// name is taken relative to the working directory.
fs::path fresh(std::string_view name)
{
    std::error_code ec;
    auto folder = fs::temp_directory_path(ec) / name;
    fs::remove_all(folder, ec);
    return folder;
}

// A failure to create the folder is ignored; every later write into it then fails without notice.
fs::path fresh_folder(std::string_view name)
{
    auto folder = fresh(name);
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

// Two empty files in each of the states local, projected and downloading, plus a subfolder with no
// attribute.
void sync_demo(fs::path const& folder)
{
    std::pair<char const*, char const*> const files[] = { { "Design brief.md", "local" },
        { "meeting-notes.txt", "local" }, { "Q3 budget.ods", "projected" }, { "architecture.pdf", "projected" },
        { "launch-video.mp4", "downloading" }, { "dataset.parquet", "downloading" } };
    for (auto const& [name, state] : files)
        sync_file(folder / name, state);
    std::error_code ec;
    fs::create_directory(folder / "shared-assets", ec);
}

// Sets no sync attributes, which matches the scene's DemoFolder with workspace false. It gives one
// file of each kind: real PNG, JPEG, PDF and EPUB files, ZIP-based office files, and bare headers
// for audio and video.
void thumbnails_demo(fs::path const& folder)
{
    std::error_code ec;
    fs::create_directory(folder / "Camera Roll", ec);
    write_made(folder / "sunset.png", picture_png(PictureStyle::Sunset, 640, 480));
    write_made(folder / "harbour.jpg", picture_jpeg(PictureStyle::Harbour, 640, 480));
    write_made(folder / "forest-path.png", picture_png(PictureStyle::Forest, 480, 640));
    write_made(folder / "bloom.jpg", picture_jpeg(PictureStyle::Bloom, 600, 600));
    write_made(folder / "study.png", picture_png(PictureStyle::Study, 720, 480));
    write_made(folder / "Field guide.pdf", one_page_pdf("Field Guide", 300, 400));
    (void)write_epub(folder / "The Lantern-Keeper.epub", "The Lantern-Keeper");
    // Just enough of each format for its type to be recognised.
    write(folder / "launch-clip.mp4", std::string("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24));
    // A release archive with one deflated text member inside a subfolder.
    std::vector<ZipMember> const release { { "release/NOTES.txt", "Release 1.0\n" } };
    (void)write_zip(folder / "release.zip", release);
    write(folder / "main.rs", "fn main() {}");
    // The docx and xlsx archives hold only a content-types part and one main part in the folder
    // each format uses.
    std::vector<ZipMember> const docx { { "[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>" },
        { "word/document.xml", "<?xml version=\"1.0\"?><document/>" } };
    (void)write_zip(folder / "Report.docx", docx);
    write(folder / "README.md", "# Readme");
    std::vector<ZipMember> const xlsx { { "[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>" },
        { "xl/workbook.xml", "<?xml version=\"1.0\"?><workbook/>" } };
    (void)write_zip(folder / "Budget.xlsx", xlsx);
    // The explicit length of 10 keeps the embedded NUL bytes; the const char* constructor would
    // stop at the first one.
    write(folder / "theme.mp3", std::string("ID3\x04\0\0\0\0\0\0", 10));
    write(folder / "config.json", "{}");
}

// Each item is an empty file, so its only picture is the 112 by 84 JPEG kept in its
// user.zarn.thumb attribute.
void thumbnails_fs_demo(fs::path const& folder)
{
    struct Item {
        char const* name;
        char const* sync;
        PictureStyle style;
    } const items[] = { { "Sunset over bay.png", "local", PictureStyle::Sunset },
        { "Harbour.jpg", "projected", PictureStyle::Harbour }, { "Trail map.pdf", "projected", PictureStyle::Forest },
        { "Cover art.png", "downloading", PictureStyle::Bloom }, { "Studio.jpg", "local", PictureStyle::Study } };
    for (auto const& item : items) {
        sync_file(folder / item.name, item.sync);
        // If the JPEG cannot be made, the item keeps only its sync attribute.
        if (auto thumb = picture_jpeg(item.style, 112, 84))
            attribute(folder / item.name, "user.zarn.thumb", *thumb);
    }
    // Two items with a sync state and no thumbnail attribute.
    sync_file(folder / "dataset.parquet", "projected");
    sync_file(folder / "notes.md", "local");
}

// A 32-element array of one value; for example, bytes32(3) is 32 threes. It fills the person,
// device and hash fields.
nlohmann::ordered_json bytes32(int value) { return nlohmann::ordered_json(std::vector<int>(32, value)); }

// ordered_json keeps the keys in the order written here. record_id is always launch-brief-record,
// which conflict_demo overrides.
nlohmann::ordered_json version(char const* id, std::vector<std::string> parents, int person, int device,
    std::uint64_t timestamp, int content, int metadata, char const* provenance)
{
    return { { "id", id }, { "record_id", "launch-brief-record" }, { "parents", parents },
        { "actor", { { "person", bytes32(person) }, { "device", bytes32(device) } } }, { "timestamp_ms", timestamp },
        { "content_hash", bytes32(content) }, { "metadata_hash", bytes32(metadata) }, { "provenance", provenance } };
}

// The history attribute holds two versions, the second a child of the first and the only head.
// total_versions matches the array, both truncation flags are false and there are no conflicts.
void history_demo(fs::path const& folder)
{
    auto const file = folder / "Launch brief.md";
    write(file, "# Launch brief\n\nCurrent plan\n");
    attribute(file, "user.zarn.sync", "local");
    char const* const first = "11111111-1111-4111-8111-111111111111";
    char const* const second = "22222222-2222-4222-8222-222222222222";
    nlohmann::ordered_json history { { "schema_version", 1 }, { "record_id", "launch-brief-record" },
        { "total_versions", 2 }, { "versions_truncated", false }, { "heads", { second } },
        { "versions",
            { version(first, {}, 1, 2, 1788300000000, 3, 4, "Create"),
                version(second, { first }, 5, 6, 1788386400000, 7, 8, "Edit") } },
        { "conflicts_truncated", false }, { "conflicts", nlohmann::ordered_json::array() } };
    attribute(file, "user.zarn.history", history.dump());
}

// Meeting notes edited on two devices at once: the current version and an incoming one in an
// open conflict, with the service's merge check (safe or not, by scene).
void conflict_demo(fs::path const& folder, std::string_view scene)
{
    auto const file = folder / "Meeting notes.txt";
    write(file, "Agenda\n- budget\n- launch date\n");
    attribute(file, "user.zarn.sync", "local");
    char const* const record = "5b1f7c2e-8a43-4d6e-9c0b-2f6a1d3e4b5c";
    char const* const base = "11111111-1111-4111-8111-111111111111";
    char const* const current = "22222222-2222-4222-8222-222222222222";
    char const* const incoming = "33333333-3333-4333-8333-333333333333";
    // Takes its argument by value and replaces the fixed record_id that version() writes.
    auto with_record = [&](nlohmann::ordered_json v) {
        v["record_id"] = record;
        return v;
    };
    // Current and incoming are both children of base, so the history branches. Only current is a
    // head, and the Open conflict with a null resolution names both. The incoming id must equal
    // conflict_demo_incoming in the header, which repeats it.
    nlohmann::ordered_json history { { "schema_version", 1 }, { "record_id", record }, { "total_versions", 3 },
        { "versions_truncated", false }, { "heads", { current } },
        { "versions",
            { with_record(version(base, {}, 1, 2, 1788300000000, 3, 4, "Create")),
                with_record(version(current, { base }, 5, 6, 1788386400000, 7, 8, "Edit")),
                with_record(version(incoming, { base }, 9, 171, 1788390000000, 10, 11, "Edit")) } },
        { "conflicts_truncated", false },
        { "conflicts",
            { { { "id", conflict_demo_id }, { "record_id", record }, { "versions", { current, incoming } },
                { "status", "Open" }, { "resolution", nullptr } } } } };
    attribute(file, "user.zarn.history", history.dump());
    // Every scene except merge-unsafe, conflict-menu included, gets a check that reports the merge
    // as safe.
    bool const safe = scene != "merge-unsafe";
    nlohmann::ordered_json preflight { { "schema_version", 1 }, { "conflict_id", conflict_demo_id }, { "safe", safe },
        { "explanation",
            safe ? "Both edits change separate lines of the shared base."
                 : "Both edits change the line \"- launch date\"; the merge would leave conflict markers." },
        { "diff_summary", safe ? "+2 lines from this device, +1 line from the other" : "1 overlapping change" } };
    // The attribute name ends with the conflict id, so each conflict has its own preflight
    // attribute.
    attribute(file, (std::string("user.zarn.merge-preflight.") + conflict_demo_id).c_str(), preflight.dump());
}

// Makes a ZIP file, not a folder. The JPEG members are stored and the rest deflated; a picture or
// PDF that cannot be made becomes an empty member.
void archive_demo(fs::path const& file)
{
    auto jpeg = [](PictureStyle style) { return picture_jpeg(style, 320, 240).value_or(""); };
    std::vector<ZipMember> const members { { "Photos/Coast/IMG_2048.jpg", jpeg(PictureStyle::Harbour), true },
        { "Photos/Coast/IMG_2051.jpg", jpeg(PictureStyle::Sunset), true },
        { "Documents/Itinerary.pdf", one_page_pdf("Itinerary", 300, 400).value_or("") },
        { "Documents/Packing list.txt", "Passport\nCharger\nRain jacket\n" }, { "Read me.txt", "A trip archive" } };
    (void)write_zip(file, members);
}

}

// Scene names are tested in this order and the first match wins. history and history-mode share
// one folder, as do the three conflict scenes; is_share_scene and is_search_scene decide the share
// and search scenes. An unknown scene returns nullopt and touches nothing on disk.
std::optional<DemoFolder> prepare_demo_folder(std::string_view scene)
{
    if (scene == "sync") {
        auto folder = fresh_folder("zarn-files-sync-demo");
        sync_demo(folder);
        return DemoFolder { folder, true };
    }
    if (scene == "thumbnails") {
        auto folder = fresh_folder("zarn-files-thumbnails-demo");
        thumbnails_demo(folder);
        return DemoFolder { folder, false };
    }
    if (scene == "thumbnails-fs") {
        auto folder = fresh_folder("zarn-files-thumbnails-fs-demo");
        thumbnails_fs_demo(folder);
        return DemoFolder { folder, true };
    }
    if (scene == "history" || scene == "history-mode") {
        auto folder = fresh_folder("zarn-files-history-demo");
        history_demo(folder);
        return DemoFolder { folder, true };
    }
    if (is_share_scene(scene)) {
        auto folder = fresh_folder("zarn-files-share-demo");
        share_demo(folder);
        return DemoFolder { folder, true };
    }
    if (scene == "conflict-menu" || scene == "merge-safe" || scene == "merge-unsafe") {
        auto folder = fresh_folder("zarn-files-conflict-demo");
        conflict_demo(folder, scene);
        return DemoFolder { folder, true };
    }
    if (is_search_scene(scene)) {
        auto folder = fresh_folder("zarn-files-search-demo");
        search_demo(folder);
        return DemoFolder { folder, true };
    }
    // Uses fresh instead of fresh_folder because the returned path is the ZIP file itself.
    if (scene == "archive" || scene == "archive-menu") {
        auto file = fresh("zarn-files-archive-demo.zip");
        archive_demo(file);
        return DemoFolder { file, false };
    }
    return std::nullopt;
}

}
