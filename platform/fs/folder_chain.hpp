// The open folders from a walk's starting point down to the folder being worked on, holding a
// bounded number of descriptors however deep the walk goes.
#pragma once

#include "platform/fs/fd.hpp"
#include "platform/fs/fs_seam.hpp"

#include <cstddef>
#include <sys/types.h>
#include <vector>

namespace platform::fs {

// Only the first few folders and the deepest one keep their descriptors. Going back up past a
// released one reopens it through ".." of its child and checks that it is still the same folder
// (device and inode), so a folder moved away meanwhile ends the walk instead of leading it
// somewhere else.
class FolderChain {
public:
    // base: the folder the walk starts in; borrowed, never closed.
    FolderChain(FsSeam& seam, FsStep step, int base);

    int top() const;
    std::size_t depth() const { return m_frames.size(); }
    // Enters a folder opened below top(); st is the opened folder's own status.
    void push(Fd folder, struct stat const& st);
    // Goes back to the parent of top(): 0, an errno value or folder_moved.
    [[nodiscard]] int pop();

private:
    struct Frame {
        Fd fd;
        dev_t dev = 0;
        ino_t ino = 0;
    };
    FsSeam& m_seam;
    FsStep m_step;
    int m_base;
    std::vector<Frame> m_frames;
};

}
