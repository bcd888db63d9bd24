/*
 * Copies one item and everything under it through directory handles. walk_tree drives a
 * TreeVisitor subclass, TreeCopier, which copies links with readlinkat and symlinkat, copies
 * regular files through FileCopy, and mirrors each folder it enters by creating it on a
 * FolderChain of destination handles. Every system call goes through the FsSeam with the same
 * step. Folder permission bits are kept on a stack when a folder is entered and applied when it is
 * left, after its children; the top folder's bits can be handed to the caller through
 * DeferredMode. An optional SourceManifest records each copied item under its parent's node.
 */
#include "fileops/tree_copy.hpp"

#include "fileops/source_manifest.hpp"
#include "platform/fs/folder_chain.hpp"
#include "platform/fs/tree_walk.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace file_explorer::fileops {

namespace {

using platform::fs::FolderChain;
using platform::fs::Walk;

constexpr char type_changed[] = "source type changed during copy";
// Includes the set-user-ID, set-group-ID and sticky bits as well as the rwx bits.
constexpr mode_t permission_bits = 07777;

// The byte copy of one file; failures come back as errno values in the seam's errno.
class FileCopy {
public:
    FileCopy(FsSeam& seam, FsStep step)
        : m_seam(seam)
        , m_step(step)
    {
    }
    bool link(int src_dir, std::string const& name, int dst_dir, std::string const& dst_name, off_t size_hint);
    bool file(int in, struct stat const& st, int dst_dir, std::string const& dst_name);

private:
    bool write_all(int out, char const* data, std::size_t size);
    bool bytes(int in, int out);

    FsSeam& m_seam;
    FsStep m_step;
};

// The buffer is one byte larger than the hint, so a result that fills it means the target may have
// been cut short. For example, st_size 10 gives 11 bytes; a read of 11 doubles the buffer to 22
// and reads again. A zero size hint uses 256 bytes.
bool FileCopy::link(int src_dir, std::string const& name, int dst_dir, std::string const& dst_name, off_t size_hint)
{
    std::vector<char> buffer(static_cast<std::size_t>(size_hint > 0 ? size_hint : 255) + 1);
    for (;;) {
        ssize_t const n = m_seam.readlinkat(m_step, src_dir, name.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            // readlinkat does not add a terminating NUL, so the target is copied into a string
            // before symlinkat.
            std::string const target(buffer.data(), static_cast<std::size_t>(n));
            return m_seam.symlinkat(m_step, target.c_str(), dst_dir, dst_name.c_str()) == 0;
        }
        buffer.resize(buffer.size() * 2); // the link grew since its status was read
    }
}

// Short writes continue from where they stopped, and EINTR retries the same write.
bool FileCopy::write_all(int out, char const* data, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        ssize_t const w = m_seam.write(m_step, out, data + done, size - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    return true;
}

bool FileCopy::bytes(int in, int out)
{
    for (;;) {
        // Copies in the kernel in chunks of up to 1 GiB until it returns 0. Cross-device,
        // unsupported and invalid-argument errors fall through to the read loop; any other error
        // fails the copy.
        ssize_t const n = m_seam.copy_file_range(m_step, in, out, std::size_t(1) << 30);
        if (n > 0)
            continue;
        if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
            return false;
        break;
    }
    // End of file, or no kernel copy here. The plain loop finishes the job; at end of file it is one
    // read, which also catches file systems that report 0 for content they cannot range-copy.
    char probe[4096];
    // The first read uses the 4 KiB stack probe. The 256 KiB buffer is allocated only after the
    // first read returns data, so the usual end-of-file check after a kernel copy allocates
    // nothing.
    std::vector<char> buffer;
    for (;;) {
        char* data = buffer.empty() ? probe : buffer.data();
        std::size_t const capacity = buffer.empty() ? sizeof probe : buffer.size();
        ssize_t const n = m_seam.read(m_step, in, data, capacity);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        if (!write_all(out, data, static_cast<std::size_t>(n)))
            return false;
        if (buffer.empty())
            buffer.resize(std::size_t(1) << 18);
    }
}

bool FileCopy::file(int in, struct stat const& st, int dst_dir, std::string const& dst_name)
{
    // Owner-only until written; the source's bits come after, so nothing is wider than the source.
    Fd out(m_seam.openat(m_step, dst_dir, dst_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, S_IRUSR | S_IWUSR));
    // The mode is set through the open handle after all bytes are written; a failed step returns
    // false with errno set by that step.
    return out.valid() && bytes(in, out.get()) && m_seam.fchmod(m_step, out.get(), st.st_mode & permission_bits) == 0;
}

// The walk of a copy: the destination is built folder by folder beside the source walk.
class TreeCopier : public platform::fs::TreeVisitor {
public:
    // The destination chain starts at dst_dir, so m_dst.top() is the folder the top item is
    // created in.
    TreeCopier(FsSeam& seam, FsStep step, int dst_dir, std::string dst_name, CopyOptions options)
        : TreeVisitor(seam, step)
        , m_files(seam, step)
        , m_dst(seam, step, dst_dir)
        , m_dst_name(std::move(dst_name))
        , m_options(options)
    {
    }

    Walk item(int parent, std::string const& name, struct stat const& st, std::size_t depth) override;
    Walk open(int parent, std::string const& name, struct stat const& st, Fd& out) override;
    Walk entered(int folder, std::string const& name, struct stat const& st, std::size_t depth) override;
    Walk leave(int folder, std::size_t depth) override;
    Walk failed(int error, int, std::string const&) override
    {
        // The walker's item_changed code becomes the type-changed text; any other error becomes
        // its system text.
        return stop(error == platform::fs::item_changed ? std::string(type_changed) : errno_text(error));
    }

    std::optional<std::string> const& failure() const { return m_failure; }

private:
    // mode is applied when the folder is left; node is the manifest index its children name as
    // their parent.
    struct Open {
        mode_t mode;
        std::size_t node;
    };
    // Records the failure text and stops the walk; copy_tree returns this text.
    Walk stop(std::string text)
    {
        m_failure = std::move(text);
        return Walk::Stop;
    }
    // Reads errno, so it must be called right after the failing call.
    Walk failed_now() { return failed(errno, -1, {}); }
    std::string const& target(std::string const& name, std::size_t depth) const
    {
        // Only the top item, at depth 0, is created under dst_name; everything below keeps its
        // source name.
        return depth == 0 ? m_dst_name : name;
    }
    std::size_t record(std::string const& name, struct stat const& st, std::size_t depth)
    {
        if (!m_options.manifest)
            return 0;
        // Returns 0 when there is no manifest. The parent of a deeper item is the innermost open
        // folder, whose entry entered pushed before its children were visited.
        return m_options.manifest->add(depth == 0 ? SourceManifest::no_parent : m_open.back().node, name, st);
    }
    Walk copy_link(int parent, std::string const& name, struct stat const& st);
    Walk copy_file(int parent, std::string const& name, struct stat const& st);
    Walk not_opened(int error, int parent, std::string const& name, struct stat const& st);

    FileCopy m_files;
    FolderChain m_dst;
    std::string m_dst_name;
    CopyOptions m_options;
    std::vector<Open> m_open;
    std::size_t m_depth = 0;
    std::optional<std::string> m_failure;
};

Walk TreeCopier::copy_link(int parent, std::string const& name, struct stat const& st)
{
    // The link's size from its status is the buffer hint.
    if (!m_files.link(parent, name, m_dst.top(), target(name, m_depth), st.st_size))
        return failed_now();
    record(name, st, m_depth);
    return Walk::Next;
}

Walk TreeCopier::not_opened(int error, int parent, std::string const& name, struct stat const& st)
{
    // A link swapped in since the status read: copy it as the link it now is.
    struct stat again {};
    // An O_NOFOLLOW open fails with ELOOP on a link, and an O_DIRECTORY open fails with ENOTDIR on
    // a non-folder. Reading the status again without following tells a swapped-in link from
    // another type change.
    if ((error == ELOOP || error == ENOTDIR)
        && m_seam.fstatat(m_step, parent, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(again.st_mode))
            return copy_link(parent, name, again);
        if ((again.st_mode & S_IFMT) != (st.st_mode & S_IFMT))
            return stop(type_changed);
    }
    // Otherwise, including when the status cannot be read again, the open's own error is reported.
    return failed(error, parent, name);
}

Walk TreeCopier::copy_file(int parent, std::string const& name, struct stat const& st)
{
    // O_NONBLOCK keeps the open from waiting on a pipe swapped in since the listing, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    Fd in(m_seam.openat(m_step, parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!in.valid())
        return not_opened(errno, parent, name, st);
    struct stat opened {};
    if (m_seam.fstat(m_step, in.get(), &opened) != 0)
        return failed_now();
    // Checks the opened handle itself, so an item replaced between the listing and the open stops
    // the copy instead of copying something else.
    if ((opened.st_mode & S_IFMT) != (st.st_mode & S_IFMT) || !S_ISREG(opened.st_mode))
        return stop(type_changed);
    if (!m_files.file(in.get(), opened, m_dst.top(), target(name, m_depth)))
        return failed_now();
    record(name, opened, m_depth);
    return Walk::Next;
}

Walk TreeCopier::item(int parent, std::string const& name, struct stat const& st, std::size_t depth)
{
    // Kept for copy_link and copy_file, which pick the destination name and manifest parent from
    // it.
    m_depth = depth;
    if (S_ISLNK(st.st_mode))
        return copy_link(parent, name, st);
    if (S_ISDIR(st.st_mode))
        return Walk::Descend;
    // Sockets cannot be opened at all (the system says why); devices and pipes are not tried.
    if (!S_ISREG(st.st_mode) && !S_ISSOCK(st.st_mode))
        return stop(type_changed);
    // A socket reaches the open here, which fails, and not_opened reports the system's error.
    return copy_file(parent, name, st);
}

Walk TreeCopier::open(int parent, std::string const& name, struct stat const& st, Fd& out)
{
    int const flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_DIRECTORY;
    out = Fd(m_seam.openat(m_step, parent, name.c_str(), flags));
    // Descend lets the walker go on to entered with this handle.
    return out.valid() ? Walk::Descend : not_opened(errno, parent, name, st);
}

Walk TreeCopier::entered(int, std::string const& name, struct stat const& st, std::size_t depth)
{
    std::string const& dst_name = target(name, depth);
    // Created owner-only with rwx, so the folder can be filled even when the source folder is
    // read-only.
    if (m_seam.mkdirat(m_step, m_dst.top(), dst_name.c_str(), S_IRWXU) != 0)
        return failed_now();
    // The new folder is reopened with O_NOFOLLOW and its status read, so the chain holds the
    // folder just made and its status.
    Fd out(m_seam.openat(m_step, m_dst.top(), dst_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    struct stat made {};
    if (!out.valid() || m_seam.fstat(m_step, out.get(), &made) != 0)
        return failed_now();
    // Pushed before the chain, so record and leave see this folder as the innermost one.
    m_open.push_back({ st.st_mode & permission_bits, record(name, st, depth) });
    m_dst.push(std::move(out), made);
    return Walk::Next;
}

Walk TreeCopier::leave(int, std::size_t depth)
{
    mode_t const mode = m_open.back().mode;
    m_open.pop_back();
    // For the top folder with defer set, the handle is duplicated close-on-exec and the mode is
    // stored instead of applied, so the caller sets it after the rename.
    if (depth == 0 && m_options.defer) {
        m_options.defer->mode = mode;
        m_options.defer->fd = Fd(::fcntl(m_dst.top(), F_DUPFD_CLOEXEC, 0));
        if (!m_options.defer->fd.valid())
            return failed_now();
    } else if (m_seam.fchmod(m_step, m_dst.top(), mode) != 0) {
        // After the children, so a read-only folder could still be filled.
        return failed_now();
    }
    // pop returns a nonzero error when the chain cannot drop the folder.
    if (int const error = m_dst.pop())
        return failed(error, -1, {});
    return Walk::Next;
}

}

std::optional<std::string> copy_tree(FsSeam& seam, FsStep step, int src_dir, std::string const& name, int dst_dir,
    std::string const& dst_name, CopyOptions options)
{
    TreeCopier copier(seam, step, dst_dir, dst_name, options);
    // walk_tree returns true when the whole tree was copied.
    if (platform::fs::walk_tree(src_dir, name, copier))
        return std::nullopt;
    // When the visitor did not stop the walk itself, the walker's own error is turned into text.
    return copier.failure().value_or(errno_text(copier.error()));
}

}
