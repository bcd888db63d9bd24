/*
 * Keeps a store's files on disk: each record's working file under work/, content objects named by
 * the hex of their SHA-256 under objects/, and derived thumbnails and signed chunk lists under
 * thumbs/ and chunks/. Each placement writes a new file created with O_EXCL under tmp/ (or a
 * caller's scratch folder), then renames it into place, so a reader sees either no file or a whole
 * one. When the store is durable, the data is fsynced before the rename and the folder after it.
 * file_working reads, hashes and writes in one pass through copy_and_hash, while install_working
 * lets the kernel copy on a second thread as it hashes. One process-wide atomic counter keeps
 * temporary names distinct across threads.
 */
#include "content_store.hpp"

#include "media_properties.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <atomic>
#include <thread>
#include <memory>
#include <cerrno>
#include <vector>

namespace workspace {

namespace fs = std::filesystem;

namespace {

// Owns one descriptor and closes it when destroyed; copying is deleted so only one owner ever
// closes it, and -1 means none.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) { }
    ~Fd()
    {
        // A failed open leaves a negative value here, which must not be closed.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A rename becomes durable only once its folder is synced, so the folder is opened read-only and
// fsynced; a failed open and a failed sync both report the errno of that call.
Result<void> sync_folder(fs::path const& folder)
{
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        return error(system_error("sync " + folder.string(), errno));
    return {};
}

// Loops because write may take fewer bytes than asked; EINTR repeats the call, and any other error
// ends it with errno.
Result<void> write_all(int fd, char const* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return error(system_error("write", errno));
        data += n;
        size -= std::size_t(n);
    }
    return {};
}

// Shared by every temporary name in this file; the pre-increment gives each caller its own value,
// even on concurrent threads.
std::atomic<std::uint64_t> g_temporary_counter { 0 };

// 8 << 20 = 8,388,608 bytes between writeback requests.
constexpr std::uint64_t writeback_step = std::uint64_t(8) << 20;

}

// Only queues the range for writing and returns; its result is ignored because the later fsync is
// what settles the data.
void start_writeback(int fd, std::uint64_t offset, std::uint64_t length)
{
    ::sync_file_range(fd, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
}

Result<FiledContent> copy_and_hash(int source, fs::path const& scratch, fs::path const& target,
    Progress const& progress, Digest const* expected, bool durable, std::vector<Digest>* chunks)
{
    // Joins pid and counter, as in ".part-4242-7"; the O_EXCL below makes creation fail rather
    // than reuse a file that is already there.
    fs::path const temporary = scratch / (".part-" + std::to_string(::getpid()) + "-" + std::to_string(++g_temporary_counter));
    Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return error(system_error("create " + temporary.string(), errno));
    // OpenSSL's SHA-256 uses the CPU's SHA instructions: three to five times libsodium's speed,
    // which is most of the cost of fetching a large file.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> state(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!state || EVP_DigestInit_ex(state.get(), EVP_sha256(), nullptr) != 1)
        return error("cannot start a SHA-256 digest");
    // Reads go in 1 MiB pieces.
    std::vector<char> buffer(std::size_t(1) << 20);
    FiledContent filed;
    std::uint64_t written_out = 0;
    std::string head;
    ChunkHasher chunk_hasher;
    // Removes the temporary before returning the error, so a failed copy leaves nothing in
    // scratch; the Fd closes the descriptor afterwards.
    auto fail = [&](std::string text) -> Result<FiledContent> {
        ::unlink(temporary.c_str());
        return error(std::move(text));
    };
    for (;;) {
        ssize_t n = ::read(source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(system_error("read", errno));
        // A zero read is end of file, the only way out of the loop that does not fail.
        if (n == 0)
            break;
        // The digest and chunk hashes are fed the exact bytes read, before they are written, so
        // they describe what the target will hold.
        EVP_DigestUpdate(state.get(), buffer.data(), std::size_t(n));
        if (chunks)
            chunk_hasher.update(buffer.data(), std::size_t(n));
        // head keeps only the first media_window bytes: with 100 bytes still missing and a 1 MiB
        // read, only those 100 are appended.
        if (head.size() < media_window)
            head.append(buffer.data(), std::min<std::size_t>(std::size_t(n), media_window - head.size()));
        if (auto w = write_all(out.get(), buffer.data(), std::size_t(n)); !w)
            return fail(w.error());
        filed.size += std::uint64_t(n);
        // After each 8 MiB more than the last request, the range [written_out, size) is queued;
        // with full 1 MiB reads that is every eighth read.
        if (durable && filed.size - written_out >= writeback_step) {
            start_writeback(out.get(), written_out, filed.size - written_out);
            written_out = filed.size;
        }
        // progress gets the running total; false removes the temporary and stops.
        if (progress && !progress(filed.size))
            return fail("the transfer was stopped");
    }
    unsigned int digest_size = 0;
    // digest_size is not checked; filed.digest receives the SHA-256 bytes.
    EVP_DigestFinal_ex(state.get(), filed.digest.data(), &digest_size);
    // Checked before the rename, so content that does not match never reaches the target.
    if (expected && *expected != filed.digest)
        return fail("the content does not match its digest");
    if (chunks)
        *chunks = chunk_hasher.finish();
    // The data is flushed before the rename, so after a crash the target name never points at
    // unwritten bytes.
    if (durable && ::fsync(out.get()) != 0)
        return fail(system_error("sync " + temporary.string(), errno));
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(system_error("place " + target.string(), errno));
    if (durable) {
        // Syncs the target's folder, where the rename took effect; on failure the file stays at
        // the target and is not removed.
        if (auto s = sync_folder(target.parent_path()); !s)
            return std::unexpected(s.error());
    }
    // The end of a document (a PDF's page tree) is read back from the copy, still in the page cache.
    std::string tail;
    // Only content longer than head has a separate tail; shorter content is already whole in head.
    if (filed.size > head.size()) {
        tail.resize(media_window);
        Fd copy(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
        // Reads the last media_window bytes: for a 5,000,000-byte file the read starts at
        // 5,000,000 minus media_window. An open or read failure leaves tail empty.
        ssize_t const got = copy.get() < 0 ? -1 : ::pread(copy.get(), tail.data(), tail.size(), off_t(filed.size - std::min<std::uint64_t>(filed.size, media_window)));
        tail.resize(got < 0 ? 0 : std::size_t(got));
    }
    // With no tail, head is passed for both, as it then holds the end of the content too.
    filed.media = media_properties(head, tail.empty() ? std::string_view(head) : std::string_view(tail));
    // The second argument is true when head holds the whole content.
    filed.thumbnail = embedded_thumbnail(head, filed.size == head.size());
    return filed;
}

Result<std::unique_ptr<ContentStore>> ContentStore::open(fs::path const& store, bool durable)
{
    // Each of the five folders is created if missing; any failure stops the open.
    for (char const* sub : { "objects", "work", "tmp", "thumbs", "chunks" }) {
        std::error_code ec;
        fs::create_directories(store / sub, ec);
        if (ec)
            return error("cannot create " + (store / sub).string() + ": " + ec.message());
    }
    // Leftovers of copies that a crash interrupted.
    std::error_code ec;
    // Errors are ignored here: a leftover that cannot be removed does not stop the store from
    // opening.
    for (auto const& e : fs::directory_iterator(store / "tmp", ec))
        fs::remove(e.path(), ec);
    // The constructor is private, so the object is made with new here.
    std::unique_ptr<ContentStore> opened(new ContentStore(store, durable));
    // A key that can be neither read nor made fails the open.
    if (auto key = opened->load_chunk_key(); !key)
        return std::unexpected(key.error());
    return opened;
}

// Made once per store. A lost or damaged key only means the lists signed with it are refused.
Result<void> ContentStore::load_chunk_key()
{
    // A key file shorter than the key, such as one left empty by a power cut, counts as absent and
    // is replaced by a new random key, placed by rename like other derived files.
    fs::path const path = m_root / "chunk-key";
    Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() >= 0 && ::pread(in.get(), m_chunk_key.data(), m_chunk_key.size(), 0) == ssize_t(m_chunk_key.size()))
        return {};
    randombytes_buf(m_chunk_key.data(), m_chunk_key.size());
    return place_derived(path, std::string(reinterpret_cast<char const*>(m_chunk_key.data()), m_chunk_key.size()));
}

fs::path ContentStore::working_path(Id const& record) const { return m_root / "work" / to_hex(record); }
fs::path ContentStore::object_path(Digest const& digest) const { return m_root / "objects" / to_hex(digest); }
fs::path ContentStore::temporary_path() const { return m_root / "tmp"; }

// Any file at the object's name counts, whatever its size.
bool ContentStore::has_object(Digest const& digest) const
{
    struct stat st;
    return ::stat(object_path(digest).c_str(), &st) == 0;
}

Result<FiledContent> ContentStore::file_working(Id const& record)
{
    Fd in(::open(working_path(record).c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return error(system_error("open the working file", errno));
    // Flushes the working file first so the object copied from it matches what is on disk.
    if (m_durable && ::fsync(in.get()) != 0)
        return error(system_error("sync the working file", errno));
    // The digest names the object, so it is known only after the copy: file it under a temporary name.
    fs::path const pending = temporary_path() / ("object-" + to_hex(record) + "-" + std::to_string(++g_temporary_counter));
    std::vector<Digest> chunks;
    // Copied with no progress and no expected digest, through a temporary in tmp/ into pending,
    // collecting chunk digests in the same pass.
    auto filed = copy_and_hash(in.get(), temporary_path(), pending, {}, nullptr, m_durable, &chunks);
    if (!filed)
        return filed;
    fs::path const object = object_path(filed->digest);
    // On failure the pending file is removed so tmp/ keeps nothing; on success any object already
    // at that name is replaced.
    if (::rename(pending.c_str(), object.c_str()) != 0) {
        int const err = errno;
        ::unlink(pending.c_str());
        return error(system_error("place the object", err));
    }
    if (m_durable) {
        if (auto s = sync_folder(object.parent_path()); !s)
            return std::unexpected(s.error());
    }
    // A thumbnail is written only when none exists for the digest, and a failure is only logged:
    // filing still succeeds.
    if (filed->thumbnail && !has_thumbnail(filed->digest)) {
        if (auto kept = keep_thumbnail(filed->digest, *filed->thumbnail); !kept)
            spdlog::warn("cannot keep a thumbnail: {}", kept.error());
    }
    // The chunk list is written on every filing with default_chunk_size; a failure is only logged.
    if (auto kept = keep_chunk_list({ filed->digest, default_chunk_size, filed->size, std::move(chunks) }); !kept)
        spdlog::warn("cannot keep a chunk list: {}", kept.error());
    return filed;
}

fs::path ContentStore::thumbnail_path(Digest const& digest) const { return m_root / "thumbs" / to_hex(digest); }

// Derived files are placed whole by a rename but not synced: after a power cut one may be missing or
// empty, never mistaken for another's.
Result<void> ContentStore::place_derived(fs::path const& target, std::string const& bytes)
{
    // Named "derived-", the target's file name and the counter, so two writes of the same target
    // never share a temporary.
    fs::path const temporary = temporary_path() / ("derived-" + target.filename().string() + "-" + std::to_string(++g_temporary_counter));
    Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return error(system_error("create " + temporary.string(), errno));
    if (auto w = write_all(out.get(), bytes.data(), bytes.size()); !w) {
        ::unlink(temporary.c_str());
        return w;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int const err = errno;
        ::unlink(temporary.c_str());
        return error(system_error("place " + target.string(), err));
    }
    return {};
}

Result<void> ContentStore::keep_thumbnail(Digest const& digest, std::string const& bytes)
{
    return place_derived(thumbnail_path(digest), bytes);
}

bool ContentStore::has_thumbnail(Digest const& digest) const
{
    struct stat st;
    // An empty file, which a power cut can leave, counts as no thumbnail.
    return ::stat(thumbnail_path(digest).c_str(), &st) == 0 && st.st_size > 0;
}

std::optional<std::string> ContentStore::thumbnail(Digest const& digest) const
{
    Fd in(::open(thumbnail_path(digest).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // Only a file of 1 to media_window bytes is read; anything else, or any open or stat failure,
    // gives none.
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || st.st_size <= 0 || st.st_size > off_t(media_window))
        return std::nullopt;
    std::string bytes(std::size_t(st.st_size), '\0');
    // A short read gives none rather than part of a picture.
    if (::pread(in.get(), bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
        return std::nullopt;
    return bytes;
}

Result<void> ContentStore::create_working(Id const& record)
{
    // No O_TRUNC and no O_EXCL, so an existing working file keeps its bytes.
    Fd fd(::open(working_path(record).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return error(system_error("create the working file", errno));
    return {};
}

namespace {

// Copies all of `in` to `out` at their starts, in the kernel where it can.
bool copy_all(int in, int out, std::uint64_t size)
{
    // Both offsets start at 0 and are advanced through these pointers, so the descriptors' own
    // positions are not used.
    off_t in_at = 0, out_at = 0;
    while (std::uint64_t(in_at) < size) {
        ssize_t n = ::copy_file_range(in, &in_at, out, &out_at, std::size_t(size - std::uint64_t(in_at)), 0);
        if (n > 0)
            continue;
        // A zero result before size bytes means the source ended early.
        if (n == 0)
            return false;
        // These errors mean the kernel cannot copy between these files; the fallback goes on from
        // the current offsets, so bytes already copied are not redone.
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
            return false;
        std::vector<char> buffer(std::size_t(1) << 20);
        while (std::uint64_t(in_at) < size) {
            ssize_t r = ::pread(in, buffer.data(), buffer.size(), in_at);
            // A read error, early end of file or short write ends the copy with false.
            if (r <= 0 || ::pwrite(out, buffer.data(), std::size_t(r), out_at) != r)
                return false;
            in_at += r;
            out_at += r;
        }
    }
    return true;
}

}

Result<void> ContentStore::install_working(Id const& record, int source, Digest const& expected, Progress const& progress)
{
    // The size to copy and hash is taken once here from the source.
    struct stat st {};
    if (::fstat(source, &st) != 0)
        return error(system_error("stat the source", errno));
    fs::path const temporary = temporary_path() / ("fetch-" + to_hex(record) + "-" + std::to_string(++g_temporary_counter));
    Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return error(system_error("create " + temporary.string(), errno));
    auto fail = [&](std::string text) -> Result<void> {
        ::unlink(temporary.c_str());
        return error(std::move(text));
    };
    // The kernel copies while this thread hashes the same (immutable) source: the slower of the two,
    // not their sum, is what a fetch costs.
    std::uint64_t const size = std::uint64_t(st.st_size);
    bool copied = false;
    // The thread captures by reference; copied is written only there and read only after the join.
    std::thread copier([&] { copied = copy_all(source, out.get(), size); });
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> state(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    bool hashed = state && EVP_DigestInit_ex(state.get(), EVP_sha256(), nullptr) == 1;
    std::vector<char> buffer(std::size_t(1) << 20);
    std::uint64_t done = 0;
    while (hashed && done < size) {
        // Hashing reads at explicit offsets, as the copier does, so the two never share the
        // source's file position.
        ssize_t n = ::pread(source, buffer.data(), buffer.size(), off_t(done));
        if (n <= 0) {
            hashed = false;
            break;
        }
        EVP_DigestUpdate(state.get(), buffer.data(), std::size_t(n));
        done += std::uint64_t(n);
        // Answering false stops hashing, but the copier runs to its end; the join waits for it.
        if (progress && !progress(done))
            hashed = false;
    }
    // Joined before any return, because the thread uses out and the locals of this frame.
    copier.join();
    Digest digest {};
    unsigned int digest_size = 0;
    // A failed read or stop is reported before a failed copy; the errno for a failed copy is
    // whatever errno holds after the join.
    if (!hashed || EVP_DigestFinal_ex(state.get(), digest.data(), &digest_size) != 1)
        return fail("cannot read the content to fetch");
    if (!copied)
        return fail(system_error("copy the content", errno));
    // On a mismatch the temporary is removed and the working file is left as it was.
    if (digest != expected)
        return fail("the content does not match its digest");
    if (m_durable && ::fsync(out.get()) != 0)
        return fail(system_error("sync the fetched content", errno));
    fs::path const target = working_path(record);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(system_error("place the fetched content", errno));
    if (m_durable) {
        if (auto s = sync_folder(target.parent_path()); !s)
            return std::unexpected(s.error());
    }
    return {};
}

// The unlink result is ignored; dropping a missing file is not an error.
void ContentStore::drop_working(Id const& record) { ::unlink(working_path(record).c_str()); }

fs::path ContentStore::chunk_list_path(Digest const& digest) const { return m_root / "chunks" / to_hex(digest); }

Result<void> ContentStore::keep_chunk_list(ChunkList const& list)
{
    // The list is encoded with this store's key and named by the content digest.
    return place_derived(chunk_list_path(list.content), encode_chunk_list(list, m_chunk_key));
}

std::optional<ChunkList> ContentStore::chunk_list(Digest const& digest) const
{
    Fd in(::open(chunk_list_path(digest).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // 32 bytes a chunk: 256 KiB lists content of 32 GiB.
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || st.st_size <= 0 || st.st_size > (off_t(256) << 10))
        return std::nullopt;
    std::string bytes(std::size_t(st.st_size), '\0');
    if (::pread(in.get(), bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
        return std::nullopt;
    // Decoding checks the bytes against the digest and the store key; a list that fails is logged
    // and answered as none.
    auto list = decode_chunk_list(bytes, digest, m_chunk_key);
    if (!list)
        spdlog::warn("the chunk list of {} is damaged; its content is fetched whole", to_hex(digest));
    return list;
}

Result<ContentStore::Partial> ContentStore::begin_partial(Id const& record, std::uint64_t length)
{
    Partial partial;
    partial.durable = m_durable;
    partial.path = temporary_path() / ("fetch-" + to_hex(record) + "-" + std::to_string(++g_temporary_counter));
    partial.fd = ::open(partial.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (partial.fd < 0)
        return error(system_error("create " + partial.path.string(), errno));
    // Sets the file to length bytes up front; on failure the descriptor is closed and the file
    // removed, so the caller gets nothing to clean.
    if (::ftruncate(partial.fd, off_t(length)) != 0) {
        int const err = errno;
        ::close(partial.fd);
        ::unlink(partial.path.c_str());
        return error(system_error("size " + partial.path.string(), err));
    }
    return partial;
}

// Does not close the fd; the caller still must. A failed rename leaves the file in tmp/ until the
// next open of the store clears it.
Result<void> ContentStore::settle_partial(Id const& record, Partial const& partial)
{
    if (m_durable && ::fsync(partial.fd) != 0)
        return error(system_error("sync the fetched content", errno));
    fs::path const target = working_path(record);
    if (::rename(partial.path.c_str(), target.c_str()) != 0)
        return error(system_error("place the fetched content", errno));
    if (m_durable)
        return sync_folder(target.parent_path());
    return {};
}

}
