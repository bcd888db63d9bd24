/*
 * Keeps one seam pointer per thread: fs() returns it or the real seam, and each ScopedFsSeam
 * restores the one it replaced, so they nest.
 */
#include "fileops/fs_seam.hpp"

namespace file_explorer::fileops {

namespace {

thread_local FsSeam* t_current = nullptr;

}

FsSeam& fs() { return t_current ? *t_current : real_seam(); }

ScopedFsSeam::ScopedFsSeam(FsSeam& seam)
    : m_previous(t_current)
{
    t_current = &seam;
}

ScopedFsSeam::~ScopedFsSeam() { t_current = m_previous; }

}
