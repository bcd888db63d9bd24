// Walks arbitrary bytes as a ZIP, TAR or gzip TAR (the first byte picks) with the limits and path checks on.
#include "fileops/archive/archive_scan.hpp"

#include <archive.h>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace file_explorer::fileops;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    ArchiveKind const kinds[] = { ArchiveKind::Zip, ArchiveKind::Tar, ArchiveKind::GzipTar };
    ArchiveKind const kind = kinds[data[0] % 3];
    std::uint64_t count = 0;
    std::uint64_t sum = 0;
    std::vector<char> buffer(4096);
    scan_archive_memory(data + 1, size - 1, kind, [&](ScannedEntry const& entry, struct archive* reader) -> std::string {
        // Whatever is admitted must be inside the limits and made only of ordinary names.
        ++count;
        sum += entry.size;
        check(count <= max_archive_entries && sum <= max_archive_expanded_bytes);
        check(!entry.components.empty());
        for (auto const& part : entry.components)
            check(!part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos
                && part.size() <= max_entry_component_bytes);
        // Read a little of the data too, as extraction would.
        std::uint64_t read = 0;
        for (la_ssize_t got; read < 65536 && (got = archive_read_data(reader, buffer.data(), buffer.size())) > 0;)
            read += static_cast<std::uint64_t>(got);
        return {};
    });
    return 0;
}
