/*
 * Tracks a walk's folders as frames of descriptor, device and inode. push releases the previous
 * deepest descriptor once past the held limit, and pop reopens a released parent and verifies it.
 */
#include "platform/fs/folder_chain.hpp"

#include "platform/fs/fs_error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform::fs {

namespace {

// Folders nearest the start keep their descriptors: most trees are shallower than this, and
// then nothing is ever reopened.
constexpr std::size_t held_levels = 16;

}

FolderChain::FolderChain(FsSeam& seam, FsStep step, int base)
    : m_seam(seam)
    , m_step(step)
    , m_base(base)
{
}

int FolderChain::top() const { return m_frames.empty() ? m_base : m_frames.back().fd.get(); }

void FolderChain::push(Fd folder, struct stat const& st)
{
    // With 18 frames, indices 0–14 and 17 stay open, which is at most held_levels descriptors.
    if (m_frames.size() >= held_levels)
        m_frames.back().fd.reset();
    m_frames.push_back({ std::move(folder), st.st_dev, st.st_ino });
}

int FolderChain::pop()
{
    // The child stays open until pop returns, since its ".." is the only way back to a released
    // parent.
    Fd const child = std::move(m_frames.back().fd);
    m_frames.pop_back();
    if (m_frames.empty() || m_frames.back().fd.valid())
        return 0;
    Frame& parent = m_frames.back();
    Fd reopened(m_seam.openat(m_step, child.get(), "..", O_RDONLY | O_DIRECTORY));
    if (!reopened.valid())
        return errno;
    struct stat st {};
    if (m_seam.fstat(m_step, reopened.get(), &st) != 0)
        return errno;
    if (st.st_dev != parent.dev || st.st_ino != parent.ino)
        return folder_moved;
    parent.fd = std::move(reopened);
    return 0;
}

}
