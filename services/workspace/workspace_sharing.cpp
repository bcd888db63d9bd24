// What the share services ask of the tree: a record's path and kind, found by its id.
#include "workspace.hpp"

namespace workspace {

std::optional<Workspace::SharedItem> Workspace::shared_item(Id const& record)
{
    std::lock_guard lock(m_mutex);
    for (auto const& [ino, n] : m_nodes)
        if (n->id == record && !n->unlinked && ino != root_ino)
            return SharedItem { path_of(*n), n->kind };
    return std::nullopt;
}

}
