/*
 * Walks a tree depth-first with an explicit stack. run visits the starting item, and each folder
 * entered pushes a Level holding its names, read once, while its open descriptor goes onto the
 * folder chain. The loop then visits the next name of the innermost level, always passing
 * m_chain.top() as the parent, and leaves the level when its names run out. A Stop from any hook
 * ends the walk, and failures go to the visitor's failed().
 */
#include "platform/fs/tree_walk.hpp"

#include "platform/fs/folder_chain.hpp"
#include "platform/fs/fs_error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <vector>

namespace platform::fs {

Walk TreeVisitor::open(int parent, std::string const& name, struct stat const&, Fd& out)
{
    out = Fd(m_seam.openat(m_step, parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    return out.valid() ? Walk::Descend : failed(errno, parent, name);
}

namespace {

// One folder being walked: its name in its parent and the names still to visit.
struct Level {
    std::string name;
    std::vector<std::string> names;
    // Index of the next name to visit; once it equals names.size(), the folder is left.
    std::size_t next = 0;
};

class Walker {
public:
    Walker(int dir, TreeVisitor& visitor)
        : m_visitor(visitor)
        , m_chain(visitor.seam(), visitor.step(), dir)
    {
    }

    bool run(std::string const& name);

private:
    bool visit(int parent, std::string const& name);
    bool enter(int parent, std::string const& name, struct stat const& st);
    bool leave();

    TreeVisitor& m_visitor;
    FolderChain m_chain;
    std::vector<Level> m_levels;
};

bool Walker::visit(int parent, std::string const& name)
{
    struct stat st {};
    if (m_visitor.seam().fstatat(m_visitor.step(), parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return m_visitor.failed(errno, parent, name) != Walk::Stop;
    // Depth is the number of open levels: 0 for the starting item, 1 for its children.
    switch (m_visitor.item(parent, name, st, m_levels.size())) {
    case Walk::Stop: return false;
    // Descend for an item that is not a folder is treated as Next.
    case Walk::Descend: return S_ISDIR(st.st_mode) ? enter(parent, name, st) : true;
    case Walk::Next: return true;
    }
    return true;
}

bool Walker::enter(int parent, std::string const& name, struct stat const& st)
{
    Fd folder;
    if (Walk const opened = m_visitor.open(parent, name, st, folder); opened != Walk::Descend)
        return opened != Walk::Stop;
    // The name may have been given to another item since its status was read.
    struct stat own {};
    if (m_visitor.seam().fstat(m_visitor.step(), folder.get(), &own) != 0)
        return m_visitor.failed(errno, parent, name) != Walk::Stop;
    // Compared with the status read in visit(); a different type, device or inode means the name
    // now holds another item, reported as item_changed.
    if (!S_ISDIR(own.st_mode) || own.st_dev != st.st_dev || own.st_ino != st.st_ino)
        return m_visitor.failed(item_changed, parent, name) != Walk::Stop;
    Level level { name, {}, 0 };
    if (m_visitor.seam().read_names(m_visitor.step(), folder.get(), level.names) != 0)
        return m_visitor.failed(errno, parent, name) != Walk::Stop;
    if (m_visitor.entered(folder.get(), name, own, m_levels.size()) == Walk::Stop)
        return false;
    // Pushed only after opening, the identity check, reading the names and entered() all succeed,
    // so a folder that fails is never walked or left.
    m_chain.push(std::move(folder), own);
    m_levels.push_back(std::move(level));
    return true;
}

bool Walker::leave()
{
    // Taken before popping; with one level open it is 0, the depth the folder had when item() saw
    // it.
    std::size_t const depth = m_levels.size() - 1;
    if (m_visitor.leave(m_chain.top(), depth) == Walk::Stop)
        return false;
    std::string const name = std::move(m_levels.back().name);
    m_levels.pop_back();
    // When the pop fails, failed() is told and the walk ends whatever it answers.
    if (int const error = m_chain.pop())
        return m_visitor.failed(error, m_chain.top(), name), false;
    return m_visitor.left(m_chain.top(), name, depth) != Walk::Stop;
}

bool Walker::run(std::string const& name)
{
    if (!visit(m_chain.top(), name))
        return false;
    while (!m_levels.empty()) {
        Level& level = m_levels.back();
        if (level.next == level.names.size()) {
            if (!leave())
                return false;
            continue;
        }
        // A copy: entering a child may grow m_levels and move the level.
        std::string const child = level.names[level.next++];
        if (!visit(m_chain.top(), child))
            return false;
    }
    return true;
}

}

bool walk_tree(int dir, std::string const& name, TreeVisitor& visitor)
{
    Walker walker(dir, visitor);
    return walker.run(name);
}

}
