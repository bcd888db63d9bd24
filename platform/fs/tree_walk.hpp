// Walks every item below one item without recursion and without following links, so a tree of
// any depth is walked in constant stack and a bounded number of descriptors.
#pragma once

#include "platform/fs/fd.hpp"
#include "platform/fs/fs_seam.hpp"

#include <cstddef>
#include <string>
#include <sys/stat.h>

namespace platform::fs {

enum class Walk {
    Next,    // go on with the next item
    Descend, // (from item only) walk into this folder
    Stop,    // end the walk
};

// What a walk does at each item. Errors of the walk's own calls go to failed().
class TreeVisitor {
public:
    TreeVisitor(FsSeam& seam, FsStep step)
        : m_seam(seam)
        , m_step(step)
    {
    }
    virtual ~TreeVisitor() = default;

    // Every item, the starting item first (depth 0), a folder before its children. parent is the
    // folder holding the item; st its status, read without following links.
    virtual Walk item(int parent, std::string const& name, struct stat const& st, std::size_t depth) = 0;
    // Opens a folder the visitor descends into: Descend with out set, Next to skip it, Stop.
    // By default read-only without following links; a failure goes to failed().
    virtual Walk open(int parent, std::string const& name, struct stat const& st, Fd& out);
    // The folder is open and its names read; st is the open folder's own status.
    virtual Walk entered(int /*folder*/, std::string const& /*name*/, struct stat const& /*st*/, std::size_t /*depth*/)
    {
        return Walk::Next;
    }
    // Every child of the folder was walked; the folder is still open.
    virtual Walk leave(int /*folder*/, std::size_t /*depth*/) { return Walk::Next; }
    // After leaving a folder, from its parent.
    virtual Walk left(int /*parent*/, std::string const& /*name*/, std::size_t /*depth*/) { return Walk::Next; }
    // A failed call about name in parent: Next skips the item, Stop ends the walk. By default
    // the error is kept and the walk ends.
    virtual Walk failed(int error, int /*parent*/, std::string const& /*name*/)
    {
        m_error = error;
        return Walk::Stop;
    }

    // The error kept by failed(): 0, an errno value or a code of fs_error.hpp.
    int error() const { return m_error; }
    FsSeam& seam() const { return m_seam; }
    FsStep step() const { return m_step; }

protected:
    FsSeam& m_seam;
    FsStep m_step;
    int m_error = 0;
};

// Walks the item name in dir. False when a hook stopped the walk.
bool walk_tree(int dir, std::string const& name, TreeVisitor& visitor);

}
