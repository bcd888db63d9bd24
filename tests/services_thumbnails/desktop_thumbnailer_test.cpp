/*
 * Checks the desktop-thumbnailer support: how Exec lines split into words, how a .thumbnailer
 * entry is parsed, how file names are matched to an installed thumbnailer, and how the service
 * runs one. The FakeThumbnailers fixture points XDG_DATA_DIRS at two folders of its own, writes a
 * MIME glob table and small sh-based thumbnailers into them, and restores the variable when each
 * test ends. Each thumbnailer either copies its input to its output only when some condition
 * holds, or never finishes, so a returned picture or its absence shows what the sandbox allowed.
 * Services come from the shared fixtures and are checked through the shared thumbnail folder.
 */
#include "platform/services/thumbnails/desktop_thumbnailers.hpp"
#include "platform/services/thumbnails/shared_thumbnail_cache.hpp"
#include "platform/services/thumbnails/thumbnail_category.hpp"

#include "tests/services_thumbnails/service_fixture.hpp"
#include "tests/services_thumbnails/thumbnail_fixtures.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::services::DesktopThumbnailers;
using platform::services::parse_thumbnailer_entry;
using platform::services::SandboxKind;
using platform::services::SharedThumbnailCache;
using platform::services::split_exec;
using platform::services::thumbnail_source;
using platform::services::ThumbnailSource;
namespace fx = thumbnail_fixtures;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Words = std::vector<std::string>;

TEST(DesktopThumbnailers, ExecLinesSplitLikeDesktopEntries)
{
    // One Exec line and the words it should give; nullopt means the line must be rejected.
    struct Case {
        char const* exec;
        std::optional<Words> words;
    };
    // Placeholders such as %i stay as plain words; inside double quotes a backslash escapes quote,
    // dollar and backslash; an empty quoted pair still gives an empty word; an unclosed quote or a
    // line of nothing but blanks gives no words at all.
    Case const cases[] = {
        { "ffmpegthumbnailer -s %s -i %i -o %o -f", Words { "ffmpegthumbnailer", "-s", "%s", "-i", "%i", "-o", "%o", "-f" } },
        { "  spaced   out  ", Words { "spaced", "out" } },
        { R"(sh -c "cp \"$0\" \"$1\" # \$HOME \\" %i)", Words { "sh", "-c", R"(cp "$0" "$1" # $HOME \)", "%i" } },
        { R"(prog "" x)", Words { "prog", "", "x" } },
        { R"(prog "unclosed)", std::nullopt },
        { "   ", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(split_exec(c.exec), c.words) << c.exec;
}

TEST(DesktopThumbnailers, EntryIsReadFromItsGroupOnly)
{
    // Keys are taken only from the [Thumbnailer Entry] group, so the Exec under [Other Group] is
    // ignored; blanks around = are trimmed and the trailing ; of MimeType leaves no empty type.
    auto const entry = parse_thumbnailer_entry("# comment\n[Other Group]\nExec=wrong\n"
                                               "[Thumbnailer Entry]\nTryExec = evince-thumbnailer\n"
                                               "Exec=evince-thumbnailer -s %s %u %o\nMimeType=application/x-a;application/x-b;\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->try_exec, "evince-thumbnailer");
    EXPECT_EQ(entry->exec, (Words { "evince-thumbnailer", "-s", "%s", "%u", "%o" }));
    EXPECT_EQ(entry->mime_types, (Words { "application/x-a", "application/x-b" }));
    // An entry without Exec has nothing to run and is not returned.
    EXPECT_FALSE(parse_thumbnailer_entry("[Thumbnailer Entry]\nMimeType=a/b;\n")) << "no Exec";
}

// A data folder of its own: a MIME database naming the test types and the fake thumbnailers for them.
class FakeThumbnailers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only these two folders are searched, first before second; the optional member holds the
        // ScopedEnv so the old value comes back when the fixture is destroyed.
        m_env.emplace("XDG_DATA_DIRS", (m_dir / "first").string() + ":" + (m_dir / "second").string());
        // Each line is weight:type:glob; *.probe is listed for two types, at 50 and at 10, so the
        // test can check that the higher weight decides.
        m_dir.write("first/mime/globs2",
            "# weight:type:glob\n50:application/x-test-picture:*.testpic\n50:application/x-test-slow:*.slowpic\n"
            "50:application/x-test-spin:*.spinpic\n50:application/x-test-probe:*.probe\n"
            "50:application/x-test-absent:*.absentpic\n10:application/x-test-picture:*.probe\n"
            "50:application/x-test-fsprobe:*.fsprobe\n");
        // sh -c "script" sets $0 to the input, $1 to the output, $2 to the size, $3 to the URI; quotes and
        // dollars inside a quoted word are escaped, as desktop entries want.
        add("first", "picture",
            R"(TryExec=cp
Exec=sh -c "test \"\$2\" = 256 && case \"\$3\" in file://*) cp \"\$0\" \"\$1\";; *) exit 1;; esac" %i %o %s %u
)",
            "application/x-test-picture;");
        // Sleeps far past any deadline while using no CPU, so only a wall-clock limit can end it.
        add("first", "slow", "Exec=sh -c \"sleep 60\" %i\n", "application/x-test-slow");
        // A busy loop that burns CPU until a CPU-time limit stops it.
        add("first", "spin", "Exec=sh -c \"while :; do :; done\" %i\n", "application/x-test-spin");
        // Write the picture only when the render is isolated: no network and no capabilities, and (for
        // the second) nothing of this test's folder to be seen.
        add("first", "probe",
            R"(Exec=sh -c "test \"\$(grep -c : /proc/net/dev)\" = 1 && grep -q \"CapEff:.0*\$\" /proc/self/status && cp \"\$0\" \"\$1\"" %i %o
)",
            "application/x-test-probe");
        // The secret file's absolute path is written into the script, so the copy happens only if
        // that path cannot be seen from inside the render.
        add("first", "fsprobe", R"(Exec=sh -c "test ! -e )" + (m_dir / "secret").string() + R"( && cp \"\$0\" \"\$1\"" %i %o
)",
            "application/x-test-fsprobe");
        // TryExec names a program that does not exist, so the entry must be treated as not
        // installed.
        add("first", "absent", "TryExec=no-such-thumbnailer-program\nExec=cp %i %o\n", "application/x-test-absent");
        // The same name in a later folder is hidden by the first.
        add("second", "picture", "Exec=false %i %o\n", "application/x-test-picture;");
        // Written at the path the fsprobe script tests for.
        m_dir.write("secret", "not for renders");
    }

    // Writes one .thumbnailer file under the folder's thumbnailers directory, adding the group
    // header before the given keys and the MimeType line after them.
    void add(std::string const& folder, std::string const& name, std::string const& lines, std::string const& types)
    {
        m_dir.write(folder + "/thumbnailers/" + name + ".thumbnailer", "[Thumbnailer Entry]\n" + lines + "MimeType=" + types + "\n");
    }

    // A 300x200 PNG whatever the extension, so every fake thumbnailer has a real picture to copy.
    fs::path picture(std::string const& name) { return fx::write_bytes(m_dir / name, fx::png_bytes(300, 200)); }

    files_test::TempDir m_dir;
    std::optional<fx::ScopedEnv> m_env;
};

TEST_F(FakeThumbnailers, FileTypesPickTheirThumbnailer)
{
    auto const installed = DesktopThumbnailers::installed();
    // Glob matching ignores case: *.testpic matches clip.TESTPIC.
    ASSERT_TRUE(installed->for_path("clip.TESTPIC"));
    EXPECT_EQ(installed->for_path("clip.TESTPIC")->mime_type, "application/x-test-picture");
    EXPECT_EQ(installed->for_path("x.probe")->mime_type, "application/x-test-probe") << "the heavier glob wins";
    EXPECT_EQ(installed->for_path("x.absentpic"), nullptr) << "its program is not installed";
    EXPECT_EQ(thumbnail_source("clip.testpic"), ThumbnailSource::Desktop);
    EXPECT_EQ(thumbnail_source("photo.png"), ThumbnailSource::Png) << "own renderers come first";
    EXPECT_EQ(thumbnail_source("notes.unknown"), ThumbnailSource::None);
}

TEST_F(FakeThumbnailers, ThumbnailerRunsSandboxedAndItsPictureIsShared)
{
    // The same checks run once per sandbox kind; each pass gets its own cache and file names so
    // nothing carries over from the previous pass.
    for (auto kind : { SandboxKind::Bubblewrap, SandboxKind::Plain }) {
        files_test::TempDir dir;
        auto options = fx::options_for(dir / "cache");
        options.sandbox.kind = kind;
        auto service = fx::make_service(options);
        auto const clip = picture("clip-" + std::to_string(int(kind)) + ".testpic");
        auto image = fx::fetch(*service, fx::request_for(clip));
        // Checked after the fetch because running_kind() is only known once the service has tried
        // to start bubblewrap; when it is empty the pass is skipped.
        if (kind == SandboxKind::Bubblewrap && !service->sandbox().running_kind())
            continue; // bubblewrap cannot run here
        ASSERT_TRUE(image) << int(kind);
        // The copied 300x200 picture scaled to 256 wide: 200 × 256 / 300 ≈ 170.7, hence 171 tall.
        EXPECT_EQ(image->width(), 256);
        EXPECT_EQ(image->height(), 171);
        auto const shared = SharedThumbnailCache::open(dir / "shared-thumbnails");
        // A desktop-rendered thumbnail is also stored in the shared folder under size 256.
        EXPECT_TRUE(fs::exists(shared->file_for(*SharedThumbnailCache::source_of(clip), 256)));

        auto const probe = picture("probe-" + std::to_string(int(kind)) + ".probe");
        // Passes only if the script saw a single network interface line and an effective
        // capability mask of zeros.
        EXPECT_TRUE(fx::fetch(*service, fx::request_for(probe))) << int(kind) << ": the render had network or capabilities";
        EXPECT_TRUE(service->sandbox().network_isolated());
        // Only bubblewrap hides the user's files; the plain renderer reads what the user may.
        auto const fsprobe = picture("probe-" + std::to_string(int(kind)) + ".fsprobe");
        // A picture is expected only under bubblewrap, where the fixture's secret file is hidden
        // from the render.
        EXPECT_EQ(fx::fetch(*service, fx::request_for(fsprobe)) != nullptr, kind == SandboxKind::Bubblewrap) << int(kind);
    }
}

TEST_F(FakeThumbnailers, LimitsEndRunawayThumbnailers)
{
    files_test::TempDir dir;
    auto options = fx::options_for(dir / "cache");
    // The first limit is 256 MiB (256 << 20 bytes); the lower bounds below, 1400 ms and 900 ms,
    // sit just under the 1500 and 1 of the other two, so a render that ended early for another
    // reason fails the timing check.
    options.sandbox.limits = { 256ull << 20, 1, 1500 };
    auto service = fx::make_service(options);
    struct Case {
        char const* name;
        char const* limit;
        std::chrono::milliseconds at_least;
    };
    Case const cases[] = { { "stuck.slowpic", "wall-clock deadline", 1400ms }, { "busy.spinpic", "CPU time", 900ms } };
    for (auto const& c : cases) {
        auto const file = picture(c.name);
        auto const start = Clock::now();
        EXPECT_EQ(fx::fetch(*service, fx::request_for(file)), nullptr) << c.limit;
        EXPECT_GT(Clock::now() - start, c.at_least) << c.limit << ": ended by the limit, not by an error";
        // Far below the slow script's 60 s sleep, so a limit must have ended it.
        EXPECT_LT(Clock::now() - start, 5s) << c.limit;
        auto const shared = SharedThumbnailCache::open(dir / "shared-thumbnails");
        // A render ended by a limit still leaves a failure record in the shared folder.
        EXPECT_TRUE(fs::exists(shared->failure_file_for(*SharedThumbnailCache::source_of(file)))) << c.limit;
    }
    // Both killed renders ran in one sandbox host, which was never restarted.
    EXPECT_EQ(service->sandbox().hosts_started(), 1u) << "the host kills its renders and stays";
}

}
