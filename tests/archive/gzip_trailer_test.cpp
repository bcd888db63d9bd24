#include "archive_fixtures.hpp"
#include "fileops/archive/archive_extract.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace fileops = file_explorer::fileops;
using file_explorer::model::RawPath;
using namespace archive_fixtures;

namespace {

// One gzip member of data, written with zlib.
std::string gzip_member(std::string const& data) { return deflate_with(data, 6, 16 + 15); }

}

TEST(GzipTrailer, ACorruptTrailerFailsAndLeavesNothing)
{
    files_test::TempDir dir;
    auto const tar = write_with_libarchive(dir / "plain.tar", {
        { .name = "d", .type = AE_IFDIR },
        { .name = "d/f.txt", .data = std::string(10000, 'f') },
    }, false);
    std::string const tar_bytes = read_file(tar);
    std::string const good = gzip_member(tar_bytes);
    std::filesystem::remove(tar);

    // Each case flips one byte of the 8-byte trailer (CRC-32, then the length) or cuts the stream.
    struct Case {
        char const* name;
        std::string bytes;
    };
    auto flip = [&](std::size_t from_end) {
        std::string bytes = good;
        bytes[bytes.size() - from_end] = static_cast<char>(bytes[bytes.size() - from_end] ^ 0x5A);
        return bytes;
    };
    std::vector<Case> const cases = {
        { "crc.tar.gz", flip(8) },
        { "length.tar.gz", flip(1) },
        { "short.tgz", good.substr(0, good.size() - 4) },
        // A second member whose trailer is wrong: the whole stream counts.
        { "second.tar.gz", good + flip(5) },
    };
    for (auto const& c : cases) {
        auto const archive = write_bytes(dir / c.name, c.bytes);
        auto const before = tree_of(dir.path());
        auto const result = fileops::extract_archive(RawPath(archive), RawPath(dir / "nested/out"));
        ASSERT_FALSE(result) << c.name;
        EXPECT_TRUE(result.error().starts_with("gzip data is truncated or corrupt")) << c.name << ": " << result.error();
        EXPECT_EQ(tree_of(dir.path()), before) << c.name;
        std::filesystem::remove(archive);
    }

    // The same bytes intact, also split into two members and with padding after them, extract.
    std::size_t const half = tar_bytes.size() / 2;
    for (auto const& bytes : { good, gzip_member(tar_bytes.substr(0, half)) + gzip_member(tar_bytes.substr(half)),
             good + std::string(512, '\0') }) {
        auto const archive = write_bytes(dir / "ok.tar.gz", bytes);
        auto const result = fileops::extract_archive(RawPath(archive), RawPath(dir / "out"));
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, std::vector<std::string> { "d/f.txt" });
        std::filesystem::remove_all(dir / "out");
    }
}
