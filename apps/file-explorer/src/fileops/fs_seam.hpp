// The file-system seam as the file operations name it, and the per-thread seam kept for code that
// does not pass one yet.
#pragma once

#include "platform/fs/fs_seam.hpp"

namespace file_explorer::fileops {

using platform::fs::FsSeam;
using platform::fs::FsStep;
using platform::fs::real_seam;
using platform::fs::step_name;

// The seam of this thread: the real calls unless a ScopedFsSeam is alive on it. Only for code
// that does not take a seam as a parameter yet (archive extraction and ZIP creation); everything
// else is handed its seam, so operations on different threads never share one.
FsSeam& fs();

// Installs a seam for the calling thread for its lifetime (tests only).
class ScopedFsSeam {
public:
    explicit ScopedFsSeam(FsSeam& seam);
    ~ScopedFsSeam();
    ScopedFsSeam(ScopedFsSeam const&) = delete;
    ScopedFsSeam& operator=(ScopedFsSeam const&) = delete;

private:
    FsSeam* m_previous;
};

}
