#include "content_store.hpp"
#include "replica_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace workspace {

namespace fs = std::filesystem;

namespace {

class FolderReplica final : public ReplicaStore {
public:
    explicit FolderReplica(fs::path root) : m_root(std::move(root)) { }

    Result<void> put(Digest const& digest, fs::path const& source, Progress const& progress) override
    {
        if (holds(digest))
            return {};
        int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return error(system_error("open " + source.string(), errno));
        auto copied = copy_and_hash(in, m_root / "tmp", object(digest), progress, &digest);
        ::close(in);
        if (!copied)
            return std::unexpected(copied.error());
        return {};
    }

    bool holds(Digest const& digest) const override
    {
        struct stat st;
        return ::stat(object(digest).c_str(), &st) == 0;
    }

    Result<int> open(Digest const& digest) const override
    {
        int fd = ::open(object(digest).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return error(system_error("the replica has no copy of this content", errno));
        return fd;
    }

    std::string describe() const override { return m_root.string(); }

private:
    fs::path object(Digest const& digest) const { return m_root / "objects" / to_hex(digest); }
    fs::path m_root;
};

}

Result<std::unique_ptr<ReplicaStore>> open_folder_replica(fs::path const& folder)
{
    for (char const* sub : { "objects", "tmp" }) {
        std::error_code ec;
        fs::create_directories(folder / sub, ec);
        if (ec)
            return error("cannot create " + (folder / sub).string() + ": " + ec.message());
    }
    return std::unique_ptr<ReplicaStore>(new FolderReplica(folder));
}

}
