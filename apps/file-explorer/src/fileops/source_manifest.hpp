// What a move copied of its source, item by item, and the checks that use it: before the moved-aside
// source is deleted it must still hold exactly that, and only that is deleted.
#pragma once

#include "fileops/fs_seam.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace file_explorer::fileops {

class SourceManifest {
public:
    static constexpr std::size_t no_parent = SIZE_MAX;

    // Records an item as it was when copied; the first one recorded is the copied item itself.
    std::size_t add(std::size_t parent, std::string const& name, struct stat const& st);
    std::optional<std::size_t> find(std::size_t parent, std::string const& name) const;
    // Same item and type, and for anything but a folder the same size, modification and change
    // time. The root's change time is not compared: moving it aside changes it.
    bool unchanged(std::size_t node, struct stat const& st) const;
    std::size_t children(std::size_t node) const { return m_nodes[node].children; }
    bool empty() const { return m_nodes.empty(); }
    void clear();

private:
    struct Node {
        dev_t dev = 0;
        ino_t ino = 0;
        mode_t type = 0;
        off_t size = 0;
        timespec mtime {};
        timespec ctime {};
        std::size_t children = 0;
    };
    std::vector<Node> m_nodes;
    std::map<std::pair<std::size_t, std::string>, std::size_t> m_index;
};

// Whether name in dir holds exactly what the manifest recorded: no item added, removed, replaced
// or changed. An item that cannot be read counts as changed.
bool holds_only_copied(FsSeam& seam, int dir, std::string const& name, SourceManifest const& manifest);

// Deletes what the manifest recorded below name in dir and leaves everything else (and the
// folders holding it) in place. 0 or an error code; kept tells whether anything was left.
[[nodiscard]] int remove_copied(FsSeam& seam, FsStep step, int dir, std::string const& name,
    SourceManifest const& manifest, bool& kept);

}
