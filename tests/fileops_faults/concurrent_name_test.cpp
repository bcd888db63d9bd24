// Another program creating and removing the wanted name as fast as it can never gets its item
// replaced by a rename, a copy or a move.
#include "fault_fixture.hpp"
#include "seams.hpp"

#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "support/temp_dir.hpp"

#include <atomic>
#include <chrono>
#include <thread>

namespace fileops_faults {
namespace {

using namespace file_explorer::fileops;

// Creates folder/name exclusively, holds it a moment and removes it again, over and over. A
// replacement by rename shows as our open file losing its last link; its content is checked too.
class NameRacer {
public:
    explicit NameRacer(fs::path target)
        : m_target(std::move(target))
        , m_thread([this] { run(); })
    {
    }
    ~NameRacer() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int created() const { return m_created; }
    std::vector<std::string> const& faults() const { return m_faults; }

private:
    void run()
    {
        for (unsigned i = 0; !m_stop; ++i) {
            int fd = open(m_target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                continue; // the engine's item holds the name right now
            std::string const mine = "racer " + std::to_string(i) + "\n";
            [[maybe_unused]] auto w = write(fd, mine.data(), mine.size());
            struct stat own {};
            fstat(fd, &own);
            ++m_created;
            for (int spin = 0; spin < 50; ++spin)
                std::this_thread::yield();
            struct stat now {};
            fstat(fd, &now);
            char back[64] {};
            [[maybe_unused]] auto r = pread(fd, back, sizeof back - 1, 0);
            struct stat named {};
            bool const still_named = lstat(m_target.c_str(), &named) == 0 && named.st_ino == own.st_ino;
            if (now.st_nlink == 0 || !still_named)
                m_faults.push_back("the racer's item " + std::to_string(i) + " was replaced");
            else if (mine != back)
                m_faults.push_back("the racer's item " + std::to_string(i) + " was overwritten");
            if (still_named)
                unlink(m_target.c_str());
            close(fd);
        }
    }

    fs::path m_target;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_created = 0;
    std::vector<std::string> m_faults; // read after stop()
    std::thread m_thread;
};

struct RaceCase {
    char const* name;
    // Puts one item whose content is `content` under folder/"target" (or a numbered variant) and
    // returns where it landed, or nothing when it was refused because the name was taken.
    std::optional<fs::path> (*place)(fs::path const& work, fs::path const& folder, std::string const& content);
    friend void PrintTo(RaceCase const& c, std::ostream* os) { *os << c.name; }
};

std::optional<fs::path> by_rename(fs::path const&, fs::path const& folder, std::string const& content)
{
    write_file(folder / "item", content);
    if (rename_item(folder / "item", "target"))
        return folder / "target";
    fs::remove(folder / "item");
    return std::nullopt;
}

std::optional<fs::path> by_transfer(fs::path const& work, fs::path const& folder, std::string const& content, TransferMode mode)
{
    write_file(work / "target", content);
    auto r = transfer_item(work / "target", folder, mode);
    EXPECT_TRUE(r) << r.error();
    fs::remove(work / "target");
    return r ? std::optional<fs::path>(*r) : std::nullopt;
}

class ConcurrentName : public ::testing::TestWithParam<RaceCase> { };

TEST_P(ConcurrentName, ExistingItemIsNeverReplaced)
{
    files_test::TempDir tmp;
    auto const folder = tmp.mkdir("folder");
    auto const work = tmp.mkdir("work");
    int placed_at_name = 0, turned_away = 0;
    NameRacer racer(folder / "target");
    auto const until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    // At least the set time, and on a busy machine until the race has gone both ways often enough.
    auto const raced_enough = [&] { return racer.created() >= 100 && placed_at_name >= 10 && turned_away >= 10; };
    for (int i = 0; std::chrono::steady_clock::now() < until || !raced_enough(); ++i) {
        ASSERT_LT(i, 200000) << "the race never went both ways often enough";
        std::string const content = "engine " + std::to_string(i) + "\n";
        auto landed = GetParam().place(work, folder, content);
        if (!landed) {
            ++turned_away;
            continue;
        }
        auto got = snapshot(*landed);
        if (!got) {
            ADD_FAILURE() << *landed << " vanished: the racer removed it after it replaced the racer's item";
            break;
        }
        EXPECT_EQ(got->at("").size, content.size()) << *landed;
        if (landed->filename() == "target")
            ++placed_at_name;
        else
            ++turned_away;
        fs::remove(*landed);
        if (HasFailure())
            break;
    }
    racer.stop();
    EXPECT_THAT(racer.faults(), ::testing::IsEmpty());
    std::cout << "[ race     ] " << GetParam().name << ": racer created the name " << racer.created()
              << " times; engine placed at the name " << placed_at_name << " times, turned away " << turned_away << "\n";
}

INSTANTIATE_TEST_SUITE_P(Faults, ConcurrentName,
    ::testing::Values(RaceCase { "rename_item", by_rename },
        RaceCase { "copy", [](fs::path const& w, fs::path const& f, std::string const& c) { return by_transfer(w, f, c, TransferMode::Copy); } },
        RaceCase { "move", [](fs::path const& w, fs::path const& f, std::string const& c) { return by_transfer(w, f, c, TransferMode::Move); } }),
    [](auto const& info) { return std::string(info.param.name); });

// The same race made certain: the name is taken between the engine's inspection and its rename.
TEST(ConcurrentNameAtTheLastMoment, ItemIsKeptAndTheEngineMovesOn)
{
    files_test::TempDir tmp;
    expect_last_moment_names_kept(tmp.mkdir("src"), tmp.mkdir("dest"), false);
}

}
}
