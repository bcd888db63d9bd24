/*
 * Tests the template helpers against a scratch directory. They find the Templates folder from
 * XDG_TEMPLATES_DIR or the home folder, list and label templates, turn a template path into a
 * resource id and back, and copy a template into a folder under a free numbered name. The fixture
 * saves and clears XDG_TEMPLATES_DIR before each test and restores it afterwards, so every case
 * starts with the variable unset, whatever the caller's environment held.
 */
#include "fileops/templates.hpp"
#include "i18n/i18n.hpp"
#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

namespace fileops = file_explorer::fileops;
namespace i18n = file_explorer::i18n;
namespace stdfs = std::filesystem;
using file_explorer::model::RawPath;

namespace {

class Templates : public ::testing::Test {
protected:
    // Records the caller's value before clearing it, so TearDown can put it back exactly;
    // otherwise a test's last setenv would leak into later tests.
    void SetUp() override
    {
        if (char const* old = std::getenv("XDG_TEMPLATES_DIR"))
            m_old = old;
        ::unsetenv("XDG_TEMPLATES_DIR");
    }
    void TearDown() override
    {
        if (m_old)
            ::setenv("XDG_TEMPLATES_DIR", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_TEMPLATES_DIR");
    }
    // Scratch directory used as the home folder and as the parent of every template and target
    // folder.
    files_test::TempDir m_dir;
    // Empty when the variable was unset at SetUp, which tells TearDown to unset rather than set.
    std::optional<std::string> m_old;
};

}

TEST_F(Templates, FolderFromTheEnvironmentOrHome)
{
    RawPath const home(m_dir.path());
    struct Case {
        std::optional<std::string> value;
        std::optional<RawPath> expected;
    };
    // Unset, blank or non-UTF-8 values fall back to home/Templates. Whitespace around the value is
    // trimmed, and a leading tilde is kept as literal text rather than expanded.
    std::vector<Case> const cases = {
        { std::nullopt, RawPath(m_dir / "Templates") },
        { " \t ", RawPath(m_dir / "Templates") },
        { "  /srv/My Templates\n", RawPath("/srv/My Templates") },
        { "~/T", RawPath("~/T") },                   // taken literally
        { "/bad\xFF", RawPath(m_dir / "Templates") }, // not UTF-8
    };
    for (auto const& c : cases) {
        if (c.value)
            ::setenv("XDG_TEMPLATES_DIR", c.value->c_str(), 1);
        else
            ::unsetenv("XDG_TEMPLATES_DIR");
        // The streamed value names the failing row in the assertion message, with "(unset)" for
        // the nullopt row.
        EXPECT_EQ(fileops::templates_folder(home), c.expected) << c.value.value_or("(unset)");
    }
    ::unsetenv("XDG_TEMPLATES_DIR");
    // With no home and the variable unset there is no folder, and find_template reports this as an
    // error string instead of searching.
    EXPECT_EQ(fileops::templates_folder(std::nullopt), std::nullopt);
    EXPECT_EQ(fileops::find_template(std::nullopt, "files.template:00").error(), "the Templates directory is unavailable");
}

TEST_F(Templates, OnlyVisibleRegularFilesInByteOrder)
{
    auto const folder = m_dir.mkdir("T");
    m_dir.write("T/b.txt", "b");
    m_dir.write("T/Letter.odt", "letter");
    m_dir.write("T/.hidden", "h");
    m_dir.mkdir("T/Folder");
    stdfs::create_symlink(folder / "b.txt", folder / "link.txt");
    ::mkfifo((folder / "pipe").c_str(), 0600);
    // Only Letter.odt and b.txt are kept. The dot file, the subfolder, the symlink (though it
    // points at a regular file) and the FIFO are all dropped. Order is by bytes, so uppercase L
    // sorts before lowercase b.
    auto const listed = fileops::list_templates(RawPath(folder));
    EXPECT_EQ(listed, (std::vector<RawPath> { RawPath(folder / "Letter.odt"), RawPath(folder / "b.txt") }));
    // A folder that does not exist yields an empty list, not an error.
    EXPECT_TRUE(fileops::list_templates(RawPath(m_dir / "missing")).empty());
    // The label drops the extension and passes the bare stem, here Letter, as the name argument.
    EXPECT_EQ(fileops::template_label(listed[0]), i18n::tr_args("files-new-from-template", { { "name", "Letter" } }));
}

TEST_F(Templates, ResourceIdIsTheHashOfThePathText)
{
    // SHA-256("abc") = ba7816bf8f01cfea414140de5dae2223b00361a3…
    EXPECT_EQ(fileops::template_resource_id(RawPath("abc")), "files.template:ba7816bf8f01cfea414140de5dae2223");
    // A path with an invalid byte hashes the same as one holding the UTF-8 replacement character.
    // The digest is therefore taken over a lossy text form of the path.
    EXPECT_EQ(fileops::template_resource_id(RawPath("/t/x\xFF")), fileops::template_resource_id(RawPath("/t/x\xEF\xBF\xBD")));

    auto const folder = m_dir.mkdir("T");
    auto const letter = RawPath(m_dir.write("T/Letter.odt", "x"));
    // Resolving the id of a file in the folder gives back its path; once the file is removed, the
    // same id yields the "no longer available" error.
    auto const found = fileops::find_template(RawPath(folder), fileops::template_resource_id(letter));
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, letter);
    stdfs::remove(letter.native());
    EXPECT_EQ(fileops::find_template(RawPath(folder), fileops::template_resource_id(letter)).error(),
        "the template is no longer available");
}

TEST_F(Templates, NewFilesTakeFreeNumberedNamesAndNeverReplace)
{
    auto const letter = RawPath(m_dir.write("T/Letter.odt", "template"));
    ::chmod(letter.c_str(), 0640);
    auto const target = m_dir.mkdir("work");
    // A dangling link already holds a later name: it is skipped, never followed or replaced.
    stdfs::create_symlink(m_dir / "nowhere", target / "Letter 2.odt");

    // The first copy takes the template's own name, because nothing in work holds it yet.
    auto const first = fileops::new_file_from_template(letter, RawPath(target));
    ASSERT_TRUE(first.created) << first.status;
    EXPECT_EQ(*first.created, RawPath(target / "Letter.odt"));
    EXPECT_EQ(first.status, i18n::tr("files-created-file"));
    EXPECT_TRUE(first.reload);
    // Appending to the first copy lets the test show below that a later copy never overwrites it.
    std::ofstream(target / "Letter.odt", std::ios::app) << " edited";

    // Letter.odt is taken and Letter 2.odt is held by the dangling link, so numbering moves on to
    // Letter 3.odt.
    auto const second = fileops::new_file_from_template(letter, RawPath(target));
    ASSERT_TRUE(second.created) << second.status;
    EXPECT_EQ(*second.created, RawPath(target / "Letter 3.odt"));
    EXPECT_TRUE(stdfs::is_symlink(target / "Letter 2.odt"));
    // The link's target was never created, so the copy did not write through the link.
    EXPECT_FALSE(stdfs::exists(m_dir / "nowhere"));
    struct stat st {};
    ASSERT_EQ(::stat((target / "Letter 3.odt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::ifstream in(target / "Letter.odt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "template edited");

    stdfs::remove(letter.native());
    // With the template deleted, nothing is created and no reload is requested. The status carries
    // the system's error text.
    auto const gone = fileops::new_file_from_template(letter, RawPath(target));
    EXPECT_FALSE(gone.created);
    EXPECT_FALSE(gone.reload);
    EXPECT_EQ(gone.status, i18n::tr_args("files-new-file-failed", { { "error", "No such file or directory" } }));
}

TEST_F(Templates, ATemplateSwappedForAFifoIsRefusedAtOnce)
{
    auto const folder = m_dir.mkdir("T");
    auto const letter = m_dir.write("T/Letter.odt", "letter");
    // The listing is taken while the template is still a regular file, so it holds a path that is
    // about to change type.
    auto const listed = fileops::list_templates(RawPath(folder));
    ASSERT_EQ(listed.size(), 1u);
    // Replaced after the menu was built: copying it must not wait for a writer that never comes.
    stdfs::remove(letter);
    ASSERT_EQ(::mkfifo(letter.c_str(), 0600), 0);
    auto const target = m_dir.mkdir("work");
    // Runs on its own thread so that a blocking open shows up as a timeout instead of hanging the
    // test binary.
    auto made = std::async(std::launch::async, [&] { return fileops::create_from_template(listed[0], RawPath(target)); });
    if (made.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ::close(::open(letter.c_str(), O_WRONLY | O_NONBLOCK)); // free the waiting open
        FAIL() << "creating from a FIFO blocked";
    }
    // The create is refused and leaves nothing in the target folder.
    EXPECT_FALSE(made.get());
    EXPECT_TRUE(stdfs::is_empty(target));
}
