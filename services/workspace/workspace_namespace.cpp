// Names and attributes of items: lookups, creation, removal, renames and attribute changes.
#include "names.hpp"
#include "workspace.hpp"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

namespace workspace {

// Implements namespace requests on the tree under `m_mutex`: lookups, attributes, symlink targets,
// listings, creation, removal, renames and attribute changes. `make` checks the name and parent,
// then `make_locked` creates working content and a catalog record before adopting the node.
// `remove` and `rename` log a Delete with `note_change` before `forget_item` takes an item out of
// the catalog and its parent, while its node stays reachable for open handles. Each change touches
// the parent folder's times and calls `changed()`. `setattr` handles a size change first,
// committing at once when there is no handle, then applies the other fields under a fresh lock.
Outcome<struct stat> Workspace::lookup(Ino parent, std::string_view name)
{
    std::lock_guard lock(m_mutex);
    Node* folder = node(parent);
    if (!folder)
        return fail(ENOENT);
    if (folder->kind != Kind::Folder)
        return fail(ENOTDIR);
    if (name.size() > 255)
        return fail(ENAMETOOLONG);
    Node* n = child(*folder, name);
    if (!n)
        return fail(ENOENT);
    return stat_of(*n);
}

Outcome<struct stat> Workspace::getattr(Ino ino, Handle const*)
{
    std::lock_guard lock(m_mutex);
    Node* n = node(ino);
    if (!n)
        return fail(ENOENT);
    return stat_of(*n);
}

Outcome<struct stat> Workspace::make(Ino parent, std::string_view name, Kind kind, std::uint32_t mode, Creator creator,
    std::string_view link_target)
{
    // The name is checked before taking the lock, so a bad name fails without touching the tree.
    if (int err = name_error(name))
        return fail(err);
    std::lock_guard lock(m_mutex);
    Node* folder = node(parent);
    // An unlinked folder can still be reached by its inode through open handles, but nothing may
    // be created inside it.
    if (!folder || folder->unlinked)
        return fail(ENOENT);
    if (folder->kind != Kind::Folder)
        return fail(ENOTDIR);
    auto made = make_locked(*folder, name, kind, mode, creator, link_target);
    if (!made)
        return fail(made.error());
    Node const& n = **made;
    // A file is published with its first version, recorded when it is closed.
    if (kind != Kind::File)
        note_change({ .op = LogOp::Create, .record = n.id, .kind = n.kind, .mode = n.mode, .link_target = n.link_target,
            .placement = placement_of(n) });
    return stat_of(n);
}

Outcome<Node*> Workspace::make_locked(Node& folder, std::string_view name, Kind kind, std::uint32_t mode, Creator creator,
    std::string_view link_target)
{
    // A name already in the folder gives EEXIST before anything is created.
    if (child(folder, name))
        return fail(EEXIST);
    auto const now = now_ns();
    Record r;
    r.id = random_id();
    r.parent = folder.id;
    r.name = std::string(name);
    r.kind = kind;
    // Only permission, set-id and sticky bits are kept; any file-type bits in `mode` are dropped.
    r.mode = mode & 07777;
    r.uid = creator.uid;
    r.gid = creator.gid;
    r.mtime_ns = r.ctime_ns = r.atime_ns = now;
    r.link_target = std::string(link_target);
    if (kind == Kind::File) {
        // The working file is created before the catalog record, so that a failed save can drop it
        // again without leaving a record pointing at missing content.
        if (auto made = m_content->create_working(r.id); !made) {
            spdlog::error("{}", made.error());
            return fail(EIO);
        }
    }
    if (auto saved = m_catalog->save(r); !saved) {
        spdlog::error("{}", saved.error());
        m_content->drop_working(r.id);
        return fail(EIO);
    }
    Node& n = adopt(std::move(r), folder.ino);
    touch_folder(folder, now);
    changed();
    return &n;
}

// Takes an item out of the tree (its versions stay in the catalog); open handles keep working.
void Workspace::forget_item(Node& n, std::int64_t now)
{
    if (auto r = m_catalog->remove(n.id); !r)
        spdlog::error("{}: {}", path_of(n), r.error());
    // The node is erased from its parent's children and marked unlinked, but stays in `m_nodes`
    // for handles that still use its inode.
    m_nodes.at(n.parent_ino)->children.erase(n.name);
    n.unlinked = true;
    // Erasing the id from `m_by_record` keeps lookups by record from finding an item that is no
    // longer in the tree.
    m_by_record.erase(n.id);
    n.ctime_ns = now;
    if (n.kind == Kind::File)
        m_content->drop_working(n.id);
}

Outcome<void> Workspace::remove(Ino parent, std::string_view name, bool folder)
{
    std::lock_guard lock(m_mutex);
    Node* p = node(parent);
    if (!p)
        return fail(ENOENT);
    if (p->kind != Kind::Folder)
        return fail(ENOTDIR);
    Node* n = child(*p, name);
    if (!n)
        return fail(ENOENT);
    if (folder && n->kind != Kind::Folder)
        return fail(ENOTDIR);
    if (!folder && n->kind == Kind::Folder)
        return fail(EISDIR);
    // Only folders have children, so this refuses removing a folder that is not empty.
    if (!n->children.empty())
        return fail(ENOTEMPTY);
    auto const now = now_ns();
    // The Delete is logged before `forget_item`, carrying the version this device last saw.
    note_change({ .op = LogOp::Delete, .record = n->id, .kind = n->kind, .seen_version = n->version });
    forget_item(*n, now);
    touch_folder(*p, now);
    changed();
    return {};
}

Outcome<void> Workspace::rename(Ino parent, std::string_view name, Ino new_parent, std::string_view new_name, unsigned flags)
{
    // Only RENAME_NOREPLACE is accepted; any other flag bit gives EINVAL.
    if (flags & ~unsigned(RENAME_NOREPLACE))
        return fail(EINVAL);
    if (int err = name_error(new_name))
        return fail(err);
    std::lock_guard lock(m_mutex);
    Node* from = node(parent);
    Node* to = node(new_parent);
    if (!from || !to || to->unlinked)
        return fail(ENOENT);
    if (from->kind != Kind::Folder || to->kind != Kind::Folder)
        return fail(ENOTDIR);
    Node* n = child(*from, name);
    if (!n)
        return fail(ENOENT);
    // A folder cannot be moved into itself or below itself, which would cut its subtree off from
    // the root.
    if (n->kind == Kind::Folder && is_below(*to, n->ino))
        return fail(EINVAL);
    auto const now = now_ns();
    if (Node* target = child(*to, new_name)) {
        // Renaming an item onto its own entry succeeds without changing anything.
        if (target == n)
            return {};
        if (flags & RENAME_NOREPLACE)
            return fail(EEXIST);
        if (n->kind == Kind::Folder && target->kind != Kind::Folder)
            return fail(ENOTDIR);
        if (n->kind != Kind::Folder && target->kind == Kind::Folder)
            return fail(EISDIR);
        if (!target->children.empty())
            return fail(ENOTEMPTY);
        // A replaced target is logged as deleted and forgotten before the moved item takes its
        // name.
        note_change({ .op = LogOp::Delete, .record = target->id, .kind = target->kind, .seen_version = target->version });
        forget_item(*target, now);
    }
    // The placement is captured before the fields change, so the Move entry carries both the old
    // and the new place.
    Placement const was = placement_of(*n);
    // The child entry is erased under the old name before `n->name` is overwritten.
    from->children.erase(n->name);
    n->name = std::string(new_name);
    n->parent = to->id;
    n->parent_ino = to->ino;
    n->ctime_ns = now;
    to->children.emplace(n->name, n->ino);
    save(*n);
    note_change({ .op = LogOp::Move, .record = n->id, .kind = n->kind, .placement = placement_of(*n), .from = was });
    touch_folder(*from, now);
    if (to != from)
        touch_folder(*to, now);
    changed();
    return {};
}

Outcome<std::string> Workspace::readlink(Ino ino)
{
    std::lock_guard lock(m_mutex);
    Node* n = node(ino);
    if (!n)
        return fail(ENOENT);
    if (n->kind != Kind::Symlink)
        return fail(EINVAL);
    return n->link_target;
}

Outcome<std::vector<DirItem>> Workspace::list(Ino ino)
{
    std::lock_guard lock(m_mutex);
    Node* n = node(ino);
    if (!n)
        return fail(ENOENT);
    if (n->kind != Kind::Folder)
        return fail(ENOTDIR);
    std::vector<DirItem> items;
    items.reserve(n->children.size());
    for (auto const& [name, child_ino] : n->children)
        items.push_back({ name, stat_of(*m_nodes.at(child_ino)) });
    return items;
}

Outcome<struct stat> Workspace::setattr(Ino ino, AttrChange const& change, Handle* handle)
{
    if (change.size) {
        if (!handle) {
            // A truncate by path is a whole change of content: fetched first, recorded at once.
            if (auto here = ensure_resident(ino); !here)
                return fail(here.error());
        }
        std::unique_lock lock(m_mutex);
        Node* n = node(ino);
        if (!n)
            return fail(ENOENT);
        if (n->kind == Kind::Folder)
            return fail(EISDIR);
        if (n->kind != Kind::File)
            return fail(EINVAL);
        // With a handle the open descriptor is cut; otherwise the working file is cut by path.
        int const rc = handle ? ::ftruncate(handle->fd, off_t(*change.size))
                              : ::truncate(m_content->working_path(n->id).c_str(), off_t(*change.size));
        if (rc != 0)
            return fail(errno);
        // Cutting a file to the size it has (an opening O_TRUNC of an empty file) changes its times only.
        bool const changed = n->size != *change.size;
        n->size = *change.size;
        n->mtime_ns = n->ctime_ns = now_ns();
        if (changed) {
            // Only a real size change bumps `write_generation` and marks the file dirty.
            ++n->write_generation;
            n->dirty = true;
        }
        save(*n);
        // Marking the handle as written leaves the version to be recorded when the handle is
        // closed.
        if (handle && changed)
            handle->written = true;
        lock.unlock();
        if (!handle) {
            if (auto r = commit(ino); !r)
                return fail(r.error());
        }
    }
    std::lock_guard lock(m_mutex);
    Node* n = node(ino);
    if (!n)
        return fail(ENOENT);
    bool touched = false;
    if (change.mode) {
        // Permission bits reach the other devices; set-id and sticky bits stay on this one.
        if ((*change.mode & 0777u) != (n->mode & 0777u) && !n->unlinked && n->kind != Kind::Symlink) {
            n->mode_set_ms = now_ms();
            n->mode_set_by = m_options.device;
            // Only the permission bits are logged, stamped with the same time and device kept on
            // the node.
            note_change({ .op = LogOp::Mode, .record = n->id, .kind = n->kind, .mode = *change.mode & 0777u,
                .time_ms = n->mode_set_ms });
        }
        // The node itself keeps the set-id and sticky bits too.
        n->mode = *change.mode & 07777;
        touched = true;
    }
    if (change.uid) {
        n->uid = *change.uid;
        touched = true;
    }
    if (change.gid) {
        n->gid = *change.gid;
        touched = true;
    }
    if (change.mtime_ns) {
        n->mtime_ns = *change.mtime_ns;
        touched = true;
    }
    if (change.atime_ns) {
        n->atime_ns = *change.atime_ns;
        touched = true;
    }
    // Any changed field moves ctime; an unlinked node is not saved because its catalog record was
    // removed.
    if (touched) {
        n->ctime_ns = now_ns();
        if (!n->unlinked)
            save(*n);
    }
    return stat_of(*n);
}

}
