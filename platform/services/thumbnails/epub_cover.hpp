// Finds and decodes the cover picture of an EPUB book: container, package document, manifest.
#pragma once

#include "platform/services/thumbnails/thumbnail_image.hpp"
#include "platform/ui/result.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::services {

inline constexpr std::size_t max_epub_document_bytes = 1 << 20;
inline constexpr std::size_t max_epub_image_bytes = 32 << 20;

// Member names of the pictures to try, best first: the declared cover, then the first picture of the
// manifest. `opf_path` is the package document's member name, used to resolve relative references.
std::vector<std::string> epub_cover_candidates(std::string_view opf_text, std::string_view opf_path);

// The package document's member name named by META-INF/container.xml.
Result<std::string> epub_package_path(std::string_view container_text);

// Decodes the first usable candidate, falling back to the first picture member of the archive. `fd` is
// the book, a regular file that is read from its start each time; the caller keeps it.
[[nodiscard]] Result<SurfacePtr> render_epub_cover(int fd, int target);

// Reads one member of a ZIP archive, refusing one larger than `max_bytes`.
Result<std::vector<std::uint8_t>> read_zip_member(int fd, std::string_view name, std::size_t max_bytes);
// The name of the first member whose extension is .png, .jpg or .jpeg.
Result<std::string> first_picture_member(int fd);

}
