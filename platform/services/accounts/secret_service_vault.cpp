// The Secret Service vault (the desktop keyring) through libsecret, used only when a Secret
// Service already runs on the session bus: nothing is started or autolaunched for it.
#include "platform/services/accounts/secret_vault.hpp"

#include <libsecret/secret.h>

#include <cstdlib>

namespace platform::services::accounts {

namespace {

// One schema with a single string attribute, account-id, keys every item, and the entry with a
// null name ends libsecret's attribute list. The static is built once, and its address is handed
// to every call.
SecretSchema const* schema()
{
    static SecretSchema const value = { "so.zarn.files.RemoteAccount", SECRET_SCHEMA_NONE,
        { { "account-id", SECRET_SCHEMA_ATTRIBUTE_STRING }, { nullptr, SecretSchemaAttributeType(0) } } };
    return &value;
}

// GLib errors name the D-Bus failure, never the secret.
std::string take_message(GError* error, char const* fallback)
{
    // Takes ownership of `error` and frees it, so callers must not touch it afterwards. With no
    // error, or no message, the fallback text is used.
    std::string text = error && error->message ? error->message : fallback;
    g_clear_error(&error);
    return text;
}

bool secret_service_running()
{
    // Without a session bus address no connection is tried, so a session without a bus reports no
    // Secret Service at once.
    char const* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address)
        return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // Asks the bus daemon whether any process owns the Secret Service name, rather than calling
    // the service, which could start it by activation. The call waits at most 1000 ms, and any
    // failure leaves `owned` false.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
    bool owned = false;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(bus);
    return owned;
}

class SecretServiceVault final : public SecretVault {
public:
    Result<std::optional<std::string>> read(std::string const& account_id) override
    {
        GError* error = nullptr;
        // An error and a null result differ: a null secret with no error means that no item
        // matches this account-id.
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "account-id", account_id.c_str(), nullptr);
        if (error)
            return platform::error("the Secret Service could not be read: " + take_message(error, "unknown error"));
        if (!secret)
            return std::optional<std::string>();
        std::string value(secret);
        // libsecret's free call clears the returned password before freeing it, so only the
        // std::string copy remains.
        secret_password_free(secret);
        return std::optional<std::string>(std::move(value));
    }

    Result<void> store(std::string const& account_id, std::string const& secret) override
    {
        GError* error = nullptr;
        std::string const label = "Files remote account " + account_id;
        // libsecret replaces an item with the same attributes, so storing again for an account
        // overwrites its secret. The label is what keyring tools display.
        if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                &error, "account-id", account_id.c_str(), nullptr))
            return platform::error("the Secret Service could not store the secret: " + take_message(error, "unknown error"));
        return {};
    }

    Result<void> remove(std::string const& account_id) override
    {
        GError* error = nullptr;
        // Only an error counts as failure, so clearing an account with no stored item returns
        // success.
        secret_password_clear_sync(schema(), nullptr, &error, "account-id", account_id.c_str(), nullptr);
        if (error)
            return platform::error("the Secret Service could not remove the secret: " + take_message(error, "unknown error"));
        return {};
    }

    std::string_view kind() const override { return "secret-service"; }
};

}

std::unique_ptr<SecretVault> secret_service_vault()
{
    // Returns null when no Secret Service runs, which leaves the caller to pick another vault.
    if (!secret_service_running())
        return nullptr;
    return std::make_unique<SecretServiceVault>();
}

}
