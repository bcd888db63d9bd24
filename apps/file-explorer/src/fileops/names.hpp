// Name rules shared by every operation that puts a name into a folder: validation, numbered
// variants, slot inspection, exclusive folder creation and no-replace rename.
#pragma once

#include "fileops/fs_seam.hpp"
#include "model/raw_path.hpp"
#include "platform/ui/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::fileops {

inline constexpr int max_name_variant = 9999;

// A name split for numbering. Bytes are kept as they are (not UTF-8 checked), so an item whose
// name is not valid UTF-8 keeps its exact name; texts for messages are converted separately.
struct NameParts {
    std::string full;
    std::string stem;                     // before the last "." that is not the first byte
    std::optional<std::string> extension; // after that "."
};

NameParts name_parts(std::string_view name);
// Variant 1 is the full name; k ≥ 2 is "stem k.ext" (or "stem k" without extension), the stem
// shortened (on a UTF-8 character boundary, never the extension) where the variant would not fit
// in one folder entry.
std::string numbered_variant(NameParts const& parts, int k);

// The trimmed name, or the localized "files-name-empty" / "files-name-slash" / "files-name-invalid".
[[nodiscard]] platform::Result<std::string> validate_name(std::string_view typed);

enum class SlotState { Free, Taken };
// Status read without following links: not found → Free, anything there (even a dangling link)
// → Taken, any other error → localized "files-destination-inspect-failed".
[[nodiscard]] platform::Result<SlotState> inspect_slot(model::RawPath const& candidate, FsSeam& seam = real_seam());

// The first free variant 1 … 9999 of wanted in folder. Only a snapshot: callers still create
// exclusively.
[[nodiscard]] platform::Result<model::RawPath> unique_destination(model::RawPath const& folder,
    std::string_view wanted, FsSeam& seam = real_seam());

// Creates one folder (mode 0777 before the umask) under a free variant of the typed name.
[[nodiscard]] platform::Result<model::RawPath> create_folder(model::RawPath const& parent, std::string_view typed,
    FsSeam& seam = real_seam());

// Renames an item within its folder; never picks a variant and never replaces another item.
[[nodiscard]] platform::Result<void> rename_item(model::RawPath const& item, std::string_view typed,
    FsSeam& seam = real_seam());

// Text form of a path or name for messages: invalid UTF-8 replaced by U+FFFD.
std::string display_text(std::string_view bytes);

}
