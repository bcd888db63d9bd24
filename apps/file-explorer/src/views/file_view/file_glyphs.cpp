/*
 * Maps an entry to its glyph. Folders get the folder glyph whatever their MIME type; files go
 * through glyph_for_mime, which tests the type in a fixed order and falls back to the plain file
 * glyph.
 */
#include "views/file_view/file_glyphs.hpp"

#include <string_view>

namespace file_explorer::views {

using platform::ui::Glyph;

Glyph glyph_for(model::FileEntry const& entry)
{
    return entry.is_dir ? Glyph::Folder : glyph_for_mime(entry.mime);
}

Glyph glyph_for_mime(std::string_view mime)
{
    auto has = [&](std::string_view part) { return mime.find(part) != std::string_view::npos; };
    if (mime.starts_with("image/"))
        return Glyph::FileImage;
    if (mime.starts_with("audio/"))
        return Glyph::FileAudio;
    if (mime.starts_with("video/"))
        return Glyph::FileVideo;
    if (mime == "application/pdf")
        return Glyph::FilePdf;
    if (mime == "application/epub+zip")
        return Glyph::FileEbook;
    if (mime == "application/zip" || mime == "application/x-tar" || mime == "application/gzip"
        || mime == "application/x-compressed-tar" || mime == "application/x-7z-compressed")
        return Glyph::FileArchive;
    // Checked before the general text/ case so that text/csv shows as a spreadsheet; the substring
    // tests catch vendor types that name their kind.
    if (has("spreadsheet") || mime == "text/csv")
        return Glyph::FileSpreadsheet;
    if (has("presentation"))
        return Glyph::FilePresentation;
    if (has("wordprocessing") || mime == "application/msword" || has("opendocument.text"))
        return Glyph::FileText;
    // Also checked ahead of the text/ prefix, which would otherwise claim the text/x- types.
    if (mime.starts_with("text/x-") || mime == "application/json" || mime == "application/javascript" || mime == "text/rust")
        return Glyph::FileCode;
    if (mime.starts_with("text/"))
        return Glyph::FileText;
    return Glyph::File;
}

}
