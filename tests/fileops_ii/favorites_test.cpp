/*
 * Tests the favourites list: the defaults built from the home and the user folders, parsing of the
 * saved text file, place records for single paths, the add, remove and reorder rules, and saving.
 * Each test builds a Home fixture in a fresh temporary folder whose config folder does not exist
 * at first. load_favourites falls back to the defaults when the file is missing, holds no entries
 * or holds a byte that is not valid UTF-8, and save_favourites writes a file that load reads back.
 */
#include "favorites/favorites.hpp"
#include "i18n/i18n.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fav = file_explorer::favorites;
namespace stdfs = std::filesystem;
using fav::PlaceGlyph;
using fav::PlaceRecord;

namespace {

// Reads the whole file as raw bytes, so line endings and unusual bytes compare exactly; a missing
// file yields an empty string.
std::string read_text(stdfs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// A home with Music and Documents folders the toolkit knows about.
struct Home {
    files_test::TempDir dir;
    // Members are initialised in declaration order, so dir exists before home and config are
    // derived from it and before the dirs lambda creates Music and Docs under home.
    stdfs::path home = dir.mkdir("home");
    stdfs::path config = dir / "config/zarn-files";
    platform::ui::UserDirs dirs = [&] {
        stdfs::create_directories(home / "Music");
        stdfs::create_directories(home / "Docs");
        // $HOME expands to the fixture's home, so the parsed user folders are home/Music and
        // home/Docs, matching the folders created just above.
        return platform::ui::UserDirs::parse("XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", home);
    }();

    // The home record is the one fixed entry (third field true), with the Home glyph and the
    // translated home label.
    PlaceRecord home_place() const { return { file_explorer::i18n::tr("files-place-home"), home, true, PlaceGlyph::Home }; }
    fav::FavouriteList defaults() const { return fav::default_favourites(home, dirs); }
    fav::FavouriteList load_text(std::string const& text) const
    {
        stdfs::create_directories(config);
        // Overwrites config/favorites byte for byte with the case text, so each case starts from
        // only its own text, and then loads it through the real parser.
        std::ofstream(config / "favorites", std::ios::binary) << text;
        return fav::load_favourites(config, home, dirs);
    }
};

}

TEST(Favourites, DefaultsAreHomeThenTheContentFolders)
{
    Home h;
    auto const defaults = h.defaults();
    // Documents comes before Music although the user-dirs text lists music first, so the order is
    // set by default_favourites and not by that text.
    ASSERT_EQ(defaults.size(), 3u);
    EXPECT_EQ(defaults[0], h.home_place());
    EXPECT_EQ(defaults[1].path, h.home / "Docs");
    EXPECT_EQ(defaults[1].glyph, PlaceGlyph::Documents);
    EXPECT_EQ(defaults[1].label, file_explorer::i18n::tr("files-place-documents"));
    EXPECT_EQ(defaults[2].glyph, PlaceGlyph::Music);
    // No file: the defaults, and nothing is written until the first change.
    EXPECT_EQ(fav::load_favourites(h.config, h.home, h.dirs), defaults);
    EXPECT_FALSE(stdfs::exists(h.config));
}

TEST(Favourites, FileParsing)
{
    Home h;
    PlaceRecord const projects { "Projects", "/data/Projects", false, PlaceGlyph::Folder };
    struct Case {
        std::string text;
        fav::FavouriteList expected; // empty: the defaults
    };
    // Lines are trimmed of spaces, tabs and CR, and blank lines are skipped. A path equal to home
    // becomes the home record, and a known user folder gets its glyph and folder name, keeping a
    // trailing slash in the path. Other paths take their last name as label, or "/" as given, and
    // "/x/.." is not normalised. Text with no entries, or with a byte that is not valid UTF-8,
    // gives the defaults.
    std::vector<Case> const cases = {
        { "  /data/Projects \t\r\n\n" + h.home.string(), { projects, h.home_place() } },
        { "/data/Projects\r\n" + (h.home / "Music/").string() + "\n",
            { projects, { "Music", h.home / "Music/", false, PlaceGlyph::Music } } },
        { "/\n/x/..", { { "/", "/", false, PlaceGlyph::Folder }, { "/x/..", "/x/..", false, PlaceGlyph::Folder } } },
        { "/data/Proj\xC3\xA9ts", { { "Proj\xC3\xA9ts", "/data/Proj\xC3\xA9ts", false, PlaceGlyph::Folder } } },
        // A name ending in a space loses it: the favourite then points elsewhere.
        { "/data/Trailing ", { { "Trailing", "/data/Trailing", false, PlaceGlyph::Folder } } },
        { "\n  \r\n\t\n", {} },
        { "", {} },
        { "/data/bad\xFF", {} },
    };
    for (auto const& c : cases) {
        // An empty expected list stands for the defaults, which depend on the fixture's home and
        // so cannot be written into the table.
        auto const expected = c.expected.empty() ? h.defaults() : c.expected;
        EXPECT_EQ(h.load_text(c.text), expected) << c.text;
    }
}

TEST(Favourites, HomeRecordWithAndWithoutAHome)
{
    Home h;
    // A trailing slash on home still yields the fixed home record, and the path keeps the slash as
    // given.
    EXPECT_EQ(fav::place_for_path(h.home / "", h.home, h.dirs), (PlaceRecord { h.home_place().label, h.home / "", true, PlaceGlyph::Home }));
    // Without a home folder, "/" is the fixed one.
    EXPECT_TRUE(fav::place_for_path("/", std::nullopt, h.dirs).fixed);
    EXPECT_FALSE(fav::place_for_path("/", h.home, h.dirs).fixed);
}

TEST(Favourites, AddRemoveMoveRules)
{
    Home h;
    auto list = h.defaults(); // Home, Docs, Music
    // Music/ and home//./ match existing entries once normalised, so add refuses them; "/" is new
    // and is appended at the end.
    EXPECT_FALSE(fav::add_favourite(list, h.home / "Music/", h.home, h.dirs));
    EXPECT_FALSE(fav::add_favourite(list, h.home.string() + "//./", h.home, h.dirs));
    EXPECT_TRUE(fav::add_favourite(list, "/", h.home, h.dirs));
    EXPECT_EQ(list.back(), (PlaceRecord { "/", "/", false, PlaceGlyph::Folder }));
    EXPECT_TRUE(fav::is_favourite(list, h.home));
    // Home is a favourite but not removable, because it is the fixed entry.
    EXPECT_FALSE(fav::is_removable_favourite(list, h.home));

    // The fixed home never goes; every copy of a removable path does.
    EXPECT_FALSE(fav::remove_favourite(list, h.home));
    list.push_back({ "again", h.home / "Docs", false, PlaceGlyph::Folder });
    // Removal compares normalised paths, so Docs/ removes both the default Docs entry and the
    // duplicate "again" entry.
    EXPECT_TRUE(fav::remove_favourite(list, h.home / "Docs/"));
    EXPECT_FALSE(fav::is_favourite(list, h.home / "Docs"));
    EXPECT_FALSE(fav::remove_favourite(list, "/nowhere"));

    auto names = [](fav::FavouriteList const& l) {
        std::string out;
        for (auto const& p : l)
            out += p.label.substr(0, 1);
        return out;
    };
    fav::FavouriteList abcd;
    for (char const* n : { "A", "B", "C", "D" })
        abcd.push_back({ n, std::string("/") + n, false, PlaceGlyph::Folder });
    struct Move {
        std::size_t from, to;
        std::string expected;
    };
    // The item at from is taken out and inserted at to in the shortened list: 0→2 gives BCAD and
    // 3→0 gives DABC. Equal indexes, or an index of 4 on either side in a list of four, leave the
    // list unchanged.
    for (auto const& m : std::vector<Move> { { 0, 2, "BCAD" }, { 3, 0, "DABC" }, { 1, 1, "ABCD" }, { 4, 0, "ABCD" }, { 0, 4, "ABCD" } }) {
        auto moved = abcd;
        fav::move_favourite(moved, m.from, m.to);
        EXPECT_EQ(names(moved), m.expected) << m.from << "->" << m.to;
    }
}

TEST(Favourites, SaveRoundTripsThroughATemporaryFile)
{
    Home h;
    auto list = h.defaults();
    // add accepts the path with the invalid byte, but save writes a substitute byte sequence in
    // its place, so the saved text and the reloaded path differ from what was added. Entries are
    // separated by newlines, with none after the last.
    ASSERT_TRUE(fav::add_favourite(list, "/data/bad\xFF", h.home, h.dirs));
    fav::save_favourites(h.config, list);
    std::string const expected = h.home.string() + "\n" + (h.home / "Docs").string() + "\n" + (h.home / "Music").string()
        + "\n/data/bad\xEF\xBF\xBD";
    EXPECT_EQ(read_text(h.config / "favorites"), expected);
    // Only the list itself is left in the folder.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(h.config), stdfs::directory_iterator()), 1);
    auto const loaded = fav::load_favourites(h.config, h.home, h.dirs);
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[3].path, "/data/bad\xEF\xBF\xBD");

    // A list kept behind a link is written through the link.
    auto const real = h.dir / "dotfiles-favorites";
    stdfs::rename(h.config / "favorites", real);
    stdfs::create_symlink(real, h.config / "favorites");
    ::chmod(real.c_str(), 0600);
    // Dropping the last entry makes the expected text the first three lines of the earlier one.
    list.pop_back();
    fav::save_favourites(h.config, list);
    // The link stays a link and the target keeps its 0600 mode, so the save wrote through to the
    // target rather than replacing the link with a new file.
    EXPECT_TRUE(stdfs::is_symlink(h.config / "favorites"));
    EXPECT_EQ(read_text(real), expected.substr(0, expected.rfind('\n')));
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An unwritable folder is ignored; the previous list stays whole.
    if (::geteuid() == 0)
        return;
    auto const locked = h.dir / "locked";
    // The first save creates locked holding list; after chmod 0500 the second save cannot write
    // there, and loading still returns list, not the defaults. Root ignores that mode, hence the
    // early return above.
    fav::save_favourites(locked, list);
    ::chmod(locked.c_str(), 0500);
    fav::save_favourites(locked, h.defaults());
    ::chmod(locked.c_str(), 0700);
    EXPECT_EQ(fav::load_favourites(locked, h.home, h.dirs), list);
}
