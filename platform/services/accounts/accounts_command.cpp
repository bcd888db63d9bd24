/*
 * Implements the account subcommands over an AccountsService. run_accounts_command checks the word
 * and the argument count, then add, list or remove loads the store, changes it and saves it back
 * whole. add validates its options before touching anything, puts any password in the vault before
 * the store is saved, and prints the new id. remove saves the smaller store first and only then
 * clears the vault entry and the sync status, whose failures do not change the exit status.
 */
#include "platform/services/accounts/accounts_command.hpp"

#include <istream>
#include <optional>
#include <ostream>

namespace platform::services::accounts {

namespace {

// A password line of exactly this many bytes is accepted; one byte more is refused.
constexpr std::size_t password_byte_limit = 4096;

constexpr char const* usage = "usage: files-accounts add --provider webdav|nextcloud --url URL [--name NAME]\n"
                              "                          [--username USER] [--password-stdin] [--disabled] [--no-files]\n"
                              "       files-accounts list\n"
                              "       files-accounts remove ID\n";

struct AddOptions {
    std::string provider;
    std::string url;
    std::optional<std::string> name;
    std::optional<std::string> username;
    bool password_stdin = false;
    bool disabled = false;
    bool no_files = false;
};

Result<AddOptions> parse_add(std::vector<std::string> const& args)
{
    AddOptions options;
    // Starts at 1 because args[0] is the word "add"; a repeated option keeps its last value.
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto const& a = args[i];
        // Consumes the following argument by advancing i, so the loop skips it; "add --url" alone
        // gives "--url needs a value".
        auto value = [&]() -> Result<std::string> {
            if (i + 1 >= args.size())
                return error(a + " needs a value");
            return args[++i];
        };
        // --provider and --url fill strings directly; --name and --username fill optionals, so an
        // absent one stays distinct from an empty one.
        std::string* target = a == "--provider" ? &options.provider : a == "--url" ? &options.url : nullptr;
        if (target || a == "--name" || a == "--username") {
            auto v = value();
            if (!v)
                return error(v.error());
            if (target)
                *target = *v;
            else
                (a == "--name" ? options.name : options.username) = *v;
        } else if (a == "--password-stdin") {
            options.password_stdin = true;
        } else if (a == "--disabled") {
            options.disabled = true;
        } else if (a == "--no-files") {
            options.no_files = true;
        } else {
            return error("unknown option " + a);
        }
    }
    // Checked after the loop, so options may come in any order.
    if (options.provider != "webdav" && options.provider != "nextcloud")
        return error("--provider must be webdav or nextcloud");
    if (!options.url.starts_with("https://"))
        return error("--url must be an https:// address");
    if (options.no_files && options.provider != "nextcloud")
        return error("--no-files applies to nextcloud accounts only");
    // Catches both a missing --username and an empty one.
    if (options.provider == "nextcloud" && options.username.value_or("").empty())
        return error("nextcloud accounts need --username");
    return options;
}

// The first line of standard input; its line end is not part of the password.
Result<std::string> read_password(std::istream& in)
{
    std::string password;
    char c = 0;
    // Reading ends at the first newline or the end of input; later lines are left unread.
    while (in.get(c) && c != '\n') {
        if (password.size() == password_byte_limit)
            return error("the password is longer than " + std::to_string(password_byte_limit) + " bytes");
        password.push_back(c);
    }
    // Strips the carriage return of a CRLF line end.
    if (password.ends_with('\r'))
        password.pop_back();
    if (password.empty())
        return error("no password on standard input");
    return password;
}

int add(std::vector<std::string> const& args, AccountsService const& service, std::istream& in, std::ostream& out,
    std::ostream& err)
{
    auto options = parse_add(args);
    if (!options) {
        err << "files-accounts: " << options.error() << "\n" << usage;
        // Option errors exit with 2 and repeat the usage text; every later failure exits with 1.
        return 2;
    }
    auto store = service.load_accounts();
    if (!store) {
        err << "files-accounts: " << store.error() << "\n";
        return 1;
    }
    AccountRecord record { .id = new_account_id(), .provider = options->provider, .display_name = options->name,
        .enabled = !options->disabled };
    record.settings["server_url"] = options->url;
    if (options->username)
        record.settings["username"] = *options->username;
    if (options->no_files)
        record.settings["use_files"] = false;
    // The vault gets the secret under the new id before the store is saved, and has_secret is set
    // only once the vault has accepted it.
    if (options->password_stdin) {
        auto password = read_password(in);
        if (!password) {
            err << "files-accounts: " << password.error() << "\n";
            return 1;
        }
        if (auto stored = service.open_vault()->store(record.id, *password); !stored) {
            err << "files-accounts: " << stored.error() << "\n";
            return 1;
        }
        record.has_secret = true;
    }
    store->accounts.push_back(record);
    if (auto saved = save_account_store(service.paths().store_file, *store); !saved) {
        err << "files-accounts: " << saved.error() << "\n";
        return 1;
    }
    // The new id is the only output on success.
    out << record.id << "\n";
    return 0;
}

int list(AccountsService const& service, std::ostream& out, std::ostream& err)
{
    auto store = service.load_accounts();
    if (!store) {
        err << "files-accounts: " << store.error() << "\n";
        return 1;
    }
    for (auto const& a : store->accounts) {
        // One line per account with seven tab-separated fields; absent values print as empty
        // fields, and the vault is never opened.
        out << a.id << "\t" << a.provider << "\t" << a.display_name.value_or("") << "\t"
            << a.text_setting("server_url").value_or("") << "\t" << a.text_setting("username").value_or("") << "\t"
            << (a.enabled ? "enabled" : "disabled") << "\t" << (a.has_secret ? "password stored" : "no password")
            << "\n";
    }
    return 0;
}

int remove(std::string const& id, AccountsService const& service, std::ostream& err)
{
    auto store = service.load_accounts();
    if (!store) {
        err << "files-accounts: " << store.error() << "\n";
        return 1;
    }
    // Removes every record with the id; when none is removed, the id was unknown and nothing is
    // saved.
    auto erased = std::erase_if(store->accounts, [&](AccountRecord const& a) { return a.id == id; });
    if (erased == 0) {
        err << "files-accounts: no account with the id " << id << "\n";
        return 1;
    }
    if (auto saved = save_account_store(service.paths().store_file, *store); !saved) {
        err << "files-accounts: " << saved.error() << "\n";
        return 1;
    }
    // The account is gone; a secret or status left behind would only be clutter.
    if (auto removed = service.open_vault()->remove(id); !removed)
        err << "files-accounts: " << removed.error() << "\n";
    (void)forget_sync_status(service.paths().status_file, id);
    return 0;
}

}

int run_accounts_command(std::vector<std::string> const& args, AccountsService const& service, std::istream& in,
    std::ostream& out, std::ostream& err)
{
    // "list" and "remove" must have exactly their argument counts; "add" leaves its arguments to
    // parse_add.
    if (args.empty()) {
        err << usage;
        return 2;
    }
    if (args[0] == "add")
        return add(args, service, in, out, err);
    if (args[0] == "list" && args.size() == 1)
        return list(service, out, err);
    if (args[0] == "remove" && args.size() == 2)
        return remove(args[1], service, err);
    err << usage;
    return 2;
}

}
