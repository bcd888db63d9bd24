// ZIP archives for the demonstration folders, written with libarchive: the trip archive, the EPUB
// (its "mimetype" member first and stored, as readers expect) and small office-style files.
#pragma once

#include "platform/ui/result.hpp"

#include <filesystem>
#include <span>
#include <string>

namespace file_explorer::native_fixture {

struct ZipMember {
    std::string name;
    std::string bytes;
    bool stored = false; // kept uncompressed
};

[[nodiscard]] platform::Result<void> write_zip(std::filesystem::path const& file, std::span<ZipMember const> members);

// An EPUB titled `title`, with a cover picture and one chapter.
[[nodiscard]] platform::Result<void> write_epub(std::filesystem::path const& file, std::string const& title);

}
