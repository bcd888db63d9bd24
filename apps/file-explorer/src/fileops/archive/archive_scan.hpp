// Reads an archive's entry headers in order, with the safety limits and path checks applied to each
// before any of its data is looked at. Free of platform/ui so the fuzz target can build it alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct archive;

namespace file_explorer::fileops {

inline constexpr std::uint64_t max_archive_entries = 100'000;
inline constexpr std::uint64_t max_archive_expanded_bytes = std::uint64_t { 16 } << 30;
// Longer names could not be created anyway; refusing them up front keeps the message the same
// for listing and extraction.
inline constexpr std::size_t max_entry_component_bytes = 255;
inline constexpr std::size_t max_entry_path_bytes = 4095;

enum class ArchiveKind { Zip, GzipTar, Tar };

// By name only, ASCII case ignored: .zip, .tar, .tgz or .tar.gz.
bool is_archive_name(std::string_view name);
// How a file is read: .zip → ZIP, .gz / .tgz → gzip TAR, anything else → plain TAR.
ArchiveKind archive_kind_of(std::string_view name);

// Splits a stored entry name into its ordinary components ("." dropped). Returns the failure text
// (a root, "..", an over-long name, or nothing left), or an empty string. A backslash is an
// ordinary byte of a name here; ZIP names written on Windows have theirs turned into "/" first.
std::string check_entry_path(std::string_view stored, std::vector<std::string>& components);

// The running entry count and size sum of one archive.
class ArchiveLimits {
public:
    // Counts one more entry of the declared size; the failure text or an empty string.
    std::string admit(std::uint64_t declared_size);

private:
    std::uint64_t m_count = 0;
    std::uint64_t m_sum = 0;
};

enum class ScannedKind { Folder, File, Other };

struct ScannedEntry {
    std::vector<std::string> components;
    std::uint64_t size = 0;
    ScannedKind kind = ScannedKind::File;
};

// The reader's own text for its last failure, without a trailing newline.
std::string archive_reader_error(struct archive* reader);

// Called for each admitted entry; its data can be read from reader until the next call. Returns
// a failure text to stop the scan, or an empty string.
using EntryVisitor = std::function<std::string(ScannedEntry const& entry, struct archive* reader)>;

// Walks the entries of an archive (an open regular file, read from its start, or bytes in memory),
// skipping links, checking each header, and calling visit. Returns the first failure text, or an
// empty string.
std::string scan_archive(int fd, ArchiveKind kind, EntryVisitor const& visit);
std::string scan_archive_memory(void const* data, std::size_t size, ArchiveKind kind, EntryVisitor const& visit);

}
