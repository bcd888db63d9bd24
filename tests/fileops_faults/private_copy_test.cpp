// A private source (0600 files, 0700 folders) is never readable by group or others through its
// staged copy, its placed copy or a restored source, at any moment of the transfer.
#include "fault_fixture.hpp"
#include "seams.hpp"

#include "fileops/transfer.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace fileops_faults {
namespace {

using namespace file_explorer::fileops;

class ExposureWatch {
public:
    // Every file under dir that group or others could read (through folders they may search),
    // and every staging folder that lets them in, is a fault.
    void scan(fs::path const& dir, bool group = true, bool other = true, bool top = true)
    {
        DIR* d = opendir(dir.c_str());
        if (!d)
            return;
        std::vector<std::string> names;
        while (dirent* e = readdir(d))
            if (std::string_view n = e->d_name; n != "." && n != "..")
                names.emplace_back(n);
        closedir(d);
        if (top)
            ++m_scans;
        for (auto const& n : names) {
            struct stat st {};
            if (lstat((dir / n).c_str(), &st) != 0)
                continue; // gone meanwhile
            unsigned const mode = st.st_mode & 0777;
            if (S_ISDIR(st.st_mode)) {
                if (top && starts_with(n, staging_prefix) && !starts_with(n, quarantine_prefix)) {
                    if (mode & 077)
                        fault(dir / n, mode, "staging folder open to group/others");
                    if (exists_nofollow(dir / n / "payload"))
                        ++m_staging_seen;
                }
                scan(dir / n, group && (mode & 010), other && (mode & 001), false);
            } else if (S_ISREG(st.st_mode) && ((group && (mode & 040)) || (other && (mode & 004)))) {
                fault(dir / n, mode, "readable by group/others");
            }
        }
    }
    std::vector<std::string> faults()
    {
        std::lock_guard lock(m_mutex);
        return m_faults;
    }
    int scans() const { return m_scans; }
    int staging_seen() const { return m_staging_seen; }

private:
    void fault(fs::path const& p, unsigned mode, char const* what)
    {
        std::lock_guard lock(m_mutex);
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", mode);
        if (m_faults.size() < 20)
            m_faults.push_back(p.string() + " (" + octal + "): " + what);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_faults;
    std::atomic<int> m_scans = 0, m_staging_seen = 0;
};

// Looks before every call of the engine; can also force a move through staging (the direct
// rename fails as between file systems) and into Restore (the placement fails).
class WatchingSeam : public ObserverSeam {
public:
    WatchingSeam(std::function<void(FsStep)> look, bool force_restore)
        : ObserverSeam(std::move(look))
        , m_force_restore(force_restore)
    {
    }
    int renameat2(FsStep s, int od, char const* on, int nd, char const* nn, unsigned f) override
    {
        if (m_force_restore && (s == FsStep::DirectRename || s == FsStep::Placement)) {
            errno = s == FsStep::DirectRename ? EXDEV : EIO;
            return -1;
        }
        return ObserverSeam::renameat2(s, od, on, nd, nn, f);
    }

private:
    bool m_force_restore;
};

struct PrivateCase {
    char const* name;
    bool folder;
    unsigned folder_mode; // of the copied folder; its files are private either way
    TransferMode mode;
    bool force_restore;
    friend void PrintTo(PrivateCase const& c, std::ostream* os) { *os << c.name; }
};

class PrivateCopy : public ::testing::TestWithParam<PrivateCase> { };

TEST_P(PrivateCopy, NeverReadableByOthers)
{
    auto const& c = GetParam();
    files_test::TempDir tmp;
    // Others may search every folder on the way, so only the copy's own bits protect it.
    fs::permissions(tmp.path(), fs::perms(0755));
    mode_t const old_umask = umask(022);
    auto const src = tmp.mkdir("src");
    auto const dest = tmp.mkdir("dest");
    fs::permissions(src, fs::perms(0755));
    fs::permissions(dest, fs::perms(0755));
    fs::path const source = src / (c.folder ? "private" : "secret");
    if (c.folder) {
        fs::create_directories(source / "inner");
        write_file(source / "secret", pattern(4 << 20, 1), 0600);
        write_file(source / "inner" / "notes", pattern(1 << 20, 2), 0644); // protected by its 0700 folder
        fs::permissions(source / "inner", fs::perms(0700));
        fs::permissions(source, fs::perms(c.folder_mode));
    } else {
        write_file(source, pattern(8 << 20, 3), 0600);
    }
    auto const original = snapshot(source);
    ASSERT_TRUE(original);

    ExposureWatch watch;
    auto const look_everywhere = [&] {
        watch.scan(dest);
        watch.scan(src);
    };
    std::atomic<bool> stop = false;
    std::thread poller([&] {
        while (!stop)
            look_everywhere();
    });
    WatchingSeam seam([&](FsStep) { look_everywhere(); }, c.force_restore);
    TransferResult const result = transfer_item(source, dest, c.mode, seam);
    stop = true;
    poller.join();
    umask(old_umask);

    EXPECT_THAT(watch.faults(), ::testing::IsEmpty());
    EXPECT_GT(watch.staging_seen(), 0) << "the watch never saw the copy under way";
    if (c.force_restore) {
        ASSERT_FALSE(result) << "the forced placement failure was not reported";
        EXPECT_THAT(result.error(), ::testing::HasSubstr("Input/output error"));
        EXPECT_EQ(snapshot(source), original) << "the restored source differs";
        EXPECT_THAT(names_in(dest), ::testing::IsEmpty());
    } else {
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(snapshot(*result), original);
    }
    std::cout << "[ private  ] " << c.name << ": " << watch.scans() << " scans, staging seen " << watch.staging_seen()
              << " times\n";
}

INSTANTIATE_TEST_SUITE_P(Faults, PrivateCopy,
    ::testing::Values(PrivateCase { "copy_file", false, 0, TransferMode::Copy, false },
        PrivateCase { "copy_folder", true, 0700, TransferMode::Copy, false },
        PrivateCase { "copy_open_folder", true, 0755, TransferMode::Copy, false },
        PrivateCase { "move_restored_file", false, 0, TransferMode::Move, true },
        PrivateCase { "move_restored_folder", true, 0755, TransferMode::Move, true }),
    [](auto const& info) { return std::string(info.param.name); });

}
}
