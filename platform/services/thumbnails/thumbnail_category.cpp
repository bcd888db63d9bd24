/*
 * Maps a file name's extension to a display category through a flat table. Separately, it decides
 * which renderer can make a thumbnail: the service's own four formats by extension, otherwise
 * whatever an installed desktop thumbnailer claims for the path. Both functions first lower-case
 * the extension with an ASCII-only loop. The two answers are independent: "gif" is an Image but
 * has no source of its own, and "mp4" is a Video but gets a source only when a desktop thumbnailer
 * handles it.
 */
#include "platform/services/thumbnails/thumbnail_category.hpp"

#include "platform/services/thumbnails/desktop_thumbnailers.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace platform::services {

namespace {

// path::extension keeps the leading dot, so anything under two characters means there is no
// extension. "Photo.JPG" gives "jpg", "a.tar.gz" gives "gz", and ".bashrc" gives nothing, because
// a name that starts with a dot has no extension. Bytes outside A–Z, including non-ASCII ones, are
// left as they are.
std::string lower_extension(std::filesystem::path const& path)
{
    std::string ext = path.extension().string();
    if (ext.size() < 2)
        return {};
    ext.erase(0, 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

using C = ThumbnailCategory;

// Searched linearly from the top, so the first pair listed for an extension decides. Entries must
// be lower case, because lookups use the lowered extension. There is no empty entry, so names
// without an extension end up as Other.
constexpr std::pair<std::string_view, ThumbnailCategory> extension_table[] = {
    { "png", C::Image }, { "jpg", C::Image }, { "jpeg", C::Image }, { "jpe", C::Image }, { "gif", C::Image },
    { "webp", C::Image }, { "bmp", C::Image }, { "tif", C::Image }, { "tiff", C::Image }, { "svg", C::Image },
    { "heic", C::Image }, { "avif", C::Image }, { "ico", C::Image }, { "raw", C::Image }, { "psd", C::Image },
    { "mp4", C::Video }, { "m4v", C::Video }, { "mkv", C::Video }, { "webm", C::Video }, { "mov", C::Video },
    { "avi", C::Video }, { "mpg", C::Video }, { "mpeg", C::Video }, { "ogv", C::Video },
    { "mp3", C::Audio }, { "flac", C::Audio }, { "ogg", C::Audio }, { "oga", C::Audio }, { "opus", C::Audio },
    { "wav", C::Audio }, { "m4a", C::Audio }, { "aac", C::Audio },
    { "pdf", C::Pdf },
    { "epub", C::Ebook }, { "mobi", C::Ebook }, { "azw3", C::Ebook }, { "fb2", C::Ebook },
    { "doc", C::Document }, { "docx", C::Document }, { "odt", C::Document }, { "rtf", C::Document },
    { "pages", C::Document },
    { "xls", C::Spreadsheet }, { "xlsx", C::Spreadsheet }, { "ods", C::Spreadsheet }, { "csv", C::Spreadsheet },
    { "tsv", C::Spreadsheet }, { "numbers", C::Spreadsheet },
    { "ppt", C::Presentation }, { "pptx", C::Presentation }, { "odp", C::Presentation }, { "key", C::Presentation },
    { "zip", C::Archive }, { "tar", C::Archive }, { "gz", C::Archive }, { "tgz", C::Archive }, { "bz2", C::Archive },
    { "xz", C::Archive }, { "zst", C::Archive }, { "7z", C::Archive }, { "rar", C::Archive }, { "deb", C::Archive },
    { "rs", C::Code }, { "c", C::Code }, { "h", C::Code }, { "cc", C::Code }, { "cpp", C::Code }, { "hpp", C::Code },
    { "py", C::Code }, { "js", C::Code }, { "ts", C::Code }, { "go", C::Code }, { "java", C::Code },
    { "kt", C::Code }, { "swift", C::Code }, { "rb", C::Code }, { "sh", C::Code }, { "html", C::Code },
    { "css", C::Code },
    { "txt", C::Text }, { "md", C::Text }, { "markdown", C::Text }, { "log", C::Text }, { "rst", C::Text },
    { "org", C::Text },
    { "json", C::Data }, { "xml", C::Data }, { "yaml", C::Data }, { "yml", C::Data }, { "toml", C::Data },
    { "parquet", C::Data }, { "sqlite", C::Data }, { "db", C::Data }, { "ini", C::Data }, { "arrow", C::Data },
    { "avro", C::Data },
};

}

ThumbnailCategory thumbnail_category(std::filesystem::path const& path)
{
    std::string const ext = lower_extension(path.filename());
    // The projection compares only the extension part of each pair.
    auto it = std::ranges::find(extension_table, std::string_view(ext), &std::pair<std::string_view, C>::first);
    return it == std::ranges::end(extension_table) ? C::Other : it->second;
}

ThumbnailSource thumbnail_source(std::filesystem::path const& path)
{
    std::string const ext = lower_extension(path.filename());
    // The service's own renderers are checked before the desktop ones, so an installed thumbnailer
    // for PNG, JPEG, PDF or EPUB is never used.
    if (ext == "png")
        return ThumbnailSource::Png;
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe")
        return ThumbnailSource::Jpeg;
    if (ext == "pdf")
        return ThumbnailSource::Pdf;
    if (ext == "epub")
        return ThumbnailSource::Epub;
    // Asked only for names none of the built-in renderers took. A match there covers videos,
    // office files and anything else a desktop thumbnailer handles.
    if (DesktopThumbnailers::installed()->for_path(path))
        return ThumbnailSource::Desktop;
    return ThumbnailSource::None;
}

}
