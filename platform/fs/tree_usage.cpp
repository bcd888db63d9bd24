/*
 * Sums the allocated size of a tree with a visitor that adds each item's blocks, descends into
 * every folder and skips whatever fails.
 */
#include "platform/fs/tree_usage.hpp"

#include "platform/fs/tree_walk.hpp"

namespace platform::fs {

namespace {

class UsageCounter : public TreeVisitor {
public:
    using TreeVisitor::TreeVisitor;

    Walk item(int, std::string const&, struct stat const& st, std::size_t) override
    {
        // st_blocks counts 512-byte units, so a 3-block file adds 1536.
        m_total += static_cast<std::uint64_t>(st.st_blocks) * 512;
        return S_ISDIR(st.st_mode) ? Walk::Descend : Walk::Next;
    }
    // Skipping every failure means a start item that does not exist gives a total of 0.
    Walk failed(int, int, std::string const&) override { return Walk::Next; }
    std::uint64_t total() const { return m_total; }

private:
    std::uint64_t m_total = 0;
};

}

std::uint64_t disk_usage(FsSeam& seam, int dir, std::string const& name)
{
    UsageCounter counter(seam, FsStep::Measure);
    walk_tree(dir, name, counter);
    return counter.total();
}

}
