// Interoperability with trash-cli, run with the same data home.
#include "trash_fixture.hpp"

#include <cstdio>

using namespace trash_test;

namespace {

// Runs a shell command and returns its combined output, with stderr included through 2>&1, so
// failure messages show what trash-cli printed. If popen fails, a marker string comes back
// instead.
std::string run(std::string const& command)
{
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return "<popen failed>";
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

class TrashCli : public TrashFixture {
protected:
    void SetUp() override
    {
        TrashFixture::SetUp();
        // Setup fails at once when the shell cannot find the trash-cli commands.
        ASSERT_EQ(std::system("command -v trash-put trash-list trash-restore > /dev/null"), 0)
            << "trash-cli is not installed (apt-get install trash-cli)";
    }
};

TEST_F(TrashCli, TheyListAndRestoreWhatWeTrashed)
{
    std::string const folder = mkdir("work");
    // The space and percent sign in the name must survive the percent-encoding of the Path key in
    // .trashinfo in both directions.
    write_file(folder + "/a b%c.txt", "ours");
    ASSERT_TRUE(m_trash.move_to_trash({ folder + "/a b%c.txt" }));

    std::string const listed = run("trash-list");
    // trash-list prints the deletion time and then the path, so the path is matched after a space
    // and before the line end.
    EXPECT_NE(listed.find(" " + folder + "/a b%c.txt\n"), std::string::npos) << listed;

    // trash-restore lists the trashed items under the current folder and reads the chosen index
    // from stdin; 0 picks the only one.
    std::string const answer = run("cd '" + folder + "' && echo 0 | trash-restore");
    EXPECT_EQ(read_file(folder + "/a b%c.txt"), "ours") << answer;
    EXPECT_TRUE(items_in(home_trash()).empty());
}

TEST_F(TrashCli, WeListAndRestoreWhatTheyTrashed)
{
    std::string const folder = mkdir("work");
    write_file(folder + "/theirs 100%.txt", "theirs");
    ::mkdir((folder + "/dir").c_str(), 0755);
    write_file(folder + "/dir/inner", "x");
    std::string const put = run("trash-put '" + folder + "/theirs 100%.txt' '" + folder + "/dir'");
    ASSERT_FALSE(exists(folder + "/theirs 100%.txt")) << put;

    auto items = items_in(home_trash());
    ASSERT_EQ(items.size(), 2u) << put;
    // items_in sorts by name, so dir comes before theirs 100%.txt.
    EXPECT_EQ(items[0].original_path, folder + "/dir");
    EXPECT_EQ(items[0].kind, platform::services::TrashItemKind::folder);
    EXPECT_EQ(items[1].original_path, folder + "/theirs 100%.txt");
    EXPECT_TRUE(items[1].deleted_at);
    ASSERT_TRUE(m_trash.restore(items));
    EXPECT_EQ(read_file(folder + "/theirs 100%.txt"), "theirs");
    EXPECT_EQ(read_file(folder + "/dir/inner"), "x");
    // An empty listing shows trash-cli no longer sees either item once both are restored.
    EXPECT_EQ(run("trash-list"), "");
}

}
