// The controller's version history: the history source and the target that follows the primary
// entry, opening the history mode, conflict resolution on a worker with its one pending change,
// the merge review with the service's merge check, and versions shown in the workspace activity.
#include "files_app/explorer_controller.hpp"

#include "files_app/history_actions.hpp"
#include "i18n/i18n.hpp"
#include "model/history_transport.hpp"
#include "model/projection_readers.hpp"

#include <fcntl.h>

namespace file_explorer::files_app {

using namespace platform::ui;
namespace h = platform::ui::history;

namespace {

// Action ids that open a version are this prefix followed by the version's id;
// open_history_version_action strips the prefix and parses the rest as a uuid.
constexpr std::string_view version_action_prefix = "files-history-version:";

// The history mode's texts with arguments; whole numbers go as numbers, so plural rules apply.
std::string format_history_text(std::string_view id, std::vector<std::pair<std::string, std::string>> const& args)
{
    // Each argument goes to the translator either as a 64-bit number or as the text it came as.
    i18n::Args values;
    for (auto const& [name, value] : args) {
        // Only plain digit strings shorter than 18 characters count as numbers, so std::stoll
        // cannot overflow; "3" goes as 3, while "-3", "3.5" and "" stay text.
        bool const number
            = !value.empty() && value.size() < 18 && value.find_first_not_of("0123456789") == std::string::npos;
        if (number)
            values.emplace_back(name, static_cast<int64_t>(std::stoll(value)));
        else
            values.emplace_back(name, value);
    }
    // Arguments keep the order and names they came with.
    return i18n::tr_args(id, values);
}

}

void ExplorerController::init_history()
{
    // The history source asks for display names, translations and times through these callbacks;
    // the name lookup reads m_identities at call time, so a list replaced by reload_identities
    // shows at once, and an unknown person gets an empty name.
    h::Presentation presentation {
        [this](h::Digest const& person) {
            auto const* found = identity::find_identity(m_identities, person);
            return found ? found->display_name : std::string();
        },
        [](std::string_view id) { return i18n::tr(id); },
        [](std::string_view id, std::vector<std::pair<std::string, std::string>> const& args) {
            return format_history_text(id, args);
        },
        [](uint64_t ms) { return i18n::format_epoch_ms(static_cast<int64_t>(ms)); },
    };
    // The source starts with no target; update_history_target sets or clears it as the primary
    // selection changes.
    m_history_source = std::make_unique<h::HistorySource>("selected-file", "Selected file", preview_version,
        std::move(presentation));
    // Kept as a member so each merge-review job copies the reader into its worker instead of
    // reaching back into the controller.
    m_preflight_reader = model::read_merge_preflight;
    // Runs after the source exists, because a changed identity list marks the entries changed.
    reload_identities();
}

void ExplorerController::reload_identities()
{
    // A list that fails to load counts as empty.
    auto loaded = identity::load_trusted_identities();
    auto list = loaded ? std::move(*loaded) : identity::IdentityList {};
    // rescan calls this on every due refresh; an unchanged list returns here so nothing is
    // redrawn.
    if (list == m_identities)
        return;
    m_identities = std::move(list);
    m_entries_changed = true;
}

void ExplorerController::update_history_target()
{
    // A target is wanted only when the primary index is in range and its entry has history whose
    // record id parses as a uuid.
    std::optional<HistoryTargetKey> wanted;
    auto const primary = m_state.selection.primary();
    if (primary && *primary < m_state.entries.size()) {
        auto const& entry = m_state.entries[*primary];
        if (entry.history && model::parse_uuid(entry.history->record_id))
            wanted = HistoryTargetKey { std::string(entry.path.native()), entry.history->record_id };
    }
    // Called from every sync, so an unchanged selection must keep the open descriptor and target
    // as they are.
    if (wanted == m_history_target)
        return;
    // Recorded before the open, so a file that fails to open is not tried again until the wanted
    // target changes.
    m_history_target = wanted;
    // The read-only, close-on-exec descriptor is handed to the shared DescriptorTransport inside
    // the target.
    int const fd = wanted ? ::open(wanted->path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    // No wanted target or a failed open leaves the history source with no target.
    if (fd < 0) {
        m_history_source->clear_target();
        return;
    }
    // The parse cannot fail here, since wanted was set only after the same id parsed;
    // re-formatting gives the record id in canonical text.
    auto const record = model::format_uuid(*model::parse_uuid(wanted->record_id));
    // Each new target gets a fresh random uuid in its first field.
    m_history_source->set_target(h::Target { model::format_uuid(model::random_uuid()), wanted->path, record,
        std::make_shared<model::DescriptorTransport>(fd) });
}

InvokeAnswer ExplorerController::open_history(std::optional<std::string> version_id)
{
    // The target is brought up to date first, so the history opened is that of the current
    // selection.
    update_history_target();
    // With no target the status line says why.
    if (!m_history_source->target()) {
        show_status(i18n::tr("files-select-file-with-history"));
        return InvokeAnswer::failed(not_applied_text);
    }
    // Any open sheet is closed before the history mode opens.
    m_ui.close_sheet();
    m_history_source->open(std::move(version_id));
    return InvokeAnswer::handled();
}

InvokeAnswer ExplorerController::open_previous_version()
{
    // Without a primary entry that has history, open_history is still called so that it shows the
    // usual status.
    auto const primary = m_state.selection.primary();
    if (!primary || *primary >= m_state.entries.size() || !m_state.entries[*primary].history)
        return open_history(std::nullopt);
    // An entry with history but no previous version fails without opening anything.
    auto previous = previous_version(*m_state.entries[*primary].history);
    if (!previous)
        return InvokeAnswer::failed(not_applied_text);
    return open_history(std::move(previous));
}

bool ExplorerController::open_history_version_action(std::string_view action_id)
{
    if (!action_id.starts_with(version_action_prefix))
        return false;
    // A malformed id after the prefix reports the action as not handled.
    auto const version = model::parse_uuid(action_id.substr(version_action_prefix.size()));
    if (!version)
        return false;
    (void)open_history(model::format_uuid(*version));
    // The action counts as handled even when open_history fails, because the id was recognised.
    return true;
}

InvokeAnswer ExplorerController::resolve_conflict(command::ResolveConflict const& request, std::optional<CommandCall> call)
{
    update_history_target();
    // Only one change runs at a time: m_history_change holds it until collect_history receives the
    // job's outcome.
    if (m_history_change) {
        show_status(i18n::tr("files-history-change-pending"));
        return InvokeAnswer::failed("A history change is already in progress");
    }
    auto const primary = m_state.selection.primary();
    if (!primary || *primary >= m_state.entries.size() || !m_state.entries[*primary].history) {
        show_status(i18n::tr("files-select-file-with-history"));
        return InvokeAnswer::failed("Select a file with version history");
    }
    auto const& entry = m_state.entries[*primary];
    // The strategy's status shows at once, before the worker starts.
    show_status(i18n::tr(resolving_status_id(request.strategy)));
    // The completion is unknown until this call's origin is checked below.
    m_history_change = HistoryChange { entry.path, "files-conflict-resolved-signed", std::nullopt };
    model::HistoryControlRequest const control = model::ResolveConflictRequest { request.conflict,
        model_strategy(request.strategy), request.version };
    // The worker gets copies of the path, the request and the writer, so it touches no controller
    // state; it returns no error on success.
    m_history_job.start([path = entry.path, control, writer = m_attribute_writer]() -> std::optional<model::HistoryControlError> {
        auto written = model::write_history_control(path, control, writer);
        if (written)
            return std::nullopt;
        return written.error();
    });
    // Calls that are not invocations are finished once the job starts; their outcome only shows in
    // the status line.
    if (!call || call->origin != Origin::Invocation)
        return InvokeAnswer::handled();
    // An invocation waits for the service's answer.
    auto const completion = call->invocation ? *call->invocation : m_next_held++;
    m_history_change->completion = completion;
    // finish_history_change delivers the completion only while this flag is set.
    m_effect_pending = true;
    return call->invocation ? InvokeAnswer::pending() : InvokeAnswer::held(completion);
}

void ExplorerController::finish_history_change(std::optional<model::HistoryControlError> const& error)
{
    // The change is moved out before the member is reset, so its path and completion stay readable
    // below.
    auto const change = std::move(*m_history_change);
    m_history_change.reset();
    // Whatever the outcome, any merge review is dropped and its sheet closed.
    m_merge_review.reset();
    m_ui.close_sheet();
    std::optional<EffectCompletion> completion;
    if (!error) {
        // An empty success id falls back to the generic saved message.
        show_status(i18n::tr(change.success_id.empty() ? "files-history-change-saved" : change.success_id));
        // The history is read again from disk and replaces the history of the entry with the
        // changed path.
        auto history = model::read_history(change.path);
        for (auto& entry : m_state.entries)
            if (entry.path == change.path)
                entry.history = std::move(history);
        completion = EffectCompletion {};
    } else {
        // The service's error text, when there is one, fills the message's "error" argument.
        auto text = error->error.empty() ? i18n::tr(error->message_id)
                                         : i18n::tr_args(error->message_id, { { "error", error->error } });
        show_status(text);
        completion = EffectCompletion { false, nullptr, "files.history_failed", std::move(text) };
    }
    // Only a change started by an invocation carries a completion, and it is delivered once, since
    // the flag is cleared.
    if (change.completion && m_effect_pending) {
        m_completion = { *change.completion, std::move(*completion) };
        m_effect_pending = false;
    }
    m_entries_changed = true;
}

InvokeAnswer ExplorerController::open_merge_review(command::OpenMergeReview const& review)
{
    // Refreshes the target; the review itself reads the selection's history below.
    update_history_target();
    auto const primary = m_state.selection.primary();
    if (!primary || *primary >= m_state.entries.size() || !m_state.entries[*primary].history) {
        show_status(i18n::tr("files-select-file-with-history"));
        return InvokeAnswer::failed("Select a file with version history");
    }
    auto const& entry = m_state.entries[*primary];
    auto const& history = *entry.history;
    // The key names the review; its current version is filled in just below, and the comparison in
    // collect_history uses it whole.
    MergeReviewKey key { std::string(entry.path.native()), review.conflict, {}, review.version };
    // The device label defaults to the first 8 characters of the version's uuid text.
    std::string device = model::format_uuid(review.version).substr(0, 8);
    // The current version is the conflict's version that is not the one under review; if there are
    // several, the last one wins.
    for (auto const& c : history.conflicts)
        if (c.id == review.conflict)
            for (auto const& v : c.versions)
                if (v != review.version)
                    key.current = v;
    // When the reviewed version is in the file's history, its author's short device id replaces
    // the default label.
    for (auto const& v : history.versions)
        if (model::parse_uuid(v.id) == review.version)
            device = device_short_id(v.actor.device);
    // The checking sheet shows at once and is recorded as the shown sheet, with no verdict yet.
    auto sheet = merge_review_checking(entry.name, device);
    m_ui.open_sheet(sheet);
    m_merge_review = MergeReview { key, entry.name, std::move(sheet), false };
    // Each review gets its own job; earlier jobs keep running, and collect_history drops their
    // verdicts by key.
    auto job = std::make_unique<BackgroundJob<MergeVerdict>>();
    job->start([key, path = entry.path, reader = m_preflight_reader] {
        return MergeVerdict { key, reader(path, key.conflict) };
    });
    m_preflight_jobs.push_back(std::move(job));
    return InvokeAnswer::handled();
}

void ExplorerController::collect_history()
{
    if (m_history_change) {
        // take yields an outcome only once the job is done; an outcome without a value means the
        // job itself failed, and its message becomes the error under the resolve-failed text.
        if (auto outcome = m_history_job.take()) {
            if (outcome->has_value())
                finish_history_change(**outcome);
            else
                finish_history_change(model::HistoryControlError { "files-conflict-resolve-failed", outcome->error().message });
        }
    }
    // Jobs are taken in the order they started; the loop stops at the first unfinished one, so a
    // later job that is already done waits behind it.
    while (!m_preflight_jobs.empty()) {
        auto verdict = m_preflight_jobs.front()->take();
        if (!verdict)
            break;
        m_preflight_jobs.pop_front();
        // Only the review still on screen takes its verdict.
        if (!verdict->has_value() || !m_merge_review || m_merge_review->verdict || (*verdict)->key != m_merge_review->key)
            continue;
        // The user may have closed or replaced the checking sheet; the verdict then is not shown.
        auto const* shown = m_ui.shown_sheet();
        if (!shown || *shown != m_merge_review->shown)
            continue;
        // The verdict sheet replaces the checking sheet, and the verdict flag makes later matching
        // verdicts be ignored.
        auto sheet = merge_review_verdict(m_merge_review->file_name, m_merge_review->key, (*verdict)->preflight);
        m_ui.open_sheet(sheet);
        m_merge_review->shown = std::move(sheet);
        m_merge_review->verdict = true;
        m_entries_changed = true;
    }
}

bool ExplorerController::history_busy() const
{
    // next_deadline polls often while this is true.
    return m_history_change.has_value() || !m_preflight_jobs.empty();
}

void ExplorerController::wait_for_history_work()
{
    // Blocks until the change's job and every merge-review job are done; their outcomes are still
    // picked up by collect_history.
    m_history_job.wait();
    for (auto const& job : m_preflight_jobs)
        job->wait();
}

bool ExplorerController::apply_history_command(command::ExplorerCommand const& next)
{
    // Answers are discarded; false tells the caller the command is not a history command.
    if (auto const* open = std::get_if<command::OpenHistory>(&next))
        (void)open_history(open->version_id);
    else if (auto const* resolve = std::get_if<command::ResolveConflict>(&next))
        (void)resolve_conflict(*resolve);
    else if (auto const* review = std::get_if<command::OpenMergeReview>(&next))
        (void)open_merge_review(*review);
    else
        return false;
    return true;
}

InvokeAnswer ExplorerController::resolve_conflict_command(CommandCall const& call)
{
    // Needs an entry, a strategy name and two ids: the conflict first, then the version.
    if (!call.entry || call.arguments.empty() || call.ids.size() < 2)
        return InvokeAnswer::failed(not_applied_text);
    // The entry is selected first, so the primary-selection checks in resolve_conflict apply to
    // it.
    select_path(std::filesystem::path(m_state.entries[*call.entry].path));
    // A name's index is cast to ConflictStrategy, so this order must match the enum's; "KeepBoth"
    // becomes strategy 2.
    constexpr std::string_view names[] = { "KeepCurrent", "UseOther", "KeepBoth", "Merge" };
    for (std::size_t i = 0; i < std::size(names); ++i)
        if (call.arguments[0] == names[i])
            return resolve_conflict(
                command::ResolveConflict { static_cast<command::ConflictStrategy>(i), call.ids[0], call.ids[1] }, call);
    return InvokeAnswer::failed("invalid conflict strategy");
}

InvokeAnswer ExplorerController::show_version_activity(CommandCall const& call)
{
    // ids[0] is the record id and ids[1] the version id.
    if (call.ids.size() < 2)
        return InvokeAnswer::failed(not_applied_text);
    for (auto const& entry : m_state.entries) {
        // Record ids are compared in parsed form, so differences in their text do not matter.
        if (!entry.history || model::parse_uuid(entry.history->record_id) != call.ids[0])
            continue;
        for (auto const& version : entry.history->versions) {
            if (model::parse_uuid(version.id) != call.ids[1])
                continue;
            ActivityTexts const texts { [](std::string_view id) { return i18n::tr(id); },
                [this](model::Key32 const& person) { return identity::display_name_of(m_identities, person); } };
            // Only the first matching version of the first matching entry is added.
            m_activity.push_back(version_activity(entry, version, texts));
            m_entries_changed = true;
            return InvokeAnswer::handled();
        }
    }
    // The record or version is not among the entries on screen.
    return InvokeAnswer::failed(not_visible_text);
}

}
