/*
 * Streams a file, symlink or folder tree over a PeerSocket and receives it into a staging folder.
 * The sender writes one JSON "entry" line per item, then the raw file bytes right after each file
 * entry, and a final "end" line. The walk is depth-first with each folder's entry before its
 * children, so the receiver can create parents first. receive_item checks that each path stays
 * under the first entry's top name and creates every item exclusively. item_bytes gives the byte
 * total that progress counts toward, and a progress callback returning false stops either side.
 */
#include "item_stream.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace files_nearby {

namespace {

std::string base_name(std::string const& path)
{
    // Trailing slashes are ignored, so "a/b/" gives "b"; an empty or all-slash path gives "/".
    auto end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return "/";
    auto start = path.find_last_of('/', end);
    // For "/x/y", end = 3 and start = 2, so this returns substr(3, 1) = "y".
    return path.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

std::vector<std::string> children(std::string const& folder)
{
    std::vector<std::string> out;
    // A folder that cannot be opened yields no children, not an error.
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                out.push_back(std::move(name));
        }
        ::closedir(d);
    }
    return out;
}

// Bytes moved between progress reports and checks for a cancel.
constexpr std::size_t chunk = 4 << 20;

// sent counts file bytes across the whole item, not per file.
struct Sender {
    PeerSocket& peer;
    Progress const& progress;
    std::uint64_t sent = 0;

    bool file(std::string const& path, std::string const& relative, struct stat const& st)
    {
        // O_NOFOLLOW plus the fstat check means only a regular file opened by this exact path is
        // read; a failure here stops the whole send.
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened {};
        if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        auto const size = static_cast<std::uint64_t>(opened.st_size);
        // The receiver reads exactly size bytes after this line, so the size must come from the
        // opened descriptor.
        bool ok = peer.send_line({ { "entry", { { "path", path_field(relative) }, { "type", "file" }, { "mode", st.st_mode & 07777 }, { "size", size } } } });
        // The kernel moves the bytes from the page cache to the socket; nothing is copied here.
        off_t offset = 0;
        std::uint64_t left = size;
        while (ok && left > 0) {
            // Each call moves at most 4 MiB (4 << 20), so progress runs at least that often.
            ssize_t n = ::sendfile(peer.fd(), fd, &offset, static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false; // shrank while being read, or the peer went: the receiver keeps no wrong copy
                break;
            }
            left -= static_cast<std::uint64_t>(n);
            sent += static_cast<std::uint64_t>(n);
            ok = progress(sent);
        }
        ::close(fd);
        return ok;
    }

    bool item(std::string const& path, std::string const& relative)
    {
        struct stat st {};
        // lstat reports a symlink itself instead of following it.
        if (::lstat(path.c_str(), &st) != 0)
            return false;
        if (S_ISLNK(st.st_mode)) {
            // The buffer is one byte longer than the link size, and the result is cut to the
            // length readlink returns.
            std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
            ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
            if (n < 0)
                return false;
            target.resize(static_cast<std::size_t>(n));
            return peer.send_line({ { "entry", { { "path", path_field(relative) }, { "type", "link" }, { "target", path_field(target) } } } });
        }
        if (S_ISREG(st.st_mode))
            return file(path, relative, st);
        if (!S_ISDIR(st.st_mode))
            return true; // devices, pipes and sockets are not sent
        // The folder entry goes first so the receiver creates it before any child.
        if (!peer.send_line({ { "entry", { { "path", path_field(relative) }, { "type", "dir" }, { "mode", st.st_mode & 07777 } } } }))
            return false;
        for (auto const& name : children(path))
            if (!item(path + "/" + name, relative + "/" + name))
                return false;
        return true;
    }
};

bool write_all(int fd, char const* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, which keeps the loop from spinning.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A received relative path: pieces that are neither empty, "." nor "..", under the top name.
bool safe_relative(std::string const& path, std::string const& top)
{
    std::size_t start = 0;
    bool first = true;
    // The <= check also tests the piece after the last slash. With top "docs": "docs/a" passes,
    // "docs/" fails on the empty last piece, and "other/a" fails. An empty top (first entry)
    // accepts any first piece.
    while (start <= path.size()) {
        auto end = std::min(path.find('/', start), path.size());
        auto piece = std::string_view(path).substr(start, end - start);
        if (piece.empty() || piece == "." || piece == ".." || (first && !top.empty() && piece != top))
            return false;
        first = false;
        start = end + 1;
    }
    return true;
}

}

// Counts only regular file sizes, recursing into folders. Links, other types and failed lstat
// calls count as zero, matching the bytes Sender transfers.
std::uint64_t item_bytes(std::string const& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return 0;
    if (S_ISREG(st.st_mode))
        return static_cast<std::uint64_t>(st.st_size);
    if (!S_ISDIR(st.st_mode))
        return 0;
    std::uint64_t total = 0;
    for (auto const& name : children(path))
        total += item_bytes(path + "/" + name);
    return total;
}

bool send_item(PeerSocket& peer, std::string const& path, Progress const& progress)
{
    Sender sender { peer, progress };
    // The end line is sent only after every item succeeded.
    return sender.item(path, base_name(path)) && peer.send_line({ { "end", true } });
}

std::optional<std::string> receive_item(PeerSocket& peer, std::string const& staging, Progress const& progress)
{
    std::string top;
    std::uint64_t received = 0;
    // One 4 MiB buffer is reused for every file.
    std::vector<char> buf(chunk);
    while (auto line = peer.read_line()) {
        // A stream that ends before any entry returns nullopt.
        if (line->contains("end"))
            return top.empty() ? std::nullopt : std::optional(top);
        auto const& e = (*line)["entry"];
        auto relative = e.is_object() ? path_from(e.value("path", Json())) : std::nullopt;
        if (!relative || !safe_relative(*relative, top))
            return std::nullopt;
        // The first entry fixes top as its first path piece; every later entry must start with it.
        if (top.empty())
            top = relative->substr(0, relative->find('/'));
        auto const target = staging + "/" + *relative;
        auto const type = e.value("type", std::string());
        // Only permission bits are kept, with 0644 when no mode is given.
        auto const mode = static_cast<mode_t>(e.value("mode", 0644) & 0777);
        if (type == "dir") {
            // mkdir fails on an existing path, so a duplicate entry aborts. The chmod keeps owner
            // rwx so children can still be created.
            if (::mkdir(target.c_str(), 0700) != 0)
                return std::nullopt;
            ::chmod(target.c_str(), mode | 0700);
        } else if (type == "link") {
            auto link = path_from(e.value("target", Json()));
            if (!link || ::symlink(link->c_str(), target.c_str()) != 0)
                return std::nullopt;
        } else if (type == "file") {
            auto size = e.value("size", std::uint64_t(0));
            // O_EXCL makes an existing target fail. The file starts at 0600 and gets its mode only
            // after the bytes are written.
            int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
                return std::nullopt;
            bool ok = true;
            while (ok && size > 0) {
                // A 10 MiB file arrives in parts of 4, 4 and 2 MiB.
                auto const part = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), size));
                ok = peer.read_bytes(buf.data(), part) && write_all(fd, buf.data(), part);
                size -= part;
                received += part;
                ok = ok && progress(received);
            }
            // Like every copy Files makes, no flush to disk: the item is complete and renamed into
            // place whole, so no process ending at any moment leaves a partial item behind.
            ok = ok && ::fchmod(fd, mode) == 0;
            ::close(fd);
            if (!ok)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // A stream that closes without an "end" line yields nullopt.
    return std::nullopt;
}

}
