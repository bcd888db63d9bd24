/*
 * Builds ZIP files with libarchive's writer. write_zip turns each ZipMember into a regular-file
 * entry with a fixed permission and modification time, switching between store and deflate per
 * member. write_epub makes a cover picture, assembles the EPUB's members and hands them to
 * write_zip. The deleters in the unnamed namespace let unique_ptr free libarchive handles on every
 * return path. Any failed step stops the write at once and reports libarchive's last error text
 * with the file name.
 */
#include "native_fixture/demo_archives.hpp"

#include "native_fixture/demo_pictures.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

namespace file_explorer::native_fixture {

namespace {

// Frees the writer with archive_write_free, so each early return in write_zip releases the handle.
struct ArchiveFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Uses a generic message when libarchive has no error text to give.
platform::Result<void> failed(archive* a, std::filesystem::path const& file)
{
    char const* text = archive_error_string(a);
    return platform::error("cannot write " + file.string() + ": " + (text ? text : "archive error"));
}

std::string const container_xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles>
    <rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>
  </rootfiles>
</container>
)";

// The manifest's hrefs are relative to OEBPS and match the member paths write_epub uses; the cover
// meta refers to the manifest item whose id is "cover".
std::string content_opf(std::string const& title)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:identifier id="id">urn:uuid:6f1c2a9e-3b1d-4c55-9a0e-7d1f2e3c4b5a</dc:identifier>
    <dc:title>)" + title + R"(</dc:title>
    <dc:language>en</dc:language>
    <meta name="cover" content="cover"/>
  </metadata>
  <manifest>
    <item id="cover" href="cover.png" media-type="image/png" properties="cover-image"/>
    <item id="ch1" href="ch1.xhtml" media-type="application/xhtml+xml"/>
  </manifest>
  <spine>
    <itemref idref="ch1"/>
  </spine>
</package>
)";
}

std::string chapter(std::string const& title)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>)" + title + R"(</title></head>
<body><h1>Chapter One</h1><p>The lamp was lit at dusk, as it had been for a hundred years.</p></body></html>
)";
}

}

platform::Result<void> write_zip(std::filesystem::path const& file, std::span<ZipMember const> members)
{
    std::unique_ptr<archive, ArchiveFree> a(archive_write_new());
    if (!a || archive_write_set_format_zip(a.get()) != ARCHIVE_OK
        || archive_write_open_filename(a.get(), file.c_str()) != ARCHIVE_OK)
        return failed(a.get(), file);
    // Members are written in the span's order, so the caller decides the order, for example
    // putting the EPUB's mimetype first.
    for (auto const& member : members) {
        // The compression is chosen per member, so it must be switched between headers.
        if ((member.stored ? archive_write_zip_set_compression_store(a.get())
                           : archive_write_zip_set_compression_deflate(a.get()))
            != ARCHIVE_OK)
            return failed(a.get(), file);
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), member.name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        // The size goes into the header before any data, and the data written next must match it
        // exactly.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.bytes.size()));
        // A fixed time, so every run gives each entry the same modification time.
        archive_entry_set_mtime(entry.get(), 1788300000, 0);
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK)
            return failed(a.get(), file);
        // Empty members get a header only; a short write counts as a failure.
        if (!member.bytes.empty()
            && archive_write_data(a.get(), member.bytes.data(), member.bytes.size()) != static_cast<la_ssize_t>(member.bytes.size()))
            return failed(a.get(), file);
    }
    // Closing writes the ZIP central directory, so a failure here still leaves the archive
    // unusable.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        return failed(a.get(), file);
    return {};
}

platform::Result<void> write_epub(std::filesystem::path const& file, std::string const& title)
{
    // A 300 by 450 cover; if it cannot be drawn, its error text is passed on and no file is
    // written.
    auto cover = cover_png(title, 300, 450);
    if (!cover)
        return platform::error(cover.error());
    // Members without a third value use the default, deflate. The mimetype and the PNG cover are
    // stored.
    std::vector<ZipMember> const members {
        { "mimetype", "application/epub+zip", true },
        { "META-INF/container.xml", container_xml },
        { "OEBPS/content.opf", content_opf(title) },
        { "OEBPS/ch1.xhtml", chapter(title) },
        { "OEBPS/cover.png", *cover, true },
    };
    return write_zip(file, members);
}

}
