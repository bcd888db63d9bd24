// The stored names of a ZIP's entries and the system that wrote each, read from its central
// directory: the reader turns backslashes into slashes in any name without a slash, which is
// right only for names written on Windows. Free of platform/ui like the scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::fileops {

struct ZipStoredName {
    std::uint64_t offset = 0; // of the entry's local header
    std::uint8_t host = 3;    // "version made by" system, from the central directory
    std::string name;         // the name bytes the directory stores
};

// Fills out with up to size bytes found at offset; the count read, or -1.
using ZipByteReader = std::function<long long(std::uint64_t offset, void* out, std::size_t size)>;

// One entry per local header offset (the first the directory names there), by ascending offset:
// the order in which the reader visits them. At most max_entries; empty when the directory cannot
// be found or read.
std::vector<ZipStoredName> read_zip_names(ZipByteReader const& read, std::uint64_t file_size, std::size_t max_entries);

// MS-DOS, OS/2 and Windows file systems, where a backslash separates folders.
bool zip_host_uses_backslash(std::uint8_t host);

// The name to check for an entry the reader reports as reported (it reads the local header),
// given the stored name the scan expects at that position: the stored bytes (backslashes turned
// into slashes only for Windows hosts) when they are what the reader reports, give or take its own
// backslash conversion; otherwise, as when the two headers disagree, the reported name as it is.
std::string zip_entry_name(std::string_view reported, ZipStoredName const* stored);

}
