/*
 * Builds the resources, sheets, status texts and place entries for remote accounts, and runs
 * remote file operations in the background one at a time. RemoteBrowser keeps the account
 * summaries (loaded accounts plus added demo ones) and the last successful browse listing per
 * account. start checks a request against both before handing it to the job; take_finished
 * collects the outcome, stores a new listing and reloads accounts. resources exposes each account
 * with its actions and, once browsed, its entries as children whose payloads carry account id and
 * href.
 */
#include "files_app/remote_browser.hpp"

#include "files_app/command_table.hpp"
#include "platform/ui/hex.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>

namespace file_explorer::files_app {

using namespace platform::ui;
using nlohmann::json;
using remote::RemoteAccountSummary;
using remote::RemoteEntry;

namespace {

// Every entry action goes through here, so all of them run with deferred execution.
ActionSpec deferred(ActionSpec action)
{
    action.with_execution(Execution::Deferred, true);
    return action;
}

Resource entry_resource(std::string const& account_id, RemoteEntry const& entry)
{
    Resource r { .kind = "files.remote-entry", .id = remote_entry_resource_id(account_id, entry.href), .label = entry.name };
    r.with_action(deferred({ .id = "download", .label = "Download to this folder", .address = "files.remote-dav",
        .kind = OperationEffect, .payload = json::array({ "download", account_id, entry.href }) }));
    // The new name takes the last slot of the payload.
    r.with_action(deferred(ActionSpec { .id = "rename", .label = "Rename", .address = "files.remote-dav",
        .kind = OperationEffect, .payload = json::array({ "rename", account_id, entry.href, entry.name }) }
            .with_contract({ ActionInput { .label = "New name" } })));
    r.with_action(deferred(ActionSpec { .id = "delete", .label = "Delete remote file", .address = "files.remote-dav",
        .kind = OperationEffect, .payload = json::array({ "delete", account_id, entry.href }) }
            .as_destructive()));
    return r;
}

std::string hex_of(std::string_view text)
{
    // Two hex digits per byte, so "ab" becomes "6162" and no byte of an account id can put a ':'
    // into the colon-separated resource ids.
    return platform::to_hex(std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size()));
}

constexpr std::size_t listing_sheet_limit = 512;

}

std::string remote_account_resource_id(std::string_view account_id)
{
    return "files.remote-account:" + hex_of(account_id);
}

std::string remote_entry_resource_id(std::string_view account_id, std::string_view href)
{
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest {};
    // Only the first 16 of the 32 SHA-256 bytes are kept, giving 32 hex digits after the account's
    // hex and a colon, whatever the href's length.
    crypto_hash_sha256(digest.data(), reinterpret_cast<unsigned char const*>(href.data()), href.size());
    return "files.remote-entry:" + hex_of(account_id) + ":" + platform::to_hex(std::span(digest).first(16));
}

DetailSheet remote_details_sheet(RemoteAccountSummary const& account, bool reauthenticate)
{
    DetailSheet sheet { .title = reauthenticate ? "Sign in again: " + account.name : account.name + " files",
        .summary = "Remote account details" };
    sheet.details.push_back(std::string(account.provider_name()) + " · " + account.host);
    sheet.details.push_back("Status: " + std::string(remote::status_label(account.status)));
    sheet.details.push_back(std::string(remote::status_text(account.status)));
    if (reauthenticate)
        sheet.details.push_back("Open Settings → External Accounts and choose Sign in again. Credentials stay in the "
                                "system vault and are never shown to Files.");
    return sheet;
}

DetailSheet remote_listing_sheet(RemoteAccountSummary const* account, std::vector<RemoteEntry> const& entries)
{
    DetailSheet sheet { .title = account ? account->name + " files" : "Remote files", .summary = "Remote folder" };
    // At most 512 entries are listed; the rest are left off the sheet without a note.
    for (std::size_t i = 0; i < std::min(entries.size(), listing_sheet_limit); ++i)
        sheet.details.push_back(std::string(entries[i].is_folder ? "Folder" : "File") + " · " + entries[i].name);
    // An empty folder gets one explanatory line, so the sheet always has at least one detail.
    if (entries.empty())
        sheet.details.push_back("This remote folder is empty.");
    return sheet;
}

std::string remote_done_status(std::string_view operation, remote::RemoteOutcome const& outcome)
{
    if (operation == "browse")
        return "Loaded " + std::to_string(outcome.entries.size()) + " remote item(s)";
    if (operation == "create-folder")
        return "Created remote folder";
    if (operation == "rename")
        return "Renamed remote file";
    if (operation == "delete")
        return "Deleted remote file";
    // Every operation name not matched above falls through to the download text.
    return "Downloaded to " + outcome.downloaded.string();
}

std::string remote_account_description(RemoteAccountSummary const& account)
{
    return account.host + " · " + std::string(account.provider_name()) + " · "
        + std::string(remote::status_label(account.status));
}

std::vector<views::RemotePlace> remote_places(std::span<RemoteAccountSummary const> accounts)
{
    using remote::RemoteStatus;
    std::vector<views::RemotePlace> out;
    for (auto const& account : accounts) {
        if (!account.enabled())
            continue;
        // Offline, sign-in-required and needs-attention accounts are still listed, flagged for the
        // user; disabled accounts are left out.
        bool const needs_user = account.status == RemoteStatus::Offline || account.status == RemoteStatus::SignInRequired
            || account.status == RemoteStatus::NeedsAttention;
        out.push_back({ .account_id = account.id, .resource_id = remote_account_resource_id(account.id),
            .label = account.name, .description = remote_account_description(account),
            .caption = std::string(remote::status_label(account.status)) + " · " + account.host,
            .needs_user = needs_user });
    }
    return out;
}

RemoteBrowser::RemoteBrowser(platform::services::accounts::AccountsPaths paths, remote::TransportLimits limits)
    : m_paths(std::move(paths))
    , m_limits(limits)
{
    // Accounts load at construction, so find and resources answer before the first start.
    reload_accounts();
}

void RemoteBrowser::reload_accounts()
{
    platform::services::accounts::AccountsService const service(m_paths);
    auto store = service.load_accounts();
    // A failed load yields no real accounts, but the demo accounts are still appended.
    auto summaries = store ? remote::summarize_accounts(*store, service.sync_statuses()) : std::vector<RemoteAccountSummary> {};
    summaries.insert(summaries.end(), m_demo.begin(), m_demo.end());
    // Equal lists leave the generation unchanged; it rises by one per actual change.
    if (summaries == m_summaries)
        return;
    m_summaries = std::move(summaries);
    ++m_generation;
}

void RemoteBrowser::add_demo_account(RemoteAccountSummary summary)
{
    m_demo.push_back(std::move(summary));
    reload_accounts();
}

RemoteAccountSummary const* RemoteBrowser::find(std::string_view account_id) const
{
    auto it = std::ranges::find(m_summaries, account_id, &RemoteAccountSummary::id);
    return it == m_summaries.end() ? nullptr : &*it;
}

std::optional<std::string> RemoteBrowser::start(std::vector<std::string> const& texts,
    std::filesystem::path download_folder, std::optional<uint64_t> completion)
{
    // Reloads first, so a request against an account removed or disabled since its resource was
    // built is refused.
    reload_accounts();
    auto const* account = find(texts[1]);
    if (!account)
        return "remote account is no longer available";
    if (!account->enabled())
        return "remote account is disabled";
    // One operation at a time: m_running is set here and cleared only by take_finished once the
    // job's outcome arrives.
    if (m_running || m_job.busy())
        return "a remote operation is already running";
    auto const& operation = texts[0];
    bool const names_entry = operation == "download" || operation == "delete" || operation == "rename";
    // Download, delete and rename must name an href from the last successful browse of that
    // account; an entry never listed there is refused.
    if (names_entry) {
        auto listing = m_listings.find(texts[1]);
        bool listed = texts.size() > 2 && listing != m_listings.end()
            && std::ranges::any_of(listing->second, [&](RemoteEntry const& e) { return e.href == texts[2]; });
        if (!listed)
            return "remote file is no longer available";
    }
    auto const count = remote::remote_argument_count(operation);
    // texts must hold the operation, the account id and exactly as many arguments as
    // remote_argument_count gives; an operation with no count is refused.
    if (!count || texts.size() != *count + 2)
        return "invalid remote file operation";
    remote::RemoteRequest request { .operation = operation, .account_id = texts[1],
        .arguments = { texts.begin() + 2, texts.end() }, .download_folder = std::move(download_folder) };
    m_running = Running { request, completion };
    // The lambda captures copies of the paths, request and limits, so the job reads none of this
    // object's members while it runs.
    m_job.start([paths = m_paths, request, limits = m_limits] { return remote::run_remote_operation(paths, request, limits); });
    return std::nullopt;
}

std::optional<RemoteBrowser::Finished> RemoteBrowser::take_finished()
{
    if (!m_running)
        return std::nullopt;
    // While the job is still running nothing is returned and the running request stays in place.
    auto outcome = m_job.take();
    if (!outcome)
        return std::nullopt;
    Finished finished { std::move(m_running->request), m_running->completion };
    m_running.reset();
    // An outcome holding no value is reported with the Failed error kind, so the caller still gets
    // its request and completion back.
    if (outcome->has_value())
        finished.outcome = std::move(**outcome);
    else
        finished.outcome.error = remote::RemoteErrorKind::Failed;
    // Only a successful browse replaces the stored listing; failures and other operations leave it
    // as it was, so a renamed or deleted entry stays listed until the next browse.
    if (finished.request.operation == "browse" && !finished.outcome.error)
        m_listings[finished.request.account_id] = finished.outcome.entries;
    reload_accounts();
    return finished;
}

std::vector<Resource> RemoteBrowser::resources() const
{
    std::vector<Resource> out;
    for (auto const& account : m_summaries) {
        // The account id goes into every payload as a JSON string.
        json const id = account.id;
        Resource r { .kind = "files.remote-account", .id = remote_account_resource_id(account.id), .label = account.name,
            .description = remote_account_description(account), .glyph = "remote-folder" };
        r.with_action({ .id = "open-remote-account", .label = "Show connection details",
            .address = "files.remote-account", .kind = OperationNavigation, .payload = json::array({ "details", id }) });
        r.with_action(ActionSpec { .id = "create-folder", .label = "Create remote folder", .address = "files.remote-dav",
            .kind = OperationEffect, .payload = json::array({ "create-folder", id, "New Folder" }) }
                .with_contract({ ActionInput { .label = "Folder name", .default_value = "New Folder" } })
                .with_execution(Execution::Deferred, true));
        r.with_action(ActionSpec { .id = "browse", .label = "Browse remote files", .address = "files.remote-dav",
            .kind = OperationEffect, .payload = json::array({ "browse", id }) }
                .with_execution(Execution::Deferred, true));
        r.with_action({ .id = "reauthenticate", .label = "How to sign in again", .address = "files.remote-account",
            .kind = OperationNavigation, .payload = json::array({ "reauthenticate", id }) });
        // Entries appear as children only after a successful browse of that account.
        if (auto listing = m_listings.find(account.id); listing != m_listings.end())
            for (auto const& entry : listing->second)
                r.with_child(entry_resource(account.id, entry));
        out.push_back(std::move(r));
    }
    return out;
}

}
