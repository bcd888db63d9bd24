/*
 * Keeps a replica as a plain folder: content objects sit under objects/, named by the hex of their
 * digest; documents sit at their own relative names; temporaries go under tmp/.
 * open_folder_replica creates objects/ and tmp/ and wraps the folder in a FolderReplica, which the
 * rest of the program reaches through the ReplicaStore interface. Content goes in through
 * copy_and_hash, which is given the expected digest. Each document is written whole into tmp/ and
 * then renamed into place. is_document_name guards every document call, so a name can only point
 * at a path inside the root.
 */
#include "content_store.hpp"
#include "replica_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace workspace {

namespace fs = std::filesystem;

namespace {

class FolderReplica final : public ReplicaStore {
public:
    explicit FolderReplica(fs::path root) : m_root(std::move(root)) { }

    // Content that is already held is skipped, so putting the same digest twice copies nothing the
    // second time.
    Result<void> put(Digest const& digest, fs::path const& source, Progress const& progress) override
    {
        if (holds(digest))
            return {};
        int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return error(system_error("open " + source.string(), errno));
        // copy_and_hash gets the temporary folder, the final object path and the expected digest.
        // The source descriptor is closed right after, whether or not the copy worked.
        auto copied = copy_and_hash(in, m_root / "tmp", object(digest), progress, &digest);
        ::close(in);
        if (!copied)
            return std::unexpected(copied.error());
        return {};
    }

    // Holding means only that a file exists at the object path; its bytes are not checked again
    // here.
    bool holds(Digest const& digest) const override
    {
        struct stat st;
        return ::stat(object(digest).c_str(), &st) == 0;
    }

    Result<int> open(Digest const& digest) const override
    {
        // On success the caller owns the returned descriptor and must close it.
        int fd = ::open(object(digest).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return error(system_error("the replica has no copy of this content", errno));
        return fd;
    }

    std::string describe() const override { return m_root.string(); }

    Result<void> put_document(std::string const& name, std::string const& bytes) override
    {
        if (!is_document_name(name))
            return error("not a document name: " + name);
        fs::path const target = m_root / name;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            return error("cannot create " + target.parent_path().string() + ": " + ec.message());
        // Written under a temporary name and renamed, so a reader never sees half a document.
        fs::path const temporary = m_root / "tmp" / ("doc-" + to_hex(sha256(name + bytes)));
        // The temporary name is derived from the name and bytes together, so two writes of the
        // same document share one temporary, and O_TRUNC starts it over.
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return error(system_error("create " + temporary.string(), errno));
        // A short write or a failed fsync counts as failure. close still runs on the next line,
        // and its own result is folded into ok.
        bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
            // errno is saved before unlink, because unlink may overwrite it. The temporary is
            // removed on any failure, including a failed rename.
            int const err = errno;
            ::unlink(temporary.c_str());
            return error(system_error("write " + target.string(), err));
        }
        return {};
    }

    Result<std::string> get_document(std::string const& name) const override
    {
        if (!is_document_name(name))
            return error("not a document name: " + name);
        std::error_code ec;
        // The size is checked before reading, so a file over document_bound is refused without
        // ever being loaded.
        auto const size = fs::file_size(m_root / name, ec);
        if (ec)
            return error("cannot read " + name + ": " + ec.message());
        if (size > document_bound)
            return error(name + " is larger than a document may be");
        std::ifstream in(m_root / name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in)
            return error("cannot read " + name);
        return bytes.str();
    }

    Result<std::vector<std::string>> list_documents(std::string const& prefix) const override
    {
        // An empty prefix lists the root itself. A prefix may end in one slash, which is dropped
        // before the name check; for example "notes/" is checked as "notes".
        if (!prefix.empty() && !is_document_name(prefix.ends_with('/') ? prefix.substr(0, prefix.size() - 1) : prefix))
            return error("not a document folder: " + prefix);
        std::vector<std::string> names;
        DIR* dir = ::opendir((m_root / prefix).c_str());
        if (!dir)
            return errno == ENOENT ? Result<std::vector<std::string>>(names)
                                   : error(system_error("list " + prefix, errno));
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            std::error_code ec;
            // Folders get a trailing slash. When readdir reports no type (DT_UNKNOWN), a stat
            // decides; if that stat fails, the entry is listed as a plain name.
            if (e->d_type == DT_DIR || (e->d_type == DT_UNKNOWN && fs::is_directory(m_root / prefix / name, ec)))
                name.push_back('/');
            names.push_back(std::move(name));
        }
        ::closedir(dir);
        // Sorting gives a fixed order whatever order readdir returns; for example "b" and "a/"
        // come back as "a/", "b".
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path object(Digest const& digest) const { return m_root / "objects" / to_hex(digest); }
    fs::path m_root;
};

}

// Accepts a relative path made of one or more slash-separated segments, where no segment is empty,
// "." or "..". "notes/a.txt" passes. "/a" fails on its leading slash, "a//b" and "a/" fail on an
// empty segment, and "a/../b" fails on "..".
bool is_document_name(std::string_view name)
{
    if (name.empty() || name.starts_with('/') || name.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        auto const slash = name.find('/', start);
        auto const segment = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

Result<std::unique_ptr<ReplicaStore>> open_folder_replica(fs::path const& folder)
{
    // Both subfolders exist before any FolderReplica is made, so put and put_document always find
    // tmp/ ready. Folders that already exist are not an error.
    for (char const* sub : { "objects", "tmp" }) {
        std::error_code ec;
        fs::create_directories(folder / sub, ec);
        if (ec)
            return error("cannot create " + (folder / sub).string() + ": " + ec.message());
    }
    return std::unique_ptr<ReplicaStore>(new FolderReplica(folder));
}

}
