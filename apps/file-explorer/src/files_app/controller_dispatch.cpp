// The controller's dispatch of invocations: the command table (address, operation kind, payload),
// then what the location and the running operation allow. Every refusal leaves the state as it was.
#include "files_app/explorer_controller.hpp"

#include "i18n/i18n.hpp"

#include <algorithm>

namespace file_explorer::files_app {

using namespace platform::ui;
using nlohmann::json;

std::optional<std::size_t> ExplorerController::find_entry_by_resource(std::string_view id) const
{
    return find_entry_by_resource_id(m_state.entries, id);
}

InvokeAnswer ExplorerController::invoke(std::string_view address, int kind, json const& payload, ActionArgs const& args,
    std::optional<uint64_t> invocation)
{
    collect_outcomes();
    auto resolved = resolve_invocation(address, kind, payload);
    if (!resolved)
        return resolved.error();
    CommandCall call { .origin = Origin::Invocation, .invocation = invocation };
    if (address == "files.entry-command") {
        call.entry = find_entry_by_resource(resolved->resource);
        if (!call.entry)
            return InvokeAnswer::failed(not_visible_text);
        if (!resolved->row)
            return InvokeAnswer::not_handled();
        if (auto refused = refuse_kind(*resolved->row, kind))
            return *refused;
    }
    auto const& row = *resolved->row;
    if (row.decode) {
        auto decoded = row.decode(*this, Invocation { kind, payload, args }, std::move(call));
        if (!decoded)
            return decoded.error();
        call = std::move(*decoded);
    }
    if (auto refusal = refuse_for(row.needs))
        return *refusal;
    if (row.scope == Scope::Entry && row.takes_entry && !row.takes_entry(m_state.entries[*call.entry]))
        return InvokeAnswer::failed(not_applied_text);
    // An entry command acts on its entry alone; a refusal above left the selection as it was.
    if (row.scope == Scope::Entry)
        select_path(std::filesystem::path(m_state.entries[*call.entry].path));
    auto answer = row.run(*this, call);
    m_entries_changed = true;
    return answer;
}

InvokeAnswer ExplorerController::run_command(CommandRow const& row, CommandCall const& call)
{
    if (auto refusal = refuse_for(row.needs))
        return *refusal;
    if (!row.run)
        return InvokeAnswer::not_handled();
    return row.run(*this, call);
}

std::optional<InvokeAnswer> ExplorerController::refuse_for(unsigned needs)
{
    if ((needs & NeedsIdle) && m_file_operation.busy()) {
        show_status(i18n::tr("files-operation-running"));
        return InvokeAnswer::failed("another file operation is still running");
    }
    auto const& caps = location();
    if ((needs & ~caps.grants & ~NeedsIdle) == 0)
        return std::nullopt;
    // The status line speaks the user's language; invokers get the plain English text.
    show_status(i18n::tr(caps.refusal_message));
    return InvokeAnswer::failed(std::string(caps.refusal_text));
}

InvokeAnswer ExplorerController::invoke_effect(std::string_view address, int kind, json const& payload,
    ActionArgs const& args, uint64_t invocation)
{
    collect_outcomes();
    // A remote operation checks what runs itself: a second one is told that a remote operation,
    // not a file operation, holds it up.
    if (address == "files.remote-dav")
        return start_remote(kind, payload, args, invocation);
    if (m_effect_pending)
        return InvokeAnswer::failed("another file operation is still running");
    auto answer = invoke(address, kind, payload, args, invocation);
    // A command that went on in the background answers pending; its outcome completes this
    // invocation. Everything else has completed already.
    if (answer.kind == InvokeAnswer::Kind::Pending)
        return InvokeAnswer::pending();
    return answer;
}

std::optional<EffectCompletion> ExplorerController::take_effect_completion(uint64_t invocation)
{
    collect_outcomes();
    if (!m_completion || m_completion->first != invocation)
        return std::nullopt;
    auto done = std::move(m_completion->second);
    m_completion.reset();
    return done;
}

}
