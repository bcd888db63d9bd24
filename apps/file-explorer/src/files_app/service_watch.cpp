/*
 * Judges each watched storage request against the entry's availability as it is listed now. watch
 * keeps at most one watch per path. take_finished matches watches to entries by raw path, drops
 * those that finished, failed or vanished, and turns the first finished or failed one into a
 * translated status line with a count.
 */
#include "files_app/service_watch.hpp"

#include "i18n/i18n.hpp"
#include "model/visible_name.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace file_explorer::files_app {

namespace {

enum class Verdict { Waiting, Done, Failed, Gone };

// Failure means a transfer error other than the one recorded when the request was made. With
// error_before "timeout", a lingering "timeout" is not a failure, but "disk full" is; a cleared
// error is not a failure either.
Verdict verdict_of(ServiceWatch const& w, model::FileEntry const& entry)
{
    if (!entry.availability)
        return Verdict::Gone;
    auto const& a = *entry.availability;
    if (a.transfer.last_error && a.transfer.last_error != w.error_before)
        return Verdict::Failed;
    bool const idle = a.transfer.phase == model::TransferPhase::Idle;
    bool const resident = std::holds_alternative<model::ResidencyResident>(a.residency);
    bool done = false;
    switch (w.request) {
    // Keeping a file offline needs the pin, a resident copy and an idle transfer, while freeing
    // space only needs the copy to be gone.
    case StorageRequest::KeepOffline: done = a.policy == model::StoragePolicy::Pinned && resident && idle; break;
    case StorageRequest::UseAutomatic: done = a.policy == model::StoragePolicy::Automatic; break;
    case StorageRequest::FreeSpace: done = std::holds_alternative<model::ResidencyNotResident>(a.residency); break;
    case StorageRequest::Retry: done = resident && idle; break;
    }
    return done ? Verdict::Done : Verdict::Waiting;
}

char const* done_message(ServiceWatch const& w)
{
    switch (w.request) {
    case StorageRequest::KeepOffline: return "files-now-available-offline";
    case StorageRequest::UseAutomatic: return "files-now-automatic-storage";
    case StorageRequest::FreeSpace: return w.destructive ? "files-local-copy-removed" : "files-local-space-freed";
    case StorageRequest::Retry: return "files-download-finished";
    }
    // Reached only for a value outside the four requests.
    return "files-download-finished";
}

}

void ServiceWatches::watch(ServiceWatch watch)
{
    std::erase_if(m_watches, [&](ServiceWatch const& w) { return w.path == watch.path; });
    m_watches.push_back(std::move(watch));
}

std::optional<std::string> ServiceWatches::take_finished(std::span<model::FileEntry const> entries)
{
    if (m_watches.empty())
        return std::nullopt;
    // The keys view the entries' own path strings, so the map is valid only within this call, and
    // a repeated path keeps its first entry.
    std::unordered_map<std::string_view, model::FileEntry const*> by_path;
    by_path.reserve(entries.size());
    for (auto const& e : entries)
        by_path.emplace(e.path.native(), &e);

    // The first finished request names the message; a failure outranks a success.
    struct Finished {
        char const* message = nullptr;
        std::string name;
        std::string error;
        std::int64_t count = 0;
    } done, failed;
    std::erase_if(m_watches, [&](ServiceWatch const& w) {
        auto const found = by_path.find(w.path);
        // A watch whose item is no longer listed is dropped silently.
        if (found == by_path.end())
            return true;
        auto const& entry = *found->second;
        auto const verdict = verdict_of(w, entry);
        auto& slot = verdict == Verdict::Failed ? failed : done;
        if (verdict == Verdict::Done || verdict == Verdict::Failed) {
            // Only the first request in each slot sets the message, name and error; later ones
            // only raise the count. Gone verdicts are dropped uncounted.
            if (slot.count++ == 0) {
                slot.message = verdict == Verdict::Failed ? "files-storage-request-failed" : done_message(w);
                slot.name = model::visible_name(entry.name);
                slot.error = entry.availability->transfer.last_error.value_or("");
            }
        }
        return verdict != Verdict::Waiting;
    });
    // Example: one failure among three ended requests shows the failure with a count of 1, and the
    // two successes are dropped unannounced.
    auto const& shown = failed.count > 0 ? failed : done;
    if (shown.count == 0)
        return std::nullopt;
    return i18n::tr_args(shown.message,
        { { "name", shown.name }, { "count", shown.count }, { "error", shown.error } });
}

}
