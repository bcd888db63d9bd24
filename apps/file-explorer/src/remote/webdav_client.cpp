/*
 * Turns an account record into a WebDAV root URL and wraps the account's credentials in a client
 * that sends single requests against it. open checks the account and reads its secret before a
 * client exists. Each operation resolves its path or href to a URL under the root and builds one
 * HttpRequest. It sends that request through send_without_body or send_reading_body, which map
 * transport failures and HTTP statuses to RemoteErrorKind and report to the accounts service.
 * Paths are checked segment by segment and hrefs must stay under the root.
 */
#include "remote/webdav_client.hpp"

#include "remote/propfind.hpp"

namespace file_explorer::remote {

using platform::services::accounts::AccountRecord;
using platform::services::accounts::AccountsService;
using platform::services::accounts::SyncReport;

namespace {

// An expected etag goes into a header line as it is, so it may not break that line.
bool usable_etag(std::optional<std::string> const& etag)
{
    // No etag is allowed and sends no If-Match header; a present but empty one is refused.
    return !etag || (!etag->empty() && !has_control_characters(*etag));
}

}

RemoteResult<DavUrl> account_root(AccountRecord const& account)
{
    // Only the nextcloud and webdav providers count as file accounts; a Nextcloud account with
    // use_files set to false is also Unavailable, while a missing or non-boolean setting leaves it
    // usable.
    bool const nextcloud = account.provider == "nextcloud";
    if (!nextcloud && account.provider != "webdav")
        return fail(RemoteErrorKind::Unavailable);
    if (nextcloud) {
        auto use_files = account.settings.find("use_files");
        if (use_files != account.settings.end() && use_files->is_boolean() && !use_files->get<bool>())
            return fail(RemoteErrorKind::Unavailable);
    }
    auto server = account.text_setting("server_url");
    // The URL parser reads "https:///x" as the host "x"; the text must name its host itself.
    if (server && server->size() > 8 && (*server)[8] == '/')
        return fail(RemoteErrorKind::NeedsAttention);
    auto url = server ? DavUrl::parse(*server) : std::nullopt;
    if (!url || url->scheme() != "https" || url->host().empty() || url->has_user_info() || url->has_query_or_fragment())
        return fail(RemoteErrorKind::NeedsAttention);
    std::string path = url->path();
    if (nextcloud) {
        auto user = account.text_setting("username");
        if (!user || user->empty() || user->size() > 256)
            return fail(RemoteErrorKind::NeedsAttention);
        if (!path.ends_with('/'))
            path += '/';
        path += "remote.php/dav/files/" + escape_segment(*user);
    }
    // The trailing slash lets resolve_path append segments directly and lets resolve_href test
    // containment with a plain prefix on the path.
    if (!path.ends_with('/'))
        path += '/';
    if (!url->set_path(path))
        return fail(RemoteErrorKind::NeedsAttention);
    return std::move(*url);
}

RemoteResult<std::unique_ptr<WebDavClient>> WebDavClient::open(AccountsService const& service,
    std::string const& account_id, TransportLimits limits)
{
    auto store = service.load_accounts();
    AccountRecord const* account = store ? store->find(account_id) : nullptr;
    if (!account)
        return fail(RemoteErrorKind::Unavailable);
    // The root is checked before the secret, so a misconfigured account reports NeedsAttention
    // even when it has no stored secret.
    auto root = account_root(*account);
    if (!root)
        return fail(root.error());
    if (!account->has_secret)
        return fail(RemoteErrorKind::Unavailable);
    auto vault = service.open_vault();
    auto secret = vault ? vault->read(account_id) : platform::Result<std::optional<std::string>>();
    // A vault that cannot be opened, a failed read, a missing entry and an empty secret all end
    // here as NeedsSignIn.
    if (!secret || !*secret || (*secret)->empty())
        return fail(RemoteErrorKind::NeedsSignIn);
    // Plain webdav accounts without a username setting send an empty user name.
    Credentials credentials { account->text_setting("username").value_or(""), std::move(**secret) };
    return std::unique_ptr<WebDavClient>(
        new WebDavClient(service, account_id, std::move(*root), std::move(credentials), limits));
}

WebDavClient::WebDavClient(AccountsService const& service, std::string account_id, DavUrl root,
    Credentials credentials, TransportLimits limits)
    : m_service(service)
    , m_account_id(std::move(account_id))
    , m_root(std::move(root))
    , m_credentials(std::move(credentials))
    , m_limits(limits)
{
}

void WebDavClient::report(SyncReport report) const { m_service.report(m_account_id, report); }

RemoteResult<DavUrl> WebDavClient::resolve_path(std::string_view path) const
{
    if (path.empty())
        return m_root;
    if (path.starts_with('/'))
        return fail(RemoteErrorKind::NeedsAttention);
    std::string joined = m_root.path();
    std::string_view rest = path;
    for (;;) {
        auto slash = rest.find('/');
        auto segment = rest.substr(0, slash);
        // Empty, "." and ".." segments are refused, so "a//b", a trailing slash and any climb
        // above the root give NeedsAttention; for root /dav/ and "x/y" the path is /dav/ plus
        // escaped x, a slash and escaped y.
        if (segment.empty() || segment == "." || segment == "..")
            return fail(RemoteErrorKind::NeedsAttention);
        if (!joined.ends_with('/'))
            joined += '/';
        joined += escape_segment(segment);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    DavUrl url = m_root;
    if (!url.set_path(joined))
        return fail(RemoteErrorKind::NeedsAttention);
    return url;
}

RemoteResult<DavUrl> WebDavClient::resolve_href(std::string_view href) const
{
    auto url = DavUrl::parse(href);
    // The href must parse as a URL with the root's origin and a path starting with the root's
    // path, which ends in a slash, so entries outside the account's collection are refused.
    if (!url || !url->same_origin(m_root) || !url->path().starts_with(m_root.path()))
        return fail(RemoteErrorKind::NeedsAttention);
    return std::move(*url);
}

RemoteResult<void> WebDavClient::send_without_body(HttpRequest const& request)
{
    auto response = exchange(request, m_credentials, m_limits);
    if (!response) {
        report(SyncReport::Offline);
        return fail(RemoteErrorKind::Offline);
    }
    long const status = response->status;
    // Redirects are never followed and are not reported to the accounts service, and neither is a
    // 412, which means an If-Match precondition failed.
    if (status >= 300 && status < 400)
        return fail(RemoteErrorKind::Redirected);
    if (status >= 200 && status < 300) {
        report(SyncReport::Succeeded);
        return {};
    }
    if (status == 401 || status == 403) {
        report(SyncReport::NeedsAuthentication);
        return fail(RemoteErrorKind::NeedsSignIn);
    }
    if (status == 412)
        return fail(RemoteErrorKind::Changed);
    report(SyncReport::Failed);
    return fail(RemoteErrorKind::Failed);
}

RemoteResult<std::string> WebDavClient::send_reading_body(HttpRequest const& request)
{
    auto response = exchange(request, m_credentials, m_limits);
    if (!response) {
        // A body over request.body_limit is not a connection problem, so it is returned without
        // any report.
        if (response.error() == TransportFailure::TooLarge)
            return fail(RemoteErrorKind::TooLarge);
        report(SyncReport::Offline);
        return fail(RemoteErrorKind::Offline);
    }
    long const status = response->status;
    if (status >= 300 && status < 400)
        return fail(RemoteErrorKind::Redirected);
    if (status == 401 || status == 403) {
        report(SyncReport::NeedsAuthentication);
        return fail(RemoteErrorKind::NeedsSignIn);
    }
    if (status < 200 || status >= 300) {
        report(SyncReport::Failed);
        return fail(RemoteErrorKind::Failed);
    }
    return std::move(response->body);
}

RemoteResult<std::vector<RemoteEntry>> WebDavClient::list(std::string_view path)
{
    auto url = resolve_path(path);
    if (!url)
        return fail(url.error());
    HttpRequest request { .method = "PROPFIND", .url = url->text(),
        .headers = { "Depth: 1", "Content-Type: application/xml; charset=utf-8" }, .body = propfind_body,
        .body_limit = listing_byte_limit };
    auto body = send_reading_body(request);
    if (!body)
        return fail(body.error());
    // Succeeded is reported only after the listing parses; an unparsable body is returned without
    // a report even though the server answered 2xx.
    auto entries = parse_propfind(*body, m_root, *url);
    if (!entries)
        return fail(entries.error());
    report(SyncReport::Succeeded);
    return entries;
}

RemoteResult<void> WebDavClient::make_collection(std::string_view path)
{
    auto url = resolve_path(path);
    if (!url)
        return fail(url.error());
    return send_without_body({ .method = "MKCOL", .url = url->text() });
}

RemoteResult<void> WebDavClient::rename(std::string_view href, std::string_view new_name,
    std::optional<std::string> const& etag)
{
    // Names holding a slash or backslash, and the dot names, could point the destination somewhere
    // else, so they are refused.
    if (new_name.empty() || new_name == "." || new_name == ".." || new_name.find_first_of("/\\") != std::string_view::npos)
        return fail(RemoteErrorKind::NeedsAttention);
    if (!usable_etag(etag))
        return fail(RemoteErrorKind::NeedsAttention);
    auto source = resolve_href(href);
    if (!source)
        return fail(source.error());
    // For a file href such as /dav/docs/a.txt, resolving "." gives /dav/docs/, and new_name is
    // then resolved against that.
    auto parent = source->resolve(".");
    auto destination = parent ? parent->resolve(new_name) : std::nullopt;
    if (!destination)
        return fail(RemoteErrorKind::NeedsAttention);
    HttpRequest request { .method = "MOVE", .url = source->text(),
        .headers = { "Destination: " + destination->text(), "Overwrite: F" } };
    if (etag)
        request.headers.push_back("If-Match: " + *etag);
    return send_without_body(request);
}

RemoteResult<void> WebDavClient::remove(std::string_view href, std::optional<std::string> const& etag)
{
    if (!usable_etag(etag))
        return fail(RemoteErrorKind::NeedsAttention);
    auto url = resolve_href(href);
    if (!url)
        return fail(url.error());
    HttpRequest request { .method = "DELETE", .url = url->text() };
    if (etag)
        request.headers.push_back("If-Match: " + *etag);
    return send_without_body(request);
}

}
