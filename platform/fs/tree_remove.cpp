#include "platform/fs/tree_remove.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::fs {

namespace {

constexpr mode_t permission_bits = 07777;

bool ours_and_closed(struct stat const& st)
{
    return st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU;
}

}

Walk TreeRemover::remove_non_folder(int parent, std::string const& name)
{
    if (m_seam.unlinkat(m_step, parent, name.c_str(), 0) != 0)
        return failed(errno, parent, name);
    return Walk::Next;
}

Walk TreeRemover::item(int parent, std::string const& name, struct stat const& st, std::size_t depth)
{
    m_depth = depth;
    if (keep(name, st, depth))
        return Walk::Next;
    return S_ISDIR(st.st_mode) ? Walk::Descend : remove_non_folder(parent, name);
}

Walk TreeRemover::open(int parent, std::string const& name, struct stat const& st, Fd& out)
{
    int const flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
    out = Fd(m_seam.openat(m_step, parent, name.c_str(), flags));
    if (!out.valid() && errno == EACCES && ours_and_closed(st)) {
        // An unreadable folder of ours: give the owner access through a handle on the item
        // itself, after checking it is still that folder. A name-based chmod would follow a link
        // swapped in meanwhile and change whatever it points to.
        Fd handle(m_seam.openat(m_step, parent, name.c_str(), O_PATH | O_NOFOLLOW));
        struct stat held {};
        if (handle.valid() && m_seam.fstat(m_step, handle.get(), &held) == 0 && S_ISDIR(held.st_mode)
            && held.st_dev == st.st_dev && held.st_ino == st.st_ino)
            m_seam.chmod_handle(m_step, handle.get(), (held.st_mode & permission_bits) | S_IRWXU);
        out = Fd(m_seam.openat(m_step, parent, name.c_str(), flags));
    }
    if (!out.valid()) {
        int const error = errno;
        // Replaced by a link or a file since its status was read: delete that instead.
        struct stat again {};
        if ((error == ELOOP || error == ENOTDIR)
            && m_seam.fstatat(m_step, parent, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0
            && !S_ISDIR(again.st_mode))
            return keep(name, again, m_depth) ? Walk::Next : remove_non_folder(parent, name);
        return failed(error, parent, name);
    }
    struct stat opened {};
    // Emptying needs write and search permission on the folder itself.
    if (m_seam.fstat(m_step, out.get(), &opened) == 0 && ours_and_closed(opened))
        m_seam.fchmod(m_step, out.get(), (opened.st_mode & permission_bits) | S_IRWXU);
    return Walk::Descend;
}

Walk TreeRemover::left(int parent, std::string const& name, std::size_t)
{
    if (m_seam.unlinkat(m_step, parent, name.c_str(), AT_REMOVEDIR) != 0)
        return failed(errno, parent, name);
    return Walk::Next;
}

Walk TreeRemover::failed(int error, int parent, std::string const& name)
{
    if (error == ENOENT)
        return Walk::Next;
    return TreeVisitor::failed(error, parent, name);
}

int remove_tree(FsSeam& seam, FsStep step, int dir, std::string const& name)
{
    TreeRemover remover(seam, step);
    walk_tree(dir, name, remover);
    return remover.error();
}

}
