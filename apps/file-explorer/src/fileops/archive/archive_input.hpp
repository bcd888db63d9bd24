// Opening what the archive commands read (archives and the files put into a ZIP) so that a FIFO,
// device or link found in their place is answered at once instead of blocking or being followed.
#pragma once

#include "fileops/fs_util.hpp"
#include "model/raw_path.hpp"
#include "platform/ui/result.hpp"

#include <expected>
#include <sys/stat.h>

namespace file_explorer::fileops {

struct InputFile {
    Fd fd;
    struct stat st {}; // of the opened descriptor
};

// Opens name (relative to dir) for reading without following a final link and without waiting
// for a FIFO's writer; a regular file's descriptor then blocks as usual. The errno value on failure.
[[nodiscard]] std::expected<InputFile, int> open_input_at(FsStep step, int dir, char const* name);

// An archive's descriptor when the path names a regular file; else the failure text.
[[nodiscard]] platform::Result<Fd> open_archive_file(model::RawPath const& path);

}
