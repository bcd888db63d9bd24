// Invocations that reach the root widget: the controls it and its children own, then the command
// table (address, operation kind, payload, then what the location allows). Every refusal leaves
// the state as it was.
#include "files_app/file_explorer_widget.hpp"

#include "files_app/content_pages.hpp"
#include "i18n/i18n.hpp"
#include "platform/ui/widgets/button.hpp"
#include "views/path_bar/path_bar.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/toolbar/file_toolbar.hpp"

#include <algorithm>

namespace file_explorer::files_app {

using namespace platform::ui;
using nlohmann::json;

// Returns the index in m_entries of the entry whose resource id matches, or nullopt when no listed
// entry has that id.
std::optional<std::size_t> FileExplorerWidget::find_entry_by_resource(std::string_view id) const
{
    return find_entry_by_resource_id(m_entries, id);
}

InvokeAnswer FileExplorerWidget::invoke(std::string_view address, int kind, json const& payload, ActionArgs const& args)
{
    // Runs first on every invocation, before any control or command reads the widget's state.
    collect_file_operation();
    // Controls owned by the widget and its children get the first try; only an unhandled answer
    // goes on to the command table.
    auto answer = invoke_control(address, payload, args);
    if (answer.kind == InvokeAnswer::Kind::NotHandled)
        answer = dispatch(address, kind, payload, args);
    // Set whatever the answer was, including refusals and unhandled addresses.
    m_entries_changed = true;
    return answer;
}

InvokeAnswer FileExplorerWidget::invoke_control(std::string_view address, json const& payload, ActionArgs const& args)
{
    // The payload names the control; anything but a string is not this widget's to handle.
    if (address == "zarn.ui.control.invoke") {
        if (!payload.is_string())
            return InvokeAnswer::not_handled();
        auto const control = payload.get<std::string>();
        // The two retry names act only while the error page is shown; on any other page they fall
        // through to the button and row lookup below.
        if (page() == ContentPage::Error && (control == "files.retry" || control == "files-retry-folder")) {
            refresh();
            return InvokeAnswer::handled();
        }
        // Buttons first, then the rows of the sidebar and the crumbs of the path bar.
        if (!press_button(*m_shell, control) && !m_sidebar->perform_node_action(control, "open")
            && !m_toolbar->path_bar().perform_node_action(control, "open"))
            return InvokeAnswer::not_handled();
        // Runs the widget's command application with the current time before answering, so the
        // control's effect is applied within this invocation.
        apply_commands(Clock::now());
        return InvokeAnswer::handled();
    }
    if (address == "zarn.ui.segmented.select") {
        auto index = args.integer("index");
        // The index must be present and non-negative before the cast; -1 cast to size_t would
        // become the largest size_t.
        if (!payload.is_string() || !index || *index < 0
            || !m_toolbar->select_segment(payload.get<std::string>(), static_cast<std::size_t>(*index)))
            return InvokeAnswer::not_handled();
        apply_commands(Clock::now());
        return InvokeAnswer::handled();
    }
    return InvokeAnswer::not_handled();
}

InvokeAnswer FileExplorerWidget::dispatch(std::string_view address, int kind, json const& payload, ActionArgs const& args,
    std::optional<uint64_t> invocation)
{
    // A failed resolution carries its own answer, returned unchanged.
    auto resolved = resolve_invocation(address, kind, payload);
    if (!resolved)
        return resolved.error();
    CommandCall call { .origin = Origin::Invocation, .invocation = invocation };
    // An entry command must name an entry that is still listed, must resolve to a row, and the row
    // must accept this operation kind.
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
    // A decoder may reshape the call from the payload and arguments, or refuse with its own answer
    // before any state changes.
    if (row.decode) {
        auto decoded = row.decode(*this, Invocation { kind, payload, args }, std::move(call));
        if (!decoded)
            return decoded.error();
        call = std::move(*decoded);
    }
    if (auto refusal = refuse_for(row.needs))
        return *refusal;
    // An entry command acts on its entry alone; a refusal above left the selection as it was.
    if (row.scope == Scope::Entry)
        select_path(std::filesystem::path(m_entries[*call.entry].path));
    // Reached only after every refusal has been checked.
    return row.run(*this, call);
}

InvokeAnswer FileExplorerWidget::run_command(CommandRow const& row, CommandCall const& call)
{
    // Applies the same needs check as dispatch but decodes nothing and changes no selection; the
    // refusal is checked before the missing-run case, so a refused row still shows its status.
    if (auto refusal = refuse_for(row.needs))
        return *refusal;
    if (!row.run)
        return InvokeAnswer::not_handled();
    return row.run(*this, call);
}

std::optional<InvokeAnswer> FileExplorerWidget::refuse_for(unsigned needs)
{
    // Busy is checked first and reported on its own, whatever else the location would allow.
    if ((needs & NeedsIdle) && m_file_operation.busy()) {
        show_status(i18n::tr("files-operation-running"));
        return InvokeAnswer::failed("another file operation is still running");
    }
    auto const& caps = location();
    // The mask keeps the needed bits the location does not grant, with NeedsIdle left out because
    // it was settled above. With needs NeedsIdle|NeedsCreate and grants lacking NeedsCreate, the
    // result is nonzero and the call is refused; with needs NeedsIdle alone it is always zero
    // here.
    if ((needs & ~caps.grants & ~NeedsIdle) == 0)
        return std::nullopt;
    // The status line speaks the user's language; invokers get the plain English text.
    show_status(i18n::tr(caps.refusal_message));
    return InvokeAnswer::failed(std::string(caps.refusal_text));
}

InvokeAnswer FileExplorerWidget::invoke_effect(std::string_view address, int kind, json const& payload,
    ActionArgs const& args, uint64_t invocation)
{
    collect_file_operation();
    // Only one effect may be waiting for completion at a time.
    if (m_effect_pending)
        return InvokeAnswer::failed("another file operation is still running");
    if (address == "files.remote-dav") {
        if (kind != OperationEffect)
            return InvokeAnswer::failed("remote file operations must be effect actions");
        // all_of is true for an empty array, so emptiness is checked separately on the next line.
        auto const ok = payload.is_array() && std::ranges::all_of(payload, [](json const& p) { return p.is_string(); });
        // Even a well-formed request ends in failure: an operation string and an account id pass
        // the checks only to reach the final refusal.
        if (!ok || payload.empty())
            return InvokeAnswer::failed("missing remote DAV operation");
        if (payload.size() < 2)
            return InvokeAnswer::failed("missing remote account id");
        return InvokeAnswer::failed("remote account is no longer available");
    }
    auto answer = invoke_control(address, payload, args);
    if (answer.kind == InvokeAnswer::Kind::NotHandled)
        answer = dispatch(address, kind, payload, args, invocation);
    m_entries_changed = true;
    // A command that went on in the background answers pending; its outcome completes this
    // invocation. Everything else has completed already.
    if (answer.kind == InvokeAnswer::Kind::Pending)
        return InvokeAnswer::pending();
    return answer;
}

std::optional<EffectCompletion> FileExplorerWidget::take_effect_completion(uint64_t invocation)
{
    collect_file_operation();
    // A completion is handed out only for its own invocation id and only once; asking with another
    // id leaves it in place.
    if (!m_completion || m_completion->first != invocation)
        return std::nullopt;
    auto done = std::move(m_completion->second);
    m_completion.reset();
    return done;
}

}
