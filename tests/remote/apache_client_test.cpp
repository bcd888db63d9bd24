// The client against Apache httpd with mod_dav: every operation, its errors and the sync status it
// reports, for a plain WebDAV folder and one laid out as Nextcloud's.
#include "tests/remote/remote_fixture.hpp"

#include <algorithm>

using namespace remote_test;
using file_explorer::remote::RemoteEntry;
using file_explorer::remote::WebDavClient;

namespace {

class ApacheClient : public Servers {
protected:
    void SetUp() override
    {
        // Each test starts from an empty folder of its own on the server.
        m_folder = "t" + std::to_string(++s_count);
        std::filesystem::create_directories(s_apache->dav_root() / m_folder);
        s_apache->give(s_apache->dav_root() / m_folder);
        m_id = m_accounts.add("webdav", s_apache->origin() + "/dav/" + m_folder);
    }

    std::filesystem::path remote(std::string const& name) const { return s_apache->dav_root() / m_folder / name; }
    void put(std::string const& name, std::string const& content) const
    {
        std::ofstream(remote(name), std::ios::binary) << content;
        s_apache->give(remote(name));
    }
    std::unique_ptr<WebDavClient> client() { return WebDavClient::open(m_accounts.service, m_id).value(); }
    RemoteEntry const& entry(std::vector<RemoteEntry> const& entries, std::string const& name)
    {
        auto it = std::ranges::find(entries, name, &RemoteEntry::name);
        EXPECT_NE(it, entries.end()) << name;
        return *it;
    }

    static inline int s_count = 0;
    Accounts m_accounts;
    std::string m_folder;
    std::string m_id;
};

TEST_F(ApacheClient, ListsFilesAndFoldersWithoutTheFolderItself)
{
    put("a.txt", "hello");
    put("My File.txt", "x");
    std::filesystem::create_directory(remote("Sub"));
    s_apache->give(remote("Sub"));
    auto entries = client()->list("");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    auto const& a = entry(*entries, "a.txt");
    EXPECT_FALSE(a.is_folder);
    EXPECT_EQ(a.size, 5u);
    EXPECT_TRUE(a.etag);
    EXPECT_EQ(a.href, s_apache->origin() + "/dav/" + m_folder + "/a.txt");
    EXPECT_TRUE(entry(*entries, "Sub").is_folder);
    EXPECT_EQ(entry(*entries, "My%20File.txt").href, s_apache->origin() + "/dav/" + m_folder + "/My%20File.txt");
    EXPECT_EQ(m_accounts.status(m_id), accounts::SyncStatus::Ready);
    // A subfolder is listed by its path relative to the root.
    put("Sub/inner.txt", "i");
    auto inner = client()->list("Sub");
    ASSERT_TRUE(inner);
    ASSERT_EQ(inner->size(), 1u);
    EXPECT_EQ(inner->front().href, s_apache->origin() + "/dav/" + m_folder + "/Sub/inner.txt");
}

TEST_F(ApacheClient, CreatesRenamesAndDeletes)
{
    auto c = client();
    ASSERT_TRUE(c->make_collection("New Folder"));
    EXPECT_TRUE(std::filesystem::is_directory(remote("New Folder")));
    EXPECT_EQ(c->make_collection("New Folder").error(), RemoteErrorKind::Failed) << "405 for an existing folder";

    put("a.txt", "A");
    put("b.txt", "B");
    auto entries = c->list("").value();
    auto const a = entry(entries, "a.txt");
    // Overwrite is F: a name that exists is refused and both files stay as they were.
    EXPECT_EQ(c->rename(a.href, "b.txt").error(), RemoteErrorKind::Changed);
    EXPECT_EQ(files_test::read_text(remote("b.txt")), "B");
    // A stale etag is refused the same way.
    EXPECT_EQ(c->rename(a.href, "c.txt", "\"stale\"").error(), RemoteErrorKind::Changed);
    // Apache tags a file changed within the last second weakly, and If-Match compares strongly:
    // the successful calls send no etag, as the explorer does.
    ASSERT_TRUE(c->rename(a.href, "Renamed ä.txt"));
    EXPECT_EQ(files_test::read_text(remote("Renamed ä.txt")), "A");
    EXPECT_FALSE(std::filesystem::exists(remote("a.txt")));

    auto const b = entry(c->list("").value(), "b.txt");
    EXPECT_EQ(c->remove(b.href, "\"stale\"").error(), RemoteErrorKind::Changed);
    ASSERT_TRUE(c->remove(b.href));
    EXPECT_FALSE(std::filesystem::exists(remote("b.txt")));
    EXPECT_EQ(c->remove(b.href).error(), RemoteErrorKind::Failed) << "404 once gone";
}

TEST_F(ApacheClient, DownloadsByteForByteAndNeverReplaces)
{
    std::string content(300000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 131 % 251);
    put("data.bin", content);
    put("My File.txt", "spaced");
    auto c = client();
    auto entries = c->list("").value();
    files_test::TempDir local;
    auto path = c->download(entry(entries, "data.bin").href, local.path());
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, local / "data.bin");
    EXPECT_EQ(files_test::read_text(*path), content);
    // The name keeps its escapes, as the href writes it.
    EXPECT_EQ(c->download(entry(entries, "My%20File.txt").href, local.path()).value(), local / "My%20File.txt");
    // Something already there, even a dangling link, is kept.
    local.write("taken.txt", "mine");
    put("taken.txt", "theirs");
    std::filesystem::create_symlink(local / "nowhere", local / "link.txt");
    put("link.txt", "theirs");
    entries = c->list("").value();
    EXPECT_EQ(c->download(entry(entries, "taken.txt").href, local.path()).error(), RemoteErrorKind::Changed);
    EXPECT_EQ(files_test::read_text(local / "taken.txt"), "mine");
    EXPECT_EQ(c->download(entry(entries, "link.txt").href, local.path()).error(), RemoteErrorKind::Changed);
    EXPECT_FALSE(std::filesystem::exists(local / "nowhere"));
    // A folder's href ends in "/": there is no file name to write.
    std::filesystem::create_directory(remote("Sub"));
    s_apache->give(remote("Sub"));
    EXPECT_EQ(c->download(entry(c->list("").value(), "Sub").href, local.path()).error(), RemoteErrorKind::InvalidResponse);
    EXPECT_EQ(c->download(s_apache->origin() + "/dav/" + m_folder + "/gone.txt", local.path()).error(),
        RemoteErrorKind::Failed);
    EXPECT_FALSE(std::filesystem::exists(local / "gone.txt"));
}

TEST_F(ApacheClient, WrongPasswordNeedsSignIn)
{
    auto const id = m_accounts.add("webdav", s_apache->origin() + "/dav/" + m_folder, "wrong");
    auto c = WebDavClient::open(m_accounts.service, id).value();
    EXPECT_EQ(c->list("").error(), RemoteErrorKind::NeedsSignIn);
    EXPECT_EQ(m_accounts.status(id), accounts::SyncStatus::NeedsAuthentication);
    EXPECT_EQ(c->make_collection("x").error(), RemoteErrorKind::NeedsSignIn);
    // The password never shows in what the server logged.
    EXPECT_EQ(s_apache->access_log().find(password), std::string::npos);
}

TEST_F(ApacheClient, NextcloudAccountsListTheirFilesFolder)
{
    std::ofstream(s_apache->nextcloud_root() / "cloud.txt") << "c";
    s_apache->give(s_apache->nextcloud_root());
    auto const id = m_accounts.add("nextcloud", s_apache->origin(), password, { { "username", user } });
    auto c = WebDavClient::open(m_accounts.service, id).value();
    EXPECT_EQ(c->root().text(), s_apache->origin() + "/remote.php/dav/files/demo/");
    auto entries = c->list("");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().name, "cloud.txt");
}

TEST_F(ApacheClient, UntrustedCertificateIsOffline)
{
    // Trust is never switched off: a bundle without our CA fails the connection.
    files_test::TempDir other;
    auto const empty = other.write("empty.pem", "");
    ::setenv("SSL_CERT_FILE", empty.c_str(), 1);
    auto listed = client()->list("");
    ::setenv("SSL_CERT_FILE", s_ca->ca_pem.c_str(), 1);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), RemoteErrorKind::Offline);
    EXPECT_EQ(m_accounts.status(m_id), accounts::SyncStatus::Offline);
}

TEST_F(ApacheClient, RefusedConnectionIsOffline)
{
    auto const id = m_accounts.add("webdav", "https://127.0.0.1:" + std::to_string(files_test::free_port()) + "/dav/");
    auto c = WebDavClient::open(m_accounts.service, id).value();
    EXPECT_EQ(c->list("").error(), RemoteErrorKind::Offline);
    EXPECT_EQ(m_accounts.status(id), accounts::SyncStatus::Offline);
}

}
