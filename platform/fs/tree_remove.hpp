// Deletes an item with everything inside, never following a link and never changing the mode of
// anything but our own folders, which are made writable for the owner so they can be emptied.
#pragma once

#include "platform/fs/tree_walk.hpp"

namespace platform::fs {

// The walk behind remove_tree. A subclass may leave items in place by answering true from
// keep(); the folders that hold them then stay too.
class TreeRemover : public TreeVisitor {
public:
    using TreeVisitor::TreeVisitor;

    Walk item(int parent, std::string const& name, struct stat const& st, std::size_t depth) override;
    Walk open(int parent, std::string const& name, struct stat const& st, Fd& out) override;
    Walk left(int parent, std::string const& name, std::size_t depth) override;
    // A vanished item counts as deleted.
    Walk failed(int error, int parent, std::string const& name) override;

protected:
    virtual bool keep(std::string const& /*name*/, struct stat const& /*st*/, std::size_t /*depth*/) { return false; }

private:
    Walk remove_non_folder(int parent, std::string const& name);

    std::size_t m_depth = 0; // of the item last seen, for open()
};

// Deletes name in dir; an item that does not exist counts as deleted. 0 or an error code.
[[nodiscard]] int remove_tree(FsSeam& seam, FsStep step, int dir, std::string const& name);

}
