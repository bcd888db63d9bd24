// The WebDAV client of one remote account: lists a folder, creates one, renames, deletes and
// downloads entries, and tells the accounts service how each request went. Used by one worker
// thread for one operation, then dropped.
#pragma once

#include "platform/services/accounts/accounts_service.hpp"
#include "remote/dav_url.hpp"
#include "remote/http_exchange.hpp"
#include "remote/remote_entry.hpp"
#include "remote/remote_error.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::remote {

inline constexpr std::size_t download_byte_limit = std::size_t(64) << 20;

// The collection every remote path is relative to, from the account's settings: an https URL
// with a host and no user name, password, query or fragment; for Nextcloud followed by
// remote.php/dav/files/USER; always ending in "/". Checks the account the way opening does,
// except for the secret.
[[nodiscard]] RemoteResult<DavUrl> account_root(platform::services::accounts::AccountRecord const& account);

class WebDavClient {
public:
    // Loads the account, builds its root and reads its secret from the vault.
    [[nodiscard]] static RemoteResult<std::unique_ptr<WebDavClient>> open(
        platform::services::accounts::AccountsService const& service, std::string const& account_id,
        TransportLimits limits = {});

    std::string const& account_id() const { return m_account_id; }
    DavUrl const& root() const { return m_root; }

    // `path` is relative to the root ("" for the root itself).
    [[nodiscard]] RemoteResult<std::vector<RemoteEntry>> list(std::string_view path);
    [[nodiscard]] RemoteResult<void> make_collection(std::string_view path);
    // `href` is a listed entry's; with `etag` the server refuses when the entry has changed.
    [[nodiscard]] RemoteResult<void> rename(std::string_view href, std::string_view new_name,
        std::optional<std::string> const& etag = std::nullopt);
    [[nodiscard]] RemoteResult<void> remove(std::string_view href, std::optional<std::string> const& etag = std::nullopt);
    // Writes the file into `folder` under the href's last segment, never replacing anything there.
    [[nodiscard]] RemoteResult<std::filesystem::path> download(std::string_view href, std::filesystem::path const& folder);

    // The URL of a path relative to the root.
    [[nodiscard]] RemoteResult<DavUrl> resolve_path(std::string_view path) const;
    // A listed entry's href as a URL below the root.
    [[nodiscard]] RemoteResult<DavUrl> resolve_href(std::string_view href) const;

private:
    WebDavClient(platform::services::accounts::AccountsService const& service, std::string account_id, DavUrl root,
        Credentials credentials, TransportLimits limits);
    // Sends a request whose body is not read and maps its status.
    RemoteResult<void> send_without_body(HttpRequest const& request);
    // Sends a request whose 2xx body is read up to `request.body_limit`.
    RemoteResult<std::string> send_reading_body(HttpRequest const& request);
    void report(platform::services::accounts::SyncReport report) const;

    platform::services::accounts::AccountsService const& m_service;
    std::string m_account_id;
    DavUrl m_root;
    Credentials m_credentials;
    TransportLimits m_limits;
};

}
