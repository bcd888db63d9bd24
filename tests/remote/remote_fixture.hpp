// Accounts in a temporary folder and the two test servers, shared by the remote client's tests.
#pragma once

#include "platform/services/accounts/accounts_service.hpp"
#include "remote/webdav_client.hpp"
#include "support/dav_servers.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace remote_test {

namespace accounts = platform::services::accounts;
using file_explorer::remote::RemoteErrorKind;

// The same pair is written into accounts by add and handed to ApacheServer::start, so an account
// added with the defaults carries the credentials the server was started with.
inline constexpr char const* user = "demo";
inline constexpr char const* password = "s3cret pass";

// An account store, sync-status record and file vault of their own.
struct Accounts {
    // Declared before service, so the folder exists when service is built from its path and is
    // removed only after service is destroyed. Members are built in declaration order and
    // destroyed in reverse.
    files_test::TempDir dir;
    accounts::AccountsService service { accounts::AccountsPaths::inside(dir.path()) };

    // Reads the store, appends one record under a fresh id, writes the store back and, if a secret
    // is given, puts it in the vault. Passing nullopt leaves has_secret false and the vault
    // untouched. server_url always comes from url; username falls back to the test user only when
    // settings lack one, so a test can supply another.
    std::string add(std::string const& provider, std::string const& url, std::optional<std::string> secret = password,
        nlohmann::json settings = nlohmann::json::object(), bool enabled = true)
    {
        auto store = service.load_accounts().value();
        accounts::AccountRecord record { .id = accounts::new_account_id(), .provider = provider, .enabled = enabled,
            .has_secret = secret.has_value(), .settings = std::move(settings) };
        record.settings["server_url"] = url;
        if (!record.settings.contains("username"))
            record.settings["username"] = user;
        store.accounts.push_back(record);
        // EXPECT, not ASSERT, because gtest's ASSERT macros only compile in functions returning
        // void, and add returns the id.
        EXPECT_TRUE(accounts::save_account_store(service.paths().store_file, store));
        if (secret) {
            EXPECT_TRUE(service.open_vault()->store(record.id, *secret));
        }
        return record.id;
    }

    std::optional<accounts::SyncStatus> status(std::string const& id) const
    {
        auto statuses = service.sync_statuses();
        auto it = statuses.find(id);
        // nullopt when the service holds no sync status for this id.
        return it == statuses.end() ? std::nullopt : std::optional(it->second);
    }
};

// One CA, one Apache and one scripted server for the whole test program.
class Servers : public ::testing::Test {
public:
    // The CA comes first because both servers are started with it. SSL_CERT_FILE points at its
    // certificate, so clients in this process that read that variable check the servers against
    // it.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<files_test::TempDir>();
        s_ca = std::make_unique<files_test::TestCa>(files_test::TestCa::make(s_dir->path() / "ca"));
        ::setenv("SSL_CERT_FILE", s_ca->ca_pem.c_str(), 1);
        s_apache = files_test::ApacheServer::start(s_dir->path() / "apache", *s_ca, user, password);
        s_hostile = files_test::HostileServer::start(s_dir->path(), *s_ca, HOSTILE_DAV_SERVER);
    }
    static void TearDownTestSuite()
    {
        // The servers are stopped before the folder that holds their files is removed, the reverse
        // of start-up.
        s_hostile.reset();
        s_apache.reset();
        s_dir.reset();
    }

protected:
    static inline std::unique_ptr<files_test::TempDir> s_dir;
    static inline std::unique_ptr<files_test::TestCa> s_ca;
    static inline std::unique_ptr<files_test::ApacheServer> s_apache;
    static inline std::unique_ptr<files_test::HostileServer> s_hostile;
};

}
