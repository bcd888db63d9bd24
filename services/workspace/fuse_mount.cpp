// Connects the FUSE low-level interface to a Workspace. serve_mount creates a session whose user
// data is the Workspace, mounts it, registers invalidation callbacks that forward to the kernel,
// and runs the multithreaded loop until it ends. Each op_ function fetches the Workspace through
// ws, calls one Workspace method, and turns the resulting Outcome into a FUSE reply, with errors
// as errno values. An open file carries a Handle pointer in fi->fh from open or create until
// release. An open folder carries a Listing snapshot taken at opendir and freed at releasedir.
#define FUSE_USE_VERSION 312
#include "fuse_mount.hpp"
#include "streamed_fetch.hpp"

#include <fuse_lowlevel.h>
#include <spdlog/spdlog.h>

#include <csignal>
#include <sys/statvfs.h>
#include <unistd.h>

#include <vector>

namespace workspace {

namespace {

// The kernel keeps names and attributes this long, so a listing costs few round trips.
constexpr double cache_seconds = 1.0;

// Every operation asks for its workspace once, so this also counts the round trips.
Workspace& ws(fuse_req_t req)
{
    auto& w = *static_cast<Workspace*>(fuse_req_userdata(req));
    w.note_request();
    return w;
}
// fh holds whatever op_open or op_create stored there, so this is valid only for files opened
// through them.
Handle* handle(fuse_file_info const* fi) { return reinterpret_cast<Handle*>(fi->fh); }

fuse_entry_param entry(struct stat const& st)
{
    // Zero-initialising leaves the generation and every other unset field at zero.
    fuse_entry_param e {};
    e.ino = st.st_ino;
    e.attr = st;
    e.attr_timeout = cache_seconds;
    e.entry_timeout = cache_seconds;
    return e;
}

void reply_entry(fuse_req_t req, Outcome<struct stat> const& st)
{
    if (!st) {
        fuse_reply_err(req, st.error());
        return;
    }
    auto e = entry(*st);
    fuse_reply_entry(req, &e);
}

void reply_ok(fuse_req_t req, Outcome<void> const& r) { fuse_reply_err(req, r ? 0 : r.error()); }

Creator creator(fuse_req_t req)
{
    auto const* ctx = fuse_req_ctx(req);
    return { ctx->uid, ctx->gid };
}

void op_init(void*, fuse_conn_info* conn)
{
    conn->want &= ~unsigned(FUSE_CAP_READDIRPLUS_AUTO); // every listing also wants the attributes
    // 1u << 20 is 1,048,576 bytes, which allows writes and readahead of 1 MiB per request.
    conn->max_write = 1u << 20;
    conn->max_readahead = 1u << 20;
    // Splice is asked for only when the kernel offers it.
    if (conn->capable & FUSE_CAP_SPLICE_WRITE)
        conn->want |= FUSE_CAP_SPLICE_WRITE | FUSE_CAP_SPLICE_MOVE;
}

void op_lookup(fuse_req_t req, fuse_ino_t parent, char const* name)
{
    auto st = ws(req).lookup(parent, name);
    if (!st && st.error() == ENOENT) {
        // Absent names are cached too; the kernel drops them itself when it creates the name.
        fuse_entry_param e {};
        e.entry_timeout = cache_seconds;
        fuse_reply_entry(req, &e);
        return;
    }
    reply_entry(req, st);
}

// Nothing is released when the kernel forgets an inode; the reply is all this needs.
void op_forget(fuse_req_t req, fuse_ino_t, uint64_t) { fuse_reply_none(req); }

void op_getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    // fi is present only when the call concerns an open file, and then its Handle is passed along.
    auto st = ws(req).getattr(ino, fi ? handle(fi) : nullptr);
    if (!st)
        fuse_reply_err(req, st.error());
    else
        fuse_reply_attr(req, &*st, cache_seconds);
}

// Converts a timespec to nanoseconds; for example 2 s and 500 ns give 2,000,000,500.
std::int64_t to_ns(timespec const& ts) { return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec; }

void op_setattr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int to_set, fuse_file_info* fi)
{
    // Only the fields whose FUSE_SET_ATTR bit is set are filled in; the rest of change keeps its
    // defaults.
    Workspace::AttrChange change;
    if (to_set & FUSE_SET_ATTR_MODE)
        change.mode = attr->st_mode;
    if (to_set & FUSE_SET_ATTR_UID)
        change.uid = attr->st_uid;
    if (to_set & FUSE_SET_ATTR_GID)
        change.gid = attr->st_gid;
    if (to_set & FUSE_SET_ATTR_SIZE)
        change.size = std::uint64_t(attr->st_size);
    // The _NOW bits are tested first, so they take the daemon's clock instead of the time carried
    // in attr.
    if (to_set & FUSE_SET_ATTR_MTIME_NOW)
        change.mtime_ns = now_ns();
    else if (to_set & FUSE_SET_ATTR_MTIME)
        change.mtime_ns = to_ns(attr->st_mtim);
    if (to_set & FUSE_SET_ATTR_ATIME_NOW)
        change.atime_ns = now_ns();
    else if (to_set & FUSE_SET_ATTR_ATIME)
        change.atime_ns = to_ns(attr->st_atim);
    auto st = ws(req).setattr(ino, change, fi ? handle(fi) : nullptr);
    if (!st)
        fuse_reply_err(req, st.error());
    else
        fuse_reply_attr(req, &*st, cache_seconds);
}

void op_readlink(fuse_req_t req, fuse_ino_t ino)
{
    auto target = ws(req).readlink(ino);
    if (!target)
        fuse_reply_err(req, target.error());
    else
        fuse_reply_readlink(req, target->c_str());
}

void op_mknod(fuse_req_t req, fuse_ino_t parent, char const* name, mode_t mode, dev_t)
{
    // Devices, FIFOs and sockets have no place among collaborative records.
    if (!S_ISREG(mode)) {
        fuse_reply_err(req, EPERM);
        return;
    }
    // Only regular files get this far.
    reply_entry(req, ws(req).make(parent, name, Kind::File, mode, creator(req)));
}

void op_mkdir(fuse_req_t req, fuse_ino_t parent, char const* name, mode_t mode)
{
    reply_entry(req, ws(req).make(parent, name, Kind::Folder, mode, creator(req)));
}

void op_symlink(fuse_req_t req, char const* target, fuse_ino_t parent, char const* name)
{
    // Symlinks are always made with mode 0777.
    reply_entry(req, ws(req).make(parent, name, Kind::Symlink, 0777, creator(req), target));
}

// The last argument tells remove whether the name must be a folder: false for unlink, true for
// rmdir.
void op_unlink(fuse_req_t req, fuse_ino_t parent, char const* name) { reply_ok(req, ws(req).remove(parent, name, false)); }
void op_rmdir(fuse_req_t req, fuse_ino_t parent, char const* name) { reply_ok(req, ws(req).remove(parent, name, true)); }

void op_rename(fuse_req_t req, fuse_ino_t parent, char const* name, fuse_ino_t new_parent, char const* new_name, unsigned flags)
{
    reply_ok(req, ws(req).rename(parent, name, new_parent, new_name, flags));
}

// A record has one path; a second name for it would be a second record.
void op_link(fuse_req_t req, fuse_ino_t, fuse_ino_t, char const*) { fuse_reply_err(req, EPERM); }

void op_open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    auto& w = ws(req);
    auto h = w.open_file(ino, fi->flags);
    if (!h) {
        fuse_reply_err(req, h.error());
        return;
    }
    // The Handle pointer travels in fh and is read back by handle() until op_release.
    fi->fh = reinterpret_cast<uint64_t>(*h);
    fi->keep_cache = 0; // content may have been fetched anew since the kernel cached it
    // -ENOENT here means the open was interrupted and no release will follow, so the handle is
    // released at once.
    if (fuse_reply_open(req, fi) == -ENOENT)
        w.release(*h);
}

void op_create(fuse_req_t req, fuse_ino_t parent, char const* name, mode_t mode, fuse_file_info* fi)
{
    auto& w = ws(req);
    auto st = w.make(parent, name, Kind::File, mode, creator(req));
    if (!st) {
        fuse_reply_err(req, st.error());
        return;
    }
    // The record is made first and then opened with the caller's flags. If the open fails, the
    // record stays.
    auto h = w.open_file(st->st_ino, fi->flags);
    if (!h) {
        fuse_reply_err(req, h.error());
        return;
    }
    fi->fh = reinterpret_cast<uint64_t>(*h);
    auto e = entry(*st);
    if (fuse_reply_create(req, &e, fi) == -ENOENT)
        w.release(*h);
}

void op_read(fuse_req_t req, fuse_ino_t, size_t size, off_t off, fuse_file_info* fi)
{
    // The kernel takes the bytes straight from the working file (spliced when it can), with no copy here.
    ws(req);
    // ws is called above only so the request is counted; the Handle alone locates the file.
    Handle const* h = handle(fi);
    // Content still being fetched is served chunk by chunk, once each is verified.
    if (h->stream && !h->stream->wait_for(std::uint64_t(off), size)) {
        fuse_reply_err(req, EIO);
        return;
    }
    // The buffer names the handle's descriptor at off, so fuse_reply_data reads up to size bytes
    // from there. Near the end of the file the read comes back short.
    fuse_bufvec buffer = FUSE_BUFVEC_INIT(size);
    buffer.buf[0].flags = fuse_buf_flags(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
    buffer.buf[0].fd = h->fd;
    buffer.buf[0].pos = off;
    fuse_reply_data(req, &buffer, FUSE_BUF_SPLICE_MOVE);
}

void op_write(fuse_req_t req, fuse_ino_t, char const* buf, size_t size, off_t off, fuse_file_info* fi)
{
    auto n = ws(req).write(handle(fi), buf, size, off);
    if (!n)
        fuse_reply_err(req, n.error());
    else
        fuse_reply_write(req, *n);
}

// flush and fsync both end in Workspace::flush; fsync's datasync argument is ignored.
void op_flush(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) { reply_ok(req, ws(req).flush(handle(fi))); }
void op_fsync(fuse_req_t req, fuse_ino_t, int, fuse_file_info* fi) { reply_ok(req, ws(req).flush(handle(fi))); }

void op_release(fuse_req_t req, fuse_ino_t, fuse_file_info* fi)
{
    // Release always reports success to the kernel.
    ws(req).release(handle(fi));
    fuse_reply_err(req, 0);
}

// parent answers "..", and items is the folder's content as it was at opendir.
struct Listing {
    fuse_ino_t parent = root_ino;
    std::vector<DirItem> items;
};

void op_opendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    auto& w = ws(req);
    auto items = w.list(ino);
    if (!items) {
        fuse_reply_err(req, items.error());
        return;
    }
    // The listing is taken once at opendir, so every readdir on this handle sees the same items
    // even if the folder changes meanwhile.
    auto* listing = new Listing { w.parent_of(ino), std::move(*items) };
    fi->fh = reinterpret_cast<uint64_t>(listing);
    if (fuse_reply_open(req, fi) == -ENOENT)
        delete listing;
}

// Offsets map to entries: 0 is ".", 1 is "..", and i ≥ 2 is items[i - 2]. Each entry records i + 1
// as its offset, so the next call resumes after it. With three items, if the buffer fills after
// the first item, the next call comes with off 3 and starts at items[1].
void read_listing(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info* fi, bool plus)
{
    auto const* listing = reinterpret_cast<Listing*>(fi->fh);
    std::vector<char> buffer(size);
    std::size_t used = 0;
    for (std::size_t i = std::size_t(off); i < listing->items.size() + 2; ++i) {
        struct stat st {};
        char const* name;
        if (i < 2) {
            st.st_ino = i == 0 ? ino : listing->parent;
            st.st_mode = S_IFDIR;
            name = i == 0 ? "." : "..";
        } else {
            st = listing->items[i - 2].st;
            name = listing->items[i - 2].name.c_str();
        }
        std::size_t added;
        if (plus) {
            fuse_entry_param e = entry(st);
            if (i < 2)
                e = fuse_entry_param { .ino = 0, .attr = st }; // no lookup counted for "." and ".."
            added = fuse_add_direntry_plus(req, buffer.data() + used, size - used, name, &e, off_t(i + 1));
        } else {
            added = fuse_add_direntry(req, buffer.data() + used, size - used, name, &st, off_t(i + 1));
        }
        // When an entry does not fit, fuse_add_direntry reports the size it needs without writing
        // anything, so the loop stops there.
        if (added > size - used)
            break;
        used += added;
    }
    // A reply with used at zero tells the kernel the listing has ended.
    fuse_reply_buf(req, buffer.data(), used);
}

void op_readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info* fi)
{
    read_listing(req, ino, size, off, fi, false);
}

void op_readdirplus(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info* fi)
{
    read_listing(req, ino, size, off, fi, true);
}

void op_releasedir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi)
{
    delete reinterpret_cast<Listing*>(fi->fh);
    fuse_reply_err(req, 0);
}

// Folder syncs have nothing to do and always succeed.
void op_fsyncdir(fuse_req_t req, fuse_ino_t, int, fuse_file_info*) { fuse_reply_err(req, 0); }

void op_statfs(fuse_req_t req, fuse_ino_t)
{
    struct statvfs st {};
    // The counts come from the file system holding the store.
    if (::statvfs(ws(req).store().c_str(), &st) != 0) {
        fuse_reply_err(req, errno);
        return;
    }
    // Names of up to 255 bytes are reported as allowed.
    st.f_namemax = 255;
    fuse_reply_statfs(req, &st);
}

// Follows the xattr size protocol. Size 0 asks only for the length, a buffer that is too small
// gets ERANGE, and otherwise the bytes are sent. For a 10-byte value: size 0 answers 10, size 4
// answers ERANGE, size 16 sends the 10 bytes.
void reply_sized(fuse_req_t req, Outcome<std::string> const& value, size_t size)
{
    if (!value)
        fuse_reply_err(req, value.error());
    else if (size == 0)
        fuse_reply_xattr(req, value->size());
    else if (value->size() > size)
        fuse_reply_err(req, ERANGE);
    else
        fuse_reply_buf(req, value->data(), value->size());
}

void op_getxattr(fuse_req_t req, fuse_ino_t ino, char const* name, size_t size)
{
    reply_sized(req, ws(req).get_attribute(ino, name), size);
}

void op_listxattr(fuse_req_t req, fuse_ino_t ino, size_t size) { reply_sized(req, ws(req).list_attributes(ino), size); }

// A restore or a resolution changes the content: the kernel learns of it right after the reply,
// so the next read, even by the same process, gets the new bytes and size.
void op_setxattr(fuse_req_t req, fuse_ino_t ino, char const* name, char const* value, size_t size, int)
{
    Workspace& workspace = ws(req);
    std::vector<Ino> changed;
    // While a Noting exists, the invalidations set_attribute causes are gathered into changed
    // instead of being sent. Its destructor turns gathering off even when set_attribute throws.
    struct Noting {
        explicit Noting(std::vector<Ino>& into) { Workspace::note_invalidations(&into); }
        ~Noting() { Workspace::note_invalidations(nullptr); }
        Noting(Noting const&) = delete;
        Noting& operator=(Noting const&) = delete;
    };
    Outcome<void> result;
    {
        Noting noting(changed);
        result = workspace.set_attribute(ino, name, std::string_view(value, size));
    }
    reply_ok(req, result);
    // The gathered inodes are invalidated only after the reply has been sent.
    workspace.invalidate(changed);
}

void op_removexattr(fuse_req_t req, fuse_ino_t ino, char const* name)
{
    // Attributes are never removed. An attribute that exists answers EPERM; one that does not
    // answers ENODATA.
    auto listed = ws(req).get_attribute(ino, name);
    fuse_reply_err(req, listed ? EPERM : ENODATA);
}

fuse_lowlevel_ops operations()
{
    // Operations left unset stay null, and libfuse answers those requests with its own defaults.
    fuse_lowlevel_ops ops {};
    ops.init = op_init;
    ops.lookup = op_lookup;
    ops.forget = op_forget;
    ops.getattr = op_getattr;
    ops.setattr = op_setattr;
    ops.readlink = op_readlink;
    ops.mknod = op_mknod;
    ops.mkdir = op_mkdir;
    ops.unlink = op_unlink;
    ops.rmdir = op_rmdir;
    ops.symlink = op_symlink;
    ops.rename = op_rename;
    ops.link = op_link;
    ops.open = op_open;
    ops.read = op_read;
    ops.write = op_write;
    ops.flush = op_flush;
    ops.release = op_release;
    ops.fsync = op_fsync;
    ops.opendir = op_opendir;
    ops.readdir = op_readdir;
    ops.readdirplus = op_readdirplus;
    ops.releasedir = op_releasedir;
    ops.fsyncdir = op_fsyncdir;
    ops.statfs = op_statfs;
    ops.setxattr = op_setxattr;
    ops.getxattr = op_getxattr;
    ops.listxattr = op_listxattr;
    ops.removexattr = op_removexattr;
    ops.create = op_create;
    return ops;
}

}

Result<void> serve_mount(Workspace& workspace, std::filesystem::path const& mount_point)
{
    // default_permissions has the kernel enforce the permission bits before any request reaches
    // this code.
    std::string options = "default_permissions,fsname=files-workspace,subtype=files-workspace";
    if (::geteuid() == 0)
        options += ",allow_other"; // others reach it through the permission bits, as on any folder
    char const* argv[] = { "files-workspace", "-o", options.c_str() };
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
    auto ops = operations();
    fuse_session* se = fuse_session_new(&args, &ops, sizeof ops, &workspace);
    // The session keeps what it needs, so the argument list is freed straight away.
    fuse_opt_free_args(&args);
    if (!se)
        return error("cannot start a FUSE session");
    // Each failure undoes the steps already taken, in reverse order.
    if (fuse_set_signal_handlers(se) != 0) {
        fuse_session_destroy(se);
        return error("cannot install the signal handlers");
    }
    if (fuse_session_mount(se, mount_point.c_str()) != 0) {
        fuse_remove_signal_handlers(se);
        fuse_session_destroy(se);
        return error("cannot mount at " + mount_point.string() + " (is /dev/fuse available?)");
    }
    // The callbacks are set only once mounting has succeeded. They are cleared after the loop and
    // before unmount, so no callback can use se after it is destroyed.
    workspace.on_invalidate([se](Ino ino) { fuse_lowlevel_notify_inval_inode(se, ino, 0, 0); });
    workspace.on_invalidate_entry([se](Ino parent, std::string const& name) {
        fuse_lowlevel_notify_inval_entry(se, parent, name.c_str(), name.size());
    });
    spdlog::info("serving {} at {}", workspace.store().string(), mount_point.string());
    fuse_loop_config* config = fuse_loop_cfg_create();
    // Eight idle worker threads are kept ready between bursts.
    fuse_loop_cfg_set_idle_threads(config, 8);
    // A listing in Files keeps up to sixteen requests in flight.
    fuse_loop_cfg_set_max_threads(config, 16);
    int const rc = fuse_session_loop_mt(se, config);
    fuse_loop_cfg_destroy(config);
    workspace.on_invalidate({});
    workspace.on_invalidate_entry({});
    fuse_session_unmount(se);
    fuse_remove_signal_handlers(se);
    fuse_session_destroy(se);
    spdlog::info("unmounted {}", mount_point.string());
    // rc is the signal number when a signal ended the loop; SIGINT, SIGTERM and SIGHUP all count
    // as a normal end.
    if (rc != 0 && rc != SIGINT && rc != SIGTERM && rc != SIGHUP)
        return error("the FUSE session ended with an error (" + std::to_string(rc) + ")");
    return {};
}

}
