// Reading multistatus answers: what is listed, skipped, or makes the whole answer invalid.
#include "remote/propfind.hpp"

#include <gtest/gtest.h>

using namespace file_explorer::remote;

namespace {

// Wraps one response's children in a D:response element.
std::string response(std::string const& inner)
{
    return "<D:response>" + inner + "</D:response>";
}

std::string document(std::string const& responses)
{
    // Adds an XML declaration plus a newline (39 characters) and a multistatus that binds the D
    // prefix to DAV:. The doctype case uses substr(39) to drop exactly that declaration.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">" + responses + "</D:multistatus>";
}

// Every parse is checked against this root: host h.example, default port, path /dav/.
DavUrl root() { return DavUrl::parse("https://h.example/dav/").value(); }

TEST(Propfind, BodyIsSentAsWritten)
{
    // Pins the body's length and the position of its first line break, so any edit to the text
    // fails this test.
    EXPECT_EQ(propfind_body.size(), 181u);
    EXPECT_EQ(propfind_body.find('\n'), 38u);
}

// The root's own response (/dav/) is not listed, so four responses give three entries. Whitespace
// around an href is trimmed. An empty display name falls back to the last href segment with its
// escapes kept. A relative "sub/" resolves against the root, and an href in another namespace is
// still read. A length of -1, an etag of 1025 characters, a content type holding a tab, and a
// length past the 64-bit range (18446744073709551616) are each dropped, leaving those fields at
// their defaults. " Shown " is trimmed.
TEST(Propfind, ReadsNamesSizesTypesAndEtags)
{
    auto const body = document(response("<D:href>/dav/</D:href><D:resourcetype><D:collection/></D:resourcetype>")
        + response("<D:href> /dav/My%20File.txt </D:href><D:displayname></D:displayname>"
                   "<D:getcontentlength>12</D:getcontentlength><D:getcontenttype>text/plain</D:getcontenttype>"
                   "<D:getetag>\"e1\"</D:getetag>")
        + response("<x:href xmlns:x=\"urn:other\">sub/</x:href><D:resourcetype><D:collection/></D:resourcetype>"
                   "<D:getcontentlength>-1</D:getcontentlength><D:getetag>" + std::string(1025, 'e') + "</D:getetag>")
        + response("<D:href>/dav/n</D:href><D:displayname> Shown </D:displayname><D:getcontenttype>a\tb</D:getcontenttype>"
                   "<D:getcontentlength>18446744073709551616</D:getcontentlength>"));
    auto entries = parse_propfind(body, root());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0], (RemoteEntry { "My%20File.txt", "https://h.example/dav/My%20File.txt", false, 12,
                                 "text/plain", "\"e1\"" }));
    EXPECT_EQ((*entries)[1], (RemoteEntry { "sub", "https://h.example/dav/sub/", true }));
    EXPECT_EQ((*entries)[2], (RemoteEntry { "Shown", "https://h.example/dav/n" }));
}

// An href that is fine but points outside the root is skipped, and the answer stays valid with 0
// entries. A missing or blank href, a control character, a 256-character name, a 2100-character
// href, a DOCTYPE, broken XML, invalid UTF-8, or no root element makes the whole answer
// InvalidResponse.
TEST(Propfind, SkipsOrRefuses)
{
    struct {
        char const* what;
        std::string body;
        std::optional<std::size_t> count; // none: invalid
    } const cases[] = {
        { "root without slash", document(response("<D:href>https://h.example/dav</D:href>")), 0 },
        { "other host", document(response("<D:href>https://x.example/dav/a</D:href>")), 0 },
        { "other port", document(response("<D:href>https://h.example:444/dav/a</D:href>")), 0 },
        { "outside the root", document(response("<D:href>/other/a</D:href>")), 0 },
        { "climbing out", document(response("<D:href>/dav/../a</D:href>")), 0 },
        { "missing href", document(response("<D:propstat/>")), std::nullopt },
        { "empty href", document(response("<D:href>  </D:href>")), std::nullopt },
        { "control character in the name", document(response("<D:href>/dav/a</D:href><D:displayname>a&#1;b</D:displayname>")),
            std::nullopt },
        { "name too long", document(response("<D:href>/dav/" + std::string(256, 'a') + "</D:href>")), std::nullopt },
        { "href too long", document(response("<D:href>/dav/" + std::string(2100, 'a') + "</D:href><D:displayname>a</D:displayname>")),
            std::nullopt },
        { "doctype", "<?xml version=\"1.0\"?>\n<!DOCTYPE m [<!ENTITY x \"y\">]>" + document(response("<D:href>/dav/a</D:href>")).substr(39),
            std::nullopt },
        { "not well-formed", document(response("<D:href>/dav/a</D:href>")).substr(0, 90), std::nullopt },
        { "not UTF-8", document(response("<D:href>/dav/\xc0\xaf</D:href>")), std::nullopt },
        { "no element", "<?xml version=\"1.0\"?>", std::nullopt },
    };
    for (auto const& c : cases) {
        auto entries = parse_propfind(c.body, root());
        ASSERT_EQ(entries.has_value(), c.count.has_value()) << c.what;
        if (entries)
            EXPECT_EQ(entries->size(), *c.count) << c.what;
        else
            EXPECT_EQ(entries.error(), RemoteErrorKind::InvalidResponse) << c.what;
    }
}

// 600 valid responses are followed by one with no href. The parse still succeeds with entries f0
// to f511, so parsing stops at 512 entries before the invalid response could reject the answer.
TEST(Propfind, StopsAtTheEntryLimit)
{
    std::string responses;
    for (int i = 0; i < 600; ++i)
        responses += response("<D:href>/dav/f" + std::to_string(i) + "</D:href>");
    // An invalid answer past the limit is never read.
    responses += response("<D:propstat/>");
    auto entries = parse_propfind(document(responses), root());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 512u);
    EXPECT_EQ(entries->back().name, "f511");
}

// 200000 nested elements come before the response, which uses unprefixed names; the one entry must
// still be found without failure.
TEST(Propfind, DeeplyNestedDocumentsDoNotExhaustTheStack)
{
    std::string body = "<r>";
    for (int i = 0; i < 200000; ++i)
        body += "<a>";
    for (int i = 0; i < 200000; ++i)
        body += "</a>";
    body += "<response><href>/dav/x</href></response></r>";
    auto entries = parse_propfind(body, root());
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->size(), 1u);
}

}
