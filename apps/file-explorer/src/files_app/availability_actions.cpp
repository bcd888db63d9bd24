/*
 * Decides which workspace items each storage action applies to, and carries the action out for a
 * selection. request_storage checks each selected entry with eligible_for, which hands off to the
 * matching can_* predicate. write_request then turns the request into one control write, and each
 * result is sorted into accepted indices, EBUSY paths or error text. texts_of supplies the three
 * message ids the final status is chosen from. remove_local_copies sends the destructive eviction
 * to a given list of paths with no eligibility check, and destructive_eviction_texts builds the
 * sheet describing that loss.
 */
#include "files_app/availability_actions.hpp"

#include "i18n/i18n.hpp"
#include "model/utf8.hpp"

#include <cerrno>
#include <cstdint>

namespace file_explorer::files_app {

using model::FileEntry;
using model::StoragePolicy;
using model::TransferPhase;

namespace {

bool pinned(model::AvailabilityProjection const& a) { return a.policy == StoragePolicy::Pinned; }

std::string error_text(model::RawPath const& path, model::ControlWriteError const& error)
{
    return model::lossy_utf8(path.native()) + ": " + error.description;
}

std::string joined(std::vector<std::string> const& errors)
{
    std::string out;
    for (auto const& e : errors) {
        if (!out.empty())
            out += "; ";
        out += e;
    }
    return out;
}

// The message ids of one request: none when nothing was eligible, failed when any write failed,
// and done when every eligible write was accepted.
struct Texts {
    char const* none;
    char const* failed;
    char const* done;
};

// Keep offline and automatic storage share the same failure id. The trailing return of empty ids
// is reached only for a value outside the four enumerators.
Texts texts_of(StorageRequest request)
{
    switch (request) {
    case StorageRequest::KeepOffline: return { "files-no-pin-needed", "files-offline-policy-failed", "files-keeping-offline" };
    case StorageRequest::UseAutomatic: return { "files-no-direct-pin", "files-offline-policy-failed", "files-using-automatic" };
    case StorageRequest::FreeSpace:
        return { "files-no-local-space-releasable", "files-free-local-space-failed", "files-freeing-local-space" };
    case StorageRequest::Retry: return { "files-no-retryable-transfer", "files-retry-failed", "files-retrying-transfers" };
    }
    return { "", "", "" };
}

// Retry breaks out of the switch, so it takes the retry command after the switch, as does any
// value outside the enumerators.
model::ControlWrite write_request(StorageRequest request, model::RawPath const& path, model::AttributeWriter const& writer)
{
    switch (request) {
    case StorageRequest::KeepOffline: return model::write_pin(path, true, writer);
    case StorageRequest::UseAutomatic: return model::write_pin(path, false, writer);
    case StorageRequest::FreeSpace: return model::write_availability_command(path, model::AvailabilityCommand::Evict, writer);
    case StorageRequest::Retry: break;
    }
    return model::write_availability_command(path, model::AvailabilityCommand::Retry, writer);
}

}

// Any entry whose policy is not Pinned can be kept offline, directories included.
bool can_keep_offline(FileEntry const& e) { return e.availability && !pinned(*e.availability); }

// Only a pin set on the entry itself can be undone here; a pin inherited from a parent makes this
// false.
bool can_use_automatic(FileEntry const& e)
{
    return e.availability && pinned(*e.availability) && !e.availability->policy_inherited;
}

bool pinned_by_parent(FileEntry const& e) { return e.availability && e.availability->policy_inherited; }

// Only files under a policy that is neither pinned nor inherited, with no transfer running and
// some local bytes (resident or partial), qualify; directories never do.
bool can_free_space(FileEntry const& e)
{
    if (e.is_dir || !e.availability)
        return false;
    auto const& a = *e.availability;
    return !pinned(a) && !a.policy_inherited && a.transfer.phase == TransferPhase::Idle
        && !std::holds_alternative<model::ResidencyNotResident>(a.residency);
}

bool can_retry(FileEntry const& e)
{
    // Residency and phase only: a partly stored idle item qualifies with or without a recorded error.
    return e.availability && !std::holds_alternative<model::ResidencyResident>(e.availability->residency)
        && e.availability->transfer.phase == TransferPhase::Idle;
}

bool eligible_for(StorageRequest request, FileEntry const& entry)
{
    switch (request) {
    case StorageRequest::KeepOffline: return can_keep_offline(entry);
    case StorageRequest::UseAutomatic: return can_use_automatic(entry);
    case StorageRequest::FreeSpace: return can_free_space(entry);
    case StorageRequest::Retry: return can_retry(entry);
    }
    return false;
}

// Null pointers and ineligible entries are skipped but still use up an index, so accepted holds
// positions in selected. eligible counts entries that passed the check, not successful writes, and
// the done message reports that count.
StorageOutcome request_storage(StorageRequest request, std::span<FileEntry const* const> selected,
    model::AttributeWriter const& writer)
{
    StorageOutcome out;
    Texts const texts = texts_of(request);
    std::vector<std::string> errors;
    std::int64_t eligible = 0;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        auto const* entry = selected[i];
        if (!entry || !eligible_for(request, *entry))
            continue;
        ++eligible;
        auto written = write_request(request, entry->path, writer);
        // Only a free-space write refused with EBUSY is held back for confirmation; EBUSY from any
        // other request is reported as an error.
        if (written)
            out.accepted.push_back(i);
        else if (request == StorageRequest::FreeSpace && written.error().error_number == EBUSY)
            out.busy.emplace_back(entry->path);
        else
            errors.push_back(error_text(entry->path, written.error()));
    }
    // Precedence: nothing eligible, then any error (even when some paths were busy), then all
    // accepted, else confirmation. Example: three eligible, one EBUSY and none failed gives the
    // confirmation text.
    if (eligible == 0)
        out.status = i18n::tr(texts.none);
    else if (!errors.empty())
        out.status = i18n::tr_args(texts.failed, { { "errors", joined(errors) } });
    else if (out.busy.empty())
        out.status = i18n::tr_args(texts.done, { { "count", eligible } });
    else
        out.status = i18n::tr("files-eviction-needs-confirmation");
    return out;
}

// Every path is written, whatever its state. The started message counts all given paths, and it
// appears only when no write failed, so that count then equals the accepted count.
StorageOutcome remove_local_copies(std::span<std::filesystem::path const> paths, model::AttributeWriter const& writer)
{
    StorageOutcome out;
    std::vector<std::string> errors;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        model::RawPath const path(paths[i]);
        auto written = model::write_availability_command(path, model::AvailabilityCommand::EvictDestructive, writer);
        if (written)
            out.accepted.push_back(i);
        else
            errors.push_back(error_text(path, written.error()));
    }
    out.status = errors.empty()
        ? i18n::tr_args("files-destructive-eviction-started", { { "count", static_cast<std::int64_t>(paths.size()) } })
        : i18n::tr_args("files-free-local-space-failed", { { "errors", joined(errors) } });
    return out;
}

EvictionTexts destructive_eviction_texts(std::size_t count)
{
    return { i18n::tr("files-destructive-eviction-title"),
        i18n::tr_args("files-destructive-eviction-summary", { { "count", static_cast<std::int64_t>(count) } }),
        { i18n::tr("files-destructive-eviction-no-replica"), i18n::tr("files-destructive-eviction-loss"),
            i18n::tr("files-destructive-eviction-protected") } };
}

// Entries with an availability projection are judged by their transfer phase; the others fall back
// to their sync state, where only Downloading counts.
bool transfer_in_progress(std::span<FileEntry const> entries)
{
    for (auto const& e : entries) {
        if (e.availability ? e.availability->transfer.phase != TransferPhase::Idle
                           : e.sync == model::SyncState::Downloading)
            return true;
    }
    return false;
}

}
