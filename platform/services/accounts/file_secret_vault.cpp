// The file vault: one JSON map of account id to secret, readable by its owner alone.
#include "platform/services/accounts/secret_vault.hpp"

#include "platform/services/accounts/strict_json.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::services::accounts {

using nlohmann::json;

namespace {

// Size bound passed to read_bounded_file for the secrets file.
constexpr std::size_t vault_byte_limit = 1 << 20;

// Owned by us and closed to group and others; checked on the open descriptor.
Result<void> check_private(int fd, std::filesystem::path const& path, bool folder)
{
    // fstat on the already open descriptor judges the object actually opened, not whatever the
    // name points to later.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return error("cannot inspect " + path.string() + ": " + std::strerror(errno));
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return error(path.string() + " is not a " + (folder ? "folder" : "regular file"));
    if (st.st_uid != ::geteuid())
        return error(path.string() + " belongs to another user; the secret vault refuses it");
    // Any group or other bit refuses: 0640 & 077 is 040, so it fails, while 0600 passes.
    if ((st.st_mode & 077) != 0)
        return error(path.string() + " can be read by others; the secret vault refuses it");
    return {};
}

// Keeps no secrets in memory: every read, store and remove reloads secrets.json, changes the map
// and writes it all back.
class FileSecretVault final : public SecretVault {
public:
    explicit FileSecretVault(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }

    Result<std::optional<std::string>> read(std::string const& account_id) override
    {
        auto secrets = load();
        if (!secrets)
            return error(secrets.error());
        auto it = secrets->find(account_id);
        // A missing id and a non-string value both read as no secret, not as an error.
        if (it == secrets->end() || !it->is_string())
            return std::optional<std::string>();
        return std::optional<std::string>(it->get<std::string>());
    }

    Result<void> store(std::string const& account_id, std::string const& secret) override
    {
        auto secrets = load();
        if (!secrets)
            return error(secrets.error());
        (*secrets)[account_id] = secret;
        return save(*secrets);
    }

    Result<void> remove(std::string const& account_id) override
    {
        auto secrets = load();
        if (!secrets)
            return error(secrets.error());
        // Removing an id that is not stored writes nothing.
        if (secrets->erase(account_id) == 0)
            return {};
        return save(*secrets);
    }

    std::string_view kind() const override { return "file"; }

private:
    std::filesystem::path file() const { return m_folder / "secrets.json"; }

    Result<void> check_folder() const
    {
        // O_NOFOLLOW refuses a link in place of the folder. A missing folder passes, and load then
        // finds no file and gives an empty map.
        int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return errno == ENOENT ? Result<void>() : error("cannot open " + m_folder.string() + ": " + std::strerror(errno));
        auto checked = check_private(fd, m_folder, true);
        ::close(fd);
        return checked;
    }

    Result<json> load() const
    {
        if (auto folder = check_folder(); !folder)
            return error(folder.error());
        // A missing file is an empty vault; any other open failure is an error.
        int fd = ::open(file().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            if (errno == ENOENT)
                return json::object();
            return error("cannot open " + file().string() + ": " + std::strerror(errno));
        }
        // The descriptor serves only the ownership and mode check; the text is then read by path.
        auto checked = check_private(fd, file(), false);
        ::close(fd);
        if (!checked)
            return error(checked.error());
        auto text = read_bounded_file(file(), vault_byte_limit);
        if (!text)
            return error(text.error());
        auto parsed = parse_strict_json(text->value_or("{}"));
        // The parser's message could quote the file; only say that it is damaged.
        if (!parsed || !parsed->is_object() || !only_keys(*parsed, { "schema_version", "secrets" })
            || parsed->value("schema_version", json()) != 1 || !parsed->contains("secrets")
            || !(*parsed)["secrets"].is_object())
            return error(file().string() + " is damaged");
        // Only the inner map is returned; save wraps it again under schema_version 1.
        return (*parsed)["secrets"];
    }

    Result<void> save(json const& secrets) const
    {
        json root = { { "schema_version", 1 }, { "secrets", secrets } };
        // Owner-only permission values, as for the account store.
        if (auto written = write_file_atomically(file(), root.dump(2) + "\n", 0600, 0700); !written)
            return written;
        // A folder made by an older version, or by hand, is closed to others as well.
        return check_folder();
    }

    std::filesystem::path m_folder;
};

}

std::unique_ptr<SecretVault> file_secret_vault(std::filesystem::path folder)
{
    return std::make_unique<FileSecretVault>(std::move(folder));
}

std::unique_ptr<SecretVault> open_secret_vault(std::filesystem::path const& folder, VaultChoice choice)
{
    // Auto tries the secret-service vault first and falls back to the file vault when none is
    // returned; FileOnly goes straight to the file vault.
    if (choice == VaultChoice::Auto)
        if (auto service = secret_service_vault())
            return service;
    return file_secret_vault(folder);
}

}
