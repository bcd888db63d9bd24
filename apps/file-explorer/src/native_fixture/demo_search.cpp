/*
 * Builds the search-field demonstration on disk and types a query into a window over it.
 * search_demo creates each record's file or folder, stores its 16-byte id in an extended
 * attribute, adds two items without ids, and writes a JSON index of all records, sorted by id, as
 * a single attribute on the root. type_search then feeds the key and text events a user would
 * type.
 */
#include "native_fixture/demo_search.hpp"

#include "files_app/file_explorer_widget.hpp"

#include <nlohmann/json.hpp>
#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <fstream>

namespace file_explorer::native_fixture {

namespace fs = std::filesystem;
using namespace platform::ui;

namespace {

// One indexed item: its path with a leading slash, whether it is a folder, and the raw id stored
// on it.
struct DemoRecord {
    char const* path; // below the root
    bool folder;
    std::array<std::uint8_t, 16> id;
};

// The ids share their first fifteen bytes and differ only in `n`, so ordering ids is ordering by
// `n`.
constexpr std::array<std::uint8_t, 16> id_of(std::uint8_t n)
{
    return { 0x3f, 0x6c, 0x1a, 0x90, 0x5d, 0x2b, 0x4e, 0x81, 0x9a, 0x07, 0x52, 0xc4, 0x18, 0xe3, 0x00, n };
}

DemoRecord const records[] = {
    { "/Budget 2027.ods", false, id_of(0x11) },
    { "/Budget review notes.md", false, id_of(0x12) },
    { "/Finance", true, id_of(0x13) },
    { "/Finance/Budget forecast Q1.ods", false, id_of(0x14) },
    { "/Finance/Büdget archive 2025", true, id_of(0x15) },
    { "/Team/Offsite plan.pdf", false, id_of(0x16) },
    { "/Team", true, id_of(0x17) },
    { "/Plans for the new office.odt", false, id_of(0x18) },
    { "/Project plan.md", false, id_of(0x19) },
    { "/Floor plan sketch.png", false, id_of(0x1a) },
};

// Two lowercase hex digits per byte, high nibble first (0x1a gives "1a"), with dashes before bytes
// 4, 6, 8 and 10 for the 8-4-4-4-12 grouping.
std::string uuid_text(std::array<std::uint8_t, 16> const& id)
{
    static char const hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(hex[id[i] >> 4]);
        out.push_back(hex[id[i] & 15]);
    }
    return out;
}

}

bool is_search_scene(std::string_view scene) { return scene == "search-records" || scene == "search-folder"; }

void search_demo(fs::path const& root)
{
    std::error_code ec;
    for (auto const& r : records) {
        // relative_path drops the leading slash; `root / "/Team"` would otherwise replace the root
        // with "/Team".
        auto const item = root / fs::path(r.path).relative_path();
        // Errors land in `ec` and are ignored, so an existing folder is no failure; "/Team"
        // already exists as its file's parent when its own record comes.
        fs::create_directories(r.folder ? item : item.parent_path(), ec);
        if (!r.folder)
            std::ofstream(item) << "demo";
        (void)::setxattr(item.c_str(), "user.zarn.record-id", r.id.data(), r.id.size(), 0);
    }
    // Neither item gets a record id, so neither appears in the index.
    for (char const* plain : { "Meeting minutes.txt", "Photos" }) {
        if (std::string_view(plain) == "Photos")
            fs::create_directories(root / plain, ec);
        else
            std::ofstream(root / plain) << "demo";
    }
    std::vector<DemoRecord> sorted(std::begin(records), std::end(records));
    // Every `n` in the table already rises from 0x11 to 0x1a, so the sort leaves the index in
    // table order.
    std::sort(sorted.begin(), sorted.end(), [](auto const& a, auto const& b) { return a.id < b.id; });
    auto list = nlohmann::json::array();
    for (auto const& r : sorted)
        list.push_back({ { "record_id", uuid_text(r.id) }, { "path", r.path }, { "is_dir", r.folder } });
    auto const index = nlohmann::json { { "schema_version", 1 }, { "truncated", false }, { "records", list } }.dump();
    (void)::setxattr(root.c_str(), "user.zarn.record-index", index.data(), index.size(), 0);
}

void type_search(files_app::FileExplorerWidget& widget, Context& ctx, std::string_view scene)
{
    (void)widget.handle_event(KeyEvent { "/" }, ctx);
    (void)widget.handle_event(TextInputEvent { "/" }, ctx);
    // Any search scene other than "search-records" types "plan", one text event per character.
    std::string_view const query = scene == "search-records" ? "budget" : "plan";
    for (char c : query)
        (void)widget.handle_event(TextInputEvent { std::string(1, c) }, ctx);
    widget.sync(ctx);
}

}
