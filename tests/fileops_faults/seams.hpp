// File-system seams for the fault tests: one that takes a name at the last moment, one that
// rejects no-replace renames, one that looks at the disk before every call of the engine.
#pragma once

#include "fault_fixture.hpp"

#include "fileops/fs_seam.hpp"
#include "fileops/names.hpp"
#include "fileops/transfer.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace fileops_faults {

using file_explorer::fileops::FsSeam;
using file_explorer::fileops::FsStep;

// Creates a file under the new name right before the first rename (or link) of `step`, the way
// another program could between the engine's inspection and its rename.
class SquatterSeam : public FsSeam {
public:
    explicit SquatterSeam(FsStep step, bool reject_no_replace = false)
        : m_step(step)
        , m_reject_no_replace(reject_no_replace)
    {
    }
    int renameat2(FsStep step, int olddirfd, char const* oldname, int newdirfd, char const* newname,
        unsigned flags) override
    {
        squat(step, newdirfd, newname);
        if (m_reject_no_replace && (flags & RENAME_NOREPLACE)) {
            errno = EINVAL;
            return -1;
        }
        return FsSeam::renameat2(step, olddirfd, oldname, newdirfd, newname, flags);
    }
    int linkat(FsStep step, int olddirfd, char const* oldname, int newdirfd, char const* newname, int flags) override
    {
        squat(step, newdirfd, newname);
        return FsSeam::linkat(step, olddirfd, oldname, newdirfd, newname, flags);
    }
    bool squatted() const { return m_inode != 0; }
    ino_t inode() const { return m_inode; }
    std::string const& name() const { return m_name; }
    static constexpr char content[] = "squatter\n";

private:
    void squat(FsStep step, int dirfd, char const* name)
    {
        if (step != m_step || squatted())
            return;
        int fd = ::openat(dirfd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        [[maybe_unused]] auto n = ::write(fd, content, sizeof content - 1);
        struct stat st {};
        ::fstat(fd, &st);
        ::close(fd);
        m_inode = st.st_ino;
        m_name = name;
    }
    FsStep m_step;
    bool m_reject_no_replace;
    ino_t m_inode = 0;
    std::string m_name;
};

// A file system that does not know RENAME_NOREPLACE, for when no FUSE mount can be made.
class NoReplaceRejectedSeam : public FsSeam {
public:
    int renameat2(FsStep step, int olddirfd, char const* oldname, int newdirfd, char const* newname,
        unsigned flags) override
    {
        if (flags & RENAME_NOREPLACE) {
            errno = EINVAL;
            return -1;
        }
        return FsSeam::renameat2(step, olddirfd, oldname, newdirfd, newname, flags);
    }
};

// Calls `look` before every call that can change the disk, so a check sees every state the
// engine passes through.
class ObserverSeam : public FsSeam {
public:
    explicit ObserverSeam(std::function<void(FsStep)> look)
        : m_look(std::move(look))
    {
    }
    int openat(FsStep s, int d, char const* n, int f, mode_t m) override { return m_look(s), FsSeam::openat(s, d, n, f, m); }
    int mkdirat(FsStep s, int d, char const* n, mode_t m) override { return m_look(s), FsSeam::mkdirat(s, d, n, m); }
    int renameat2(FsStep s, int od, char const* on, int nd, char const* nn, unsigned f) override
    {
        return m_look(s), FsSeam::renameat2(s, od, on, nd, nn, f);
    }
    int linkat(FsStep s, int od, char const* on, int nd, char const* nn, int f) override
    {
        return m_look(s), FsSeam::linkat(s, od, on, nd, nn, f);
    }
    int unlinkat(FsStep s, int d, char const* n, int f) override { return m_look(s), FsSeam::unlinkat(s, d, n, f); }
    int symlinkat(FsStep s, char const* t, int d, char const* n) override { return m_look(s), FsSeam::symlinkat(s, t, d, n); }
    ssize_t copy_file_range(FsStep s, int i, int o, size_t l) override { return m_look(s), FsSeam::copy_file_range(s, i, o, l); }
    ssize_t write(FsStep s, int fd, void const* b, size_t n) override { return m_look(s), FsSeam::write(s, fd, b, n); }
    int fchmod(FsStep s, int fd, mode_t m) override { return m_look(s), FsSeam::fchmod(s, fd, m); }
    int fsync(FsStep s, int fd) override { return m_look(s), FsSeam::fsync(s, fd); }

private:
    std::function<void(FsStep)> m_look;
};

// Rename in place, copy placement and move by rename, each raced by a SquatterSeam that takes
// the wanted name at the last moment: the squatter must survive untouched and the item must land
// whole under the next name (or, for a rename, stay where it was).
inline void expect_last_moment_names_kept(fs::path const& src, fs::path const& dest_parent, bool reject_no_replace)
{
    using namespace file_explorer::fileops;
    struct Case {
        char const* label;
        FsStep step;
    };
    fs::path const dest = dest_parent / "race";
    for (auto const& c : { Case { "rename", FsStep::Rename }, Case { "copy placement", FsStep::Placement },
             Case { "move by rename", FsStep::DirectRename } }) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dest);
        fs::create_directories(dest);
        write_file(src / "f.txt", c.label);
        auto const incoming = snapshot(src / "f.txt");
        SquatterSeam squatter(c.step, reject_no_replace);
        fs::path result;
        if (c.step == FsStep::Rename) {
            fs::rename(src / "f.txt", dest / "f.txt");
            auto r = rename_item(dest / "f.txt", "g.txt", squatter);
            EXPECT_FALSE(r) << "renamed over an item created at the last moment";
            result = dest / "f.txt";
        } else {
            auto r = transfer_item(src / "f.txt", dest, c.step == FsStep::Placement ? TransferMode::Copy : TransferMode::Move,
                squatter);
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(r->native(), (dest / "f 2.txt").string());
            result = *r;
        }
        ASSERT_TRUE(squatter.squatted()) << "the seam never saw the rename it was meant to race";
        fs::path const squatted = dest / squatter.name();
        struct stat st {};
        ASSERT_EQ(lstat(squatted.c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, squatter.inode()) << "the item created at the last moment was replaced";
        auto const kept = snapshot(squatted);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->at("").size, sizeof SquatterSeam::content - 1);
        EXPECT_EQ(snapshot(result), incoming);
        fs::remove(src / "f.txt");
    }
    fs::remove_all(dest);
}

}
