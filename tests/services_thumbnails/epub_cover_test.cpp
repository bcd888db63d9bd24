/*
 * Checks the EPUB cover lookup in its two steps: finding the package document's path in the
 * container file, then listing the package's pictures in the order they should be tried as a
 * cover. The package helper wraps metadata and manifest in opf:-prefixed elements, so the parser
 * must accept namespace prefixes. Candidate paths come back relative to the archive root, resolved
 * against the folder of the package path.
 */
#include "platform/services/thumbnails/epub_cover.hpp"

#include <gtest/gtest.h>

namespace {

using platform::services::epub_cover_candidates;
using platform::services::epub_package_path;

// Builds a minimal package document around the given metadata and manifest fragments.
std::string package(std::string_view metadata, std::string_view manifest)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opf:package xmlns:opf=\"http://www.idpf.org/2007/opf\">"
           "<opf:metadata>" + std::string(metadata) + "</opf:metadata><opf:manifest>" + std::string(manifest)
        + "</opf:manifest></opf:package>";
}

TEST(EpubCover, PackagePathFromContainer)
{
    EXPECT_EQ(epub_package_path("<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\" "
                                "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"),
        "OEBPS/content.opf");
    // No rootfile element, an unterminated one, and empty input all give no path.
    EXPECT_FALSE(epub_package_path("<container><rootfiles/></container>"));
    EXPECT_FALSE(epub_package_path("<container><rootfile full-path=\"x\""));
    EXPECT_FALSE(epub_package_path(""));
}

TEST(EpubCover, CandidatesInOrderOfPreference)
{
    struct Case {
        char const* name;
        std::string opf;
        std::vector<std::string> expected;
    };
    std::string const figure = "<opf:item id=\"f\" href=\"img/figure.jpg\" media-type=\"image/jpeg\"/>";
    // A marked or cover-named picture comes first and the remaining pictures follow; non-picture
    // items such as ch.xhtml are skipped, and the match on the name cover ignores case.
    Case const cases[] = {
        { "cover-image property wins", package("", figure + "<opf:item id=\"x\" href=\"art.png\" media-type=\"image/png\" properties=\"cover-image\"/>"),
            { "OEBPS/art.png", "OEBPS/img/figure.jpg" } },
        { "meta cover names an item", package("<opf:meta name=\"cover\" content=\"pic\"/>", figure + "<opf:item id=\"pic\" href=\"p.jpg\" media-type=\"image/jpeg\"/>"),
            { "OEBPS/p.jpg", "OEBPS/img/figure.jpg" } },
        { "a picture called cover", package("", figure + "<opf:item id=\"i2\" href=\"Cover.JPG\" media-type=\"image/jpeg\"/>"),
            { "OEBPS/Cover.JPG", "OEBPS/img/figure.jpg" } },
        { "first picture only", package("", "<opf:item id=\"t\" href=\"ch.xhtml\" media-type=\"application/xhtml+xml\"/>" + figure),
            { "OEBPS/img/figure.jpg" } },
        { "relative, escaped and fragment", package("", "<opf:item id=\"c\" href=\"../img/my%20cover.png#x\" media-type=\"image/png\"/>"),
            { "img/my cover.png" } },
        { "references outside the archive are ignored",
            package("", "<opf:item id=\"a\" href=\"../../etc/x.png\" media-type=\"image/png\"/>"
                        "<opf:item id=\"b\" href=\"/abs.png\" media-type=\"image/png\"/>"
                        "<opf:item id=\"c\" href=\"http://example.com/c.png\" media-type=\"image/png\"/>"),
            {} },
        { "malformed package", "<package><manifest><item", {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(epub_cover_candidates(c.opf, "OEBPS/content.opf"), c.expected) << c.name;
}

}
