// The controller's sharing commands: one-time link, share with a person or as options say, revoke,
// the sharing sheet, and the pickup of a finished change. One change at a time runs on a worker of
// its own; its result waits in the share mailbox until the update pass takes it.
#include "files_app/explorer_controller.hpp"

#include "files_app/sharing_sheet.hpp"
#include "i18n/i18n.hpp"
#include "model/projection_readers.hpp"
#include "model/workspace.hpp"
#include "platform/ui/clipboard.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;
using sharing::ShareChange;

namespace {

// Copies the failure's named arguments into i18n arguments and translates its message id with
// them.
std::string say(sharing::ShareFailure const& failure)
{
    i18n::Args args;
    for (auto const& [name, value] : failure.args)
        args.emplace_back(name, value);
    return i18n::tr_args(failure.message_id, args);
}

}

model::FileEntry const* ExplorerController::primary_entry() const
{
    auto const primary = m_state.selection.primary();
    // Null when there is no primary selection or its index falls outside the current entries.
    return primary && *primary < m_state.entries.size() ? &m_state.entries[*primary] : nullptr;
}

std::optional<std::filesystem::path> ExplorerController::share_control_of(model::FileEntry const& entry) const
{
    // nullopt means the entry has no share control within the workspace roots, which makes it
    // unshareable.
    return model::read_share_control(std::filesystem::path(entry.path), model::workspace_roots(m_home));
}

// Each refusal is shown in the status line and yields nullopt. The cases are a change already in
// flight, no primary entry, no share control, or a needed record id that is missing. When the
// record is not needed, a default Uuid fills it.
std::optional<ExplorerController::ShareTarget> ExplorerController::share_target(char const* pending_id,
    char const* unselected_id, bool needs_record)
{
    if (m_pending_share) {
        show_status(i18n::tr(pending_id));
        return std::nullopt;
    }
    auto const* entry = primary_entry();
    if (!entry) {
        show_status(i18n::tr(unselected_id));
        return std::nullopt;
    }
    auto socket = share_control_of(*entry);
    if (!socket || (needs_record && !entry->record_id)) {
        show_status(i18n::tr("files-sharing-unavailable"));
        return std::nullopt;
    }
    return ShareTarget { std::filesystem::path(entry->path), std::move(*socket), entry->record_id.value_or(wire::Uuid {}) };
}

void ExplorerController::start_share(ShareTarget const& target, ShareChange change, std::string status)
{
    // Marked before the worker starts, so share_target refuses a second change until collect_share
    // clears this.
    m_pending_share = target.path;
    show_status(std::move(status));
    change.socket = target.socket;
    // The mailbox is made on first use and kept, so the worker and collect_share share it across
    // changes.
    if (!m_share_mailbox)
        m_share_mailbox = std::make_shared<sharing::ShareMailbox>();
    sharing::start_share_change(m_share_mailbox, std::move(change), m_share_deadline);
}

InvokeAnswer ExplorerController::share_link(CommandCall const& call)
{
    // An entry named by the call becomes the only selection before the target is chosen.
    if (call.entry)
        m_state.selection.select_only(*call.entry);
    auto const target = share_target("files-share-link-pending", "files-select-collaborative-file", true);
    if (!target) {
        // The user already sees the refusal in the status line. An automated caller gets the
        // status text, or a generic one if the status holds none.
        if (call.origin == Origin::User)
            return InvokeAnswer::handled();
        return InvokeAnswer::failed(m_state.status.value_or("sharing is unavailable for this file"));
    }
    sharing::ShareOptions options;
    // One use, link form, expiring after a day.
    options.use_limit = { sharing::UseLimitKind::OneUse };
    options.link = true;
    options.expiry = sharing::Expiry::Day;
    start_share(*target, { {}, sharing::OptionsFor { options, target->record }, sharing::Expect::Link },
        i18n::tr("files-creating-one-use-link"));
    if (call.origin == Origin::User)
        return InvokeAnswer::handled();
    // The invocation waits for the link; its completion comes with the pickup.
    m_share_wait = call.invocation ? *call.invocation : m_next_held++;
    m_effect_pending = true;
    return call.invocation ? InvokeAnswer::pending() : InvokeAnswer::held(*m_share_wait);
}

// Needs a known person with at least one device. The grant gives View permission and lists the
// public key of each of their devices.
void ExplorerController::share_with_person(wire::Key32 const& person)
{
    auto const target = share_target("files-share-change-pending", "files-select-collaborative-file", true);
    if (!target)
        return;
    auto const* who = identity::find_identity(m_identities, person);
    if (!who || who->devices.empty()) {
        show_status(i18n::tr("files-share-recipient-unreachable"));
        return;
    }
    wire::CreatePersonGrant grant { target->record, person, {}, wire::Permission::View, std::nullopt };
    for (auto const& device : who->devices)
        grant.devices.push_back(device.public_key);
    start_share(*target, { {}, wire::ShareRequest(std::move(grant)), sharing::Expect::Grant },
        i18n::tr_args("files-share-with-progress", { { "person", who->display_name } }));
}

// The options pass through unchanged; Expect::Any accepts whichever result the service returns.
void ExplorerController::share_with_options(sharing::ShareOptions const& options)
{
    auto const target = share_target("files-share-change-pending", "files-select-collaborative-file", true);
    if (!target)
        return;
    start_share(*target, { {}, sharing::OptionsFor { options, target->record }, sharing::Expect::Any },
        i18n::tr("files-share-creating"));
}

void ExplorerController::revoke_grant(wire::Uuid const& grant)
{
    // A grant is revoked by its id alone: no record id is needed.
    auto const target = share_target("files-share-change-pending", "files-select-shared-file", false);
    if (!target)
        return;
    start_share(*target, { {}, wire::ShareRequest(wire::Revoke { grant }), sharing::Expect::Any },
        i18n::tr("files-revoking-access"));
}

// Dispatches to one of the three changes, each of which checks its own target and refuses while
// another change is pending.
void ExplorerController::choose_share(command::ShareChoice const& choice)
{
    switch (choice.kind) {
    case command::ShareChoice::Kind::WithPerson: share_with_person(choice.options.person); break;
    case command::ShareChoice::Kind::WithOptions: share_with_options(choice.options); break;
    case command::ShareChoice::Kind::Revoke: revoke_grant(choice.grant); break;
    }
}

// Fails when there is no primary entry or sharing_sheet offers no sheet for it.
InvokeAnswer ExplorerController::show_sharing()
{
    auto const* entry = primary_entry();
    auto sheet = entry ? sharing_sheet(*entry, m_identities) : std::nullopt;
    if (!sheet)
        return InvokeAnswer::failed(not_applied_text);
    m_ui.open_sheet(std::move(*sheet));
    return InvokeAnswer::handled();
}

// Does nothing until a mailbox exists and holds a result. Each result is shown in the status line;
// a created link is also put on the system clipboard when one is available.
void ExplorerController::collect_share()
{
    if (!m_share_mailbox)
        return;
    auto result = m_share_mailbox->take();
    if (!result)
        return;
    // Cleared whatever the result, so a new change may start after this pass.
    auto const pending = std::exchange(m_pending_share, std::nullopt);
    auto const* failure = std::get_if<sharing::ShareFailure>(&*result);
    if (failure) {
        show_status(say(*failure));
    } else if (auto const* link = std::get_if<wire::LinkCreated>(&*result)) {
        if (m_system_clipboard)
            m_system_clipboard->set_text(link->link);
        show_status(i18n::tr("files-link-copied"));
    } else if (auto const* grant = std::get_if<wire::GrantCreated>(&*result)) {
        auto const name = identity::display_name_of(m_identities, grant->recipient);
        show_status(i18n::tr_args(grant->delivery == wire::Delivery::Delivered ? "files-share-created-delivered"
                                                                                : "files-share-created-pending",
            { { "person", name } }));
    } else if (auto const* revoked = std::get_if<wire::RevokeResult>(&*result)) {
        show_status(i18n::tr(revoked->revoked ? "files-access-revoked" : "files-share-inactive"));
    }
    // The service changed the grants: show them as they are now. An unreadable projection keeps
    // the one shown.
    if (!failure && pending) {
        // Only the entry at the changed path is updated; if it is no longer listed or its share
        // cannot be read, nothing changes.
        auto const it = std::ranges::find_if(m_state.entries,
            [&](model::FileEntry const& e) { return std::filesystem::path(e.path) == *pending; });
        if (it != m_state.entries.end())
            if (auto share = model::read_share(model::RawPath(*pending)))
                it->share = std::move(*share);
    }
    // Only the invocation that started this change waits for it.
    if (auto const wait = std::exchange(m_share_wait, std::nullopt)) {
        // Success leaves the default completion; a failure carries the translated message.
        EffectCompletion completion;
        if (failure)
            completion = { false, nullptr, "files.share_failed", say(*failure) };
        m_completion = { *wait, std::move(completion) };
        // Cleared only when an invocation waited; a change from the user never set it.
        m_effect_pending = false;
    }
    // Set even when only the status line changed, so every result is shown.
    m_entries_changed = true;
}

}
