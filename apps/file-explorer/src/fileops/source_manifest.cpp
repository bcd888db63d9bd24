/*
 * Records each item a move copies as a node in a flat vector, with an index from (parent node,
 * name) to node, and replays a directory walk of the moved-aside source against it. ManifestCursor
 * keeps a stack of open folders and counts how many recorded children the walk meets in each one.
 * CopiedChecker stops the walk at the first unrecorded, changed or missing item. CopiedRemover
 * deletes matching items and marks everything else as kept. Both expect a folder's item or keep
 * call to come right before its entered call, so m_pending carries the node just located into the
 * folder opened next.
 */
#include "fileops/source_manifest.hpp"

#include "platform/fs/tree_remove.hpp"

#include <cerrno>

namespace file_explorer::fileops {

using platform::fs::Walk;

std::size_t SourceManifest::add(std::size_t parent, std::string const& name, struct stat const& st)
{
    // Node numbers are vector positions, so the first item added is node 0. locate treats node 0
    // as the walked root.
    std::size_t const node = m_nodes.size();
    // Only the S_IFMT type bits of the mode are stored, so a permission change alone never makes
    // an item count as changed. children starts at 0 and grows as items are added under it.
    m_nodes.push_back({ st.st_dev, st.st_ino, st.st_mode & S_IFMT, st.st_size, st.st_mtim, st.st_ctim, 0 });
    // The root is added with no_parent and is never indexed by name; it is reached only as node 0.
    if (parent != no_parent) {
        ++m_nodes[parent].children;
        // emplace leaves an existing (parent, name) entry in place. A second add with the same
        // pair still raises the parent's child count but does not change what find returns.
        m_index.emplace(std::pair(parent, name), node);
    }
    return node;
}

std::optional<std::size_t> SourceManifest::find(std::size_t parent, std::string const& name) const
{
    // The key is the parent node plus the exact name bytes.
    auto const found = m_index.find(std::pair(parent, name));
    if (found == m_index.end())
        return std::nullopt;
    return found->second;
}

bool SourceManifest::unchanged(std::size_t node, struct stat const& st) const
{
    auto const same = [](timespec a, timespec b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    Node const& n = m_nodes[node];
    // Device, inode and type together identify the object. An item deleted and recreated under the
    // same name gets a different inode and fails here.
    if (n.dev != st.st_dev || n.ino != st.st_ino || n.type != (st.st_mode & S_IFMT))
        return false;
    // A folder's own times change with every name added or removed inside; its names are compared
    // one by one instead.
    if (S_ISDIR(st.st_mode))
        return true;
    // Skipping ctime only for node 0 keeps the rename into quarantine from counting as a change.
    // For a file rewritten to the same size with its mtime set back, the changed ctime still makes
    // this false.
    return n.size == st.st_size && same(n.mtime, st.st_mtim) && (node == 0 || same(n.ctime, st.st_ctim));
}

void SourceManifest::clear()
{
    // Both containers are cleared together, so node numbers restart at 0 and no index entry points
    // past the vector.
    m_nodes.clear();
    m_index.clear();
}

namespace {

// Follows a walk through the manifest: the node of the folder being walked, and how many of its
// children were seen.
class ManifestCursor {
public:
    explicit ManifestCursor(SourceManifest const& manifest)
        : m_manifest(manifest)
    {
    }
    // The node of an item of the current folder (or the root), or nothing when not recorded.
    std::optional<std::size_t> locate(std::string const& name, std::size_t depth)
    {
        // The root is matched by position, not by name, so walking it under the quarantine name
        // still finds node 0. An empty manifest has no root to match.
        if (depth == 0)
            return m_manifest.empty() ? std::nullopt : std::optional<std::size_t>(0);
        // depth above 0 means an entered folder is open, so m_open is not empty here.
        return m_manifest.find(m_open.back().node, name);
    }
    // Only children that were found and matched are counted.
    void seen() { ++m_open.back().seen; }
    void enter(std::size_t node) { m_open.push_back({ node, 0 }); }
    // Leaves the current folder: whether every recorded child was seen.
    bool leave()
    {
        // Counting is enough because each counted child was found by a distinct name in the index.
        // A folder recorded with 3 children whose walk matches only 2 has lost one, so this
        // returns false.
        bool const complete = m_open.back().seen == m_manifest.children(m_open.back().node);
        m_open.pop_back();
        return complete;
    }

private:
    // One entry per folder the walk is inside: its node and how many recorded children have been
    // met so far.
    struct Open {
        std::size_t node;
        std::size_t seen;
    };
    SourceManifest const& m_manifest;
    std::vector<Open> m_open;
};

class CopiedChecker : public platform::fs::TreeVisitor {
public:
    CopiedChecker(FsSeam& seam, SourceManifest const& manifest)
        : TreeVisitor(seam, FsStep::QuarantineCheck)
        , m_manifest(manifest)
        , m_cursor(manifest)
    {
    }
    // An item that is not recorded or not unchanged stops the whole walk. The root at depth 0 is
    // not counted as seen, because it belongs to no open folder.
    Walk item(int, std::string const& name, struct stat const& st, std::size_t depth) override
    {
        auto const node = m_cursor.locate(name, depth);
        if (!node || !m_manifest.unchanged(*node, st))
            return Walk::Stop;
        if (depth > 0)
            m_cursor.seen();
        // Saved for entered, which opens this node if the item turns out to be a folder.
        m_pending = *node;
        // Only folders are descended into; their children are checked one by one.
        return S_ISDIR(st.st_mode) ? Walk::Descend : Walk::Next;
    }
    Walk entered(int, std::string const&, struct stat const&, std::size_t) override
    {
        m_cursor.enter(m_pending);
        return Walk::Next;
    }
    // A folder whose walk met fewer children than recorded has lost some, and that stops the walk
    // as well.
    Walk leave(int, std::size_t) override { return m_cursor.leave() ? Walk::Next : Walk::Stop; }

private:
    SourceManifest const& m_manifest;
    ManifestCursor m_cursor;
    std::size_t m_pending = 0;
};

class CopiedRemover : public platform::fs::TreeRemover {
public:
    CopiedRemover(FsSeam& seam, FsStep step, SourceManifest const& manifest)
        : TreeRemover(seam, step)
        , m_manifest(manifest)
        , m_cursor(manifest)
    {
    }
    Walk entered(int, std::string const&, struct stat const&, std::size_t) override
    {
        m_cursor.enter(m_pending);
        return Walk::Next;
    }
    Walk leave(int, std::size_t) override
    {
        // The completeness result is ignored here: missing children only mean there is less to
        // delete.
        m_cursor.leave();
        return Walk::Next;
    }
    // A folder still holding what was kept cannot be deleted, and is kept with it.
    Walk failed(int error, int parent, std::string const& name) override
    {
        // Removing a folder that still holds kept items fails with ENOTEMPTY, or with EEXIST on
        // some systems. That is recorded as kept, not as an error, and the walk goes on. Any other
        // error goes to TreeRemover.
        if (error == ENOTEMPTY || error == EEXIST) {
            m_kept = true;
            return Walk::Next;
        }
        return TreeRemover::failed(error, parent, name);
    }
    bool kept() const { return m_kept; }

protected:
    // Returning true leaves the item in place: anything unrecorded or changed is kept. Returning
    // false lets the remover delete it, and m_pending is set in case it is a folder that gets
    // entered.
    bool keep(std::string const& name, struct stat const& st, std::size_t depth) override
    {
        auto const node = m_cursor.locate(name, depth);
        if (!node || !m_manifest.unchanged(*node, st)) {
            m_kept = true;
            return true;
        }
        m_pending = *node;
        return false;
    }

private:
    SourceManifest const& m_manifest;
    ManifestCursor m_cursor;
    std::size_t m_pending = 0;
    bool m_kept = false;
};

}

bool holds_only_copied(FsSeam& seam, int dir, std::string const& name, SourceManifest const& manifest)
{
    CopiedChecker checker(seam, manifest);
    // Any Stop from the checker ends the walk, and walk_tree's result is the answer.
    return platform::fs::walk_tree(dir, name, checker);
}

int remove_copied(FsSeam& seam, FsStep step, int dir, std::string const& name, SourceManifest const& manifest,
    bool& kept)
{
    CopiedRemover remover(seam, step, manifest);
    platform::fs::walk_tree(dir, name, remover);
    // kept is read only after the walk has finished, so it covers the whole tree.
    kept = remover.kept();
    // The remover's error code, 0 when no unexpected failure occurred.
    return remover.error();
}

}
