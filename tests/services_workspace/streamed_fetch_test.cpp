// Evicted files read while their chunks are still being fetched: exact bytes, EIO for a damaged chunk,
// and the whole-file fetch when the chunk list cannot be trusted.
#include "mounted_workspace.hpp"

#include "model/projection_readers.hpp"
#include "workspace/chunk_list.hpp"
#include "workspace/ids.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>

namespace workspace_test {
namespace {

namespace fs = std::filesystem;
namespace model = file_explorer::model;
using namespace std::chrono_literals;

// The extended attribute that takes availability commands such as "evict".
constexpr char const* control = "user.zarn.availability-control";
// 4 << 20 is 4,194,304 bytes, the chunk size the sizes and offsets below are built from.
constexpr std::size_t chunk = std::size_t(4) << 20;

std::optional<std::string> read_at(int fd, std::size_t offset, std::size_t size)
{
    // Loops over pread until `size` bytes are read or end-of-file; an error returns nullopt with
    // pread's errno left in place, so callers can check for EIO, while end-of-file returns the
    // shorter string.
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, bytes.data() + done, size - done, off_t(offset + done));
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

void overwrite(fs::path const& path, std::size_t offset, std::string const& bytes)
{
    // Opening for both input and output leaves the file's length alone, so only the bytes at
    // `offset` change.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(offset));
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// The hex SHA-256 of the content names both the chunk list in the store and the object in the
// replica.
std::string hex_digest(std::string const& content) { return workspace::to_hex(workspace::sha256(content)); }

bool becomes_local(fs::path const& file)
{
    // Polls for up to 1000 × 10 ms, about 10 seconds.
    for (int i = 0; i < 1000; ++i) {
        if (model::read_sync_state(file) == model::SyncState::Local)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

using StreamedFetch = OneWorkspace;

TEST_F(StreamedFetch, ReadersAreServedExactlyWhileTheChunksArrive)
{
    // Four whole chunks plus 12,345 bytes, so the content spans five chunks and the last one is
    // partial.
    std::string const content = pattern(4 * chunk + 12345, 5);
    auto const file = evicted("big.bin", content);
    EXPECT_TRUE(fs::exists(m_ws.store() / "chunks" / hex_digest(content))) << "the commit recorded the chunk list";

    // Held half-way, the fetch has verified the first chunks: the open returns at once and they are
    // served, while the end waits for its own chunk.
    ASSERT_EQ(m_ws.control("hold-transfers"), "transfers pause half-way");
    // With transfers held, the open must still return at once instead of waiting for the whole
    // file.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(model::read_sync_state(file), model::SyncState::Downloading);
    // Bytes 1,000 to 71,000 lie inside the first chunk, which the held fetch has already verified.
    EXPECT_EQ(read_at(fd, 1000, 70000), content.substr(1000, 70000));
    std::optional<std::string> tail;
    // The last 5,000 bytes are in the fifth chunk, so this read blocks until transfers resume.
    std::thread far_end([&] { tail = read_at(fd, content.size() - 5000, 5000); });
    // The pause gives the thread time to block before the release, so the test covers a reader
    // that is woken rather than one that arrives late.
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(m_ws.control("release-transfers"), "transfers go on");
    far_end.join();
    EXPECT_EQ(tail, content.substr(content.size() - 5000));
    EXPECT_EQ(read_at(fd, 0, content.size()), content);
    ::close(fd);
    EXPECT_TRUE(becomes_local(file));

    // Two readers at once share one fetch; one starts at the far end.
    ASSERT_EQ(set_attribute(file, control, "evict"), 0);
    std::optional<std::string> first, second;
    // One reader reads the whole file in order while the other reads from 3 × chunk to the end
    // first and the beginning afterwards; both must get the exact content, then the file turns
    // local.
    std::thread one([&] { first = read_file(file); });
    std::thread two([&] {
        int f = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        auto end = read_at(f, 3 * chunk, content.size() - 3 * chunk);
        auto start = read_at(f, 0, 3 * chunk);
        ::close(f);
        if (start && end)
            second = *start + *end;
    });
    one.join();
    two.join();
    EXPECT_EQ(first, content);
    EXPECT_EQ(second, content);
    EXPECT_TRUE(becomes_local(file));
    EXPECT_EQ(read_file(file), content);
}

TEST_F(StreamedFetch, ADamagedChunkFailsTheFetchWithoutWrongBytes)
{
    // Four chunks plus 777 bytes again spans five chunks.
    std::string const content = pattern(4 * chunk + 777, 9);
    auto const file = evicted("doc.bin", content);
    auto const object = m_ws.replica() / "objects" / hex_digest(content);
    ASSERT_TRUE(fs::exists(object));
    // Offset 2 × chunk + 4096 falls in the third chunk, the "chunk 3 of 5" the error message is
    // expected to name.
    std::size_t const damaged = 2 * chunk + 4096;
    // XOR with a non-zero value always changes the byte, so the replica object now differs from
    // the content in exactly one place.
    overwrite(object, damaged, std::string(1, char(content[damaged] ^ 0x5a)));

    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    errno = 0;
    // errno is cleared first so that the EIO checked next comes from this read.
    EXPECT_FALSE(read_at(fd, damaged - 100, 200));
    EXPECT_EQ(errno, EIO);
    // A read far past the damage also fails, so once a chunk is found bad the whole fetch fails
    // rather than serving the other chunks.
    EXPECT_FALSE(read_at(fd, content.size() - 10, 10)) << "later reads fail too";
    EXPECT_EQ(errno, EIO);
    ::close(fd);

    auto a = model::read_availability(file);
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->transfer.last_error);
    EXPECT_NE(a->transfer.last_error->find("chunk 3 of 5"), std::string::npos) << *a->transfer.last_error;
    // The failed fetch leaves the file not resident and back to projected.
    EXPECT_EQ(a->residency, model::Residency(model::ResidencyNotResident {}));
    EXPECT_EQ(model::read_sync_state(file), model::SyncState::Projected);
    // No file in the store's work or tmp folders may have the content's exact size, so no full
    // copy of the damaged bytes survives.
    for (char const* folder : { "work", "tmp" })
        for (auto const& e : fs::directory_iterator(m_ws.store() / folder))
            EXPECT_NE(fs::file_size(e.path()), content.size()) << "no copy of the damaged content is kept: " << e.path();

    // Repaired, the next open fetches it exactly.
    overwrite(object, damaged, content.substr(damaged, 1));
    EXPECT_EQ(read_file(file), content);
    EXPECT_TRUE(becomes_local(file));
    a = model::read_availability(file);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->transfer.last_error);
}

TEST_F(StreamedFetch, ChunksOfOtherBytesAreNotTakenForTheContent)
{
    // A well-formed chunk list naming this content but describing other bytes, which the replica holds,
    // signed by someone else: every chunk would match, the content's digest does not.
    std::string const content = pattern(2 * chunk + 99, 4), other = pattern(content.size(), 8);
    auto const file = evicted("doc.bin", content);
    // Chunk hashes of `other`, bundled below under the digest and size of `content`, so each chunk
    // matches the bytes the replica will hold.
    workspace::ChunkHasher hasher;
    hasher.update(other.data(), other.size());
    workspace::ChunkList list { workspace::sha256(content), chunk, other.size(), hasher.finish() };
    // Written in place of the workspace's own chunk list and encoded with a separate ChunkListKey
    // value.
    std::ofstream(m_ws.store() / "chunks" / hex_digest(content), std::ios::binary) << workspace::encode_chunk_list(list, workspace::ChunkListKey { 7 });
    // The replica object for the content's digest now holds `other`, which matches the forged
    // chunk list but not the digest.
    std::ofstream(m_ws.replica() / "objects" / hex_digest(content), std::ios::binary) << other;

    // The whole read fails, and the check on the complete content's digest is what refuses it.
    EXPECT_FALSE(read_file(file));
    EXPECT_EQ(errno, EIO) << "a reader never gets to the end of bytes the digest refuses";
    auto a = model::read_availability(file);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->transfer.last_error, "the content does not match its digest");
    EXPECT_EQ(model::read_sync_state(file), model::SyncState::Projected);
}

TEST_F(StreamedFetch, AnUntrustworthyChunkListFallsBackToTheWholeFetch)
{
    // A second file whose intact chunk list is copied over a different file's list in the
    // "foreign" case.
    std::string const other = pattern(300000, 1);
    auto const other_file = evicted("other.bin", other);
    auto const list_of = [&](std::string const& content) { return m_ws.store() / "chunks" / hex_digest(content); };
    struct Case {
        char const* name;
        std::function<void(fs::path const&)> damage;
    } const cases[] = {
        { "flipped", [](fs::path const& list) { overwrite(list, fs::file_size(list) - 40, "\x01"); } },
        { "torn", [](fs::path const& list) { fs::resize_file(list, fs::file_size(list) - 20); } },
        { "foreign", [&](fs::path const& list) { fs::copy_file(list_of(other), list, fs::copy_options::overwrite_existing); } },
    };
    // Each case gets content of chunk + 1000 × seed bytes with its own pattern, so every case has
    // a distinct digest and chunk list.
    unsigned seed = 20;
    for (auto const& c : cases) {
        std::string const content = pattern(chunk + 1000 * seed, seed);
        ++seed;
        auto const file = evicted(std::string(c.name) + ".bin", content);
        ASSERT_TRUE(fs::exists(list_of(content))) << c.name;
        c.damage(list_of(content));
        // Despite the damaged list, the read returns the exact content, fetched whole, and the
        // file turns local.
        EXPECT_EQ(read_file(file), content) << c.name;
        EXPECT_EQ(model::read_sync_state(file), model::SyncState::Local) << c.name;
    }
    // The file whose list was copied still reads correctly, so the copy did not harm its own list.
    EXPECT_EQ(read_file(other_file), other);
    auto const log = m_ws.log();
    std::size_t refused = 0;
    // Moving one past each match counts every occurrence; three damaged lists must give exactly
    // three refusals.
    for (std::size_t at = 0; (at = log.find("is damaged; its content is fetched whole", at)) != std::string::npos; ++at)
        ++refused;
    EXPECT_EQ(refused, 3u) << log;
}

TEST_F(StreamedFetch, AKilledFetchLeavesNoHalfContentBehind)
{
    // Exactly four whole chunks.
    std::string const content = pattern(4 * chunk, 3);
    auto const file = evicted("big.bin", content);
    ASSERT_EQ(m_ws.control("hold-transfers"), "transfers pause half-way");
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The first bytes are served while the fetch is held half-way.
    EXPECT_EQ(read_at(fd, 0, 100), content.substr(0, 100));
    // Killing the daemon mid-fetch skips any clean shutdown, so what follows shows what a restart
    // finds.
    m_ws.stop(SIGKILL);
    ::close(fd);
    // After the restart the file is projected again, tmp is empty, and a read fetches the whole
    // content again.
    ASSERT_TRUE(m_ws.start());
    EXPECT_EQ(model::read_sync_state(m_ws.path("big.bin")), model::SyncState::Projected);
    EXPECT_TRUE(fs::is_empty(m_ws.store() / "tmp"));
    EXPECT_EQ(read_file(m_ws.path("big.bin")), content);
}

}
}
