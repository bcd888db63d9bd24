// The paste, the one file operation that runs off the user-interface thread: started on its
// worker, refused company meanwhile, and taken in when it ends.
#include "files_app/explorer_controller.hpp"

#include "fileops/transfer.hpp"

namespace file_explorer::files_app {

using namespace platform::ui;

InvokeAnswer ExplorerController::paste(CommandCall const& call)
{
    if (m_state.clipboard.empty())
        return InvokeAnswer::failed("The clipboard is empty");
    // The copy runs on a worker with its own copy of the items; nothing else changes files until
    // its outcome is taken in.
    std::vector<model::RawPath> items(m_state.clipboard.paths.begin(), m_state.clipboard.paths.end());
    model::RawPath destination(m_state.location);
    bool const cut = m_state.clipboard.mode == ClipboardMode::Cut;
    m_file_operation.start(
        [items = std::move(items), destination, cut] { return fileops::paste_items(items, destination, cut); });
    PasteWait wait { call.origin, 0, m_clipboard_generation, m_state.location };
    if (call.origin == Origin::User) {
        m_paste_wait = std::move(wait);
        return InvokeAnswer::handled();
    }
    wait.completion = call.invocation ? *call.invocation : m_next_held++;
    m_paste_wait = wait;
    m_effect_pending = true;
    return call.invocation ? InvokeAnswer::pending() : InvokeAnswer::held(wait.completion);
}

void ExplorerController::collect_outcomes()
{
    collect_remote();
    collect_history();
    auto outcome = m_file_operation.take();
    if (!outcome || !m_paste_wait)
        return;
    auto const wait = std::move(*m_paste_wait);
    m_paste_wait.reset();
    EffectCompletion completion;
    if (outcome->has_value()) {
        auto const& pasted = **outcome;
        // After a cut only what failed to move is left to paste again, unless something else
        // was copied meanwhile.
        if (m_state.clipboard.mode == ClipboardMode::Cut && m_clipboard_generation == wait.clipboard_generation)
            m_state.clipboard.paths.assign(pasted.remaining_clipboard.begin(), pasted.remaining_clipboard.end());
        if (m_state.location == wait.destination)
            refresh();
        if (wait.origin == Origin::User)
            show_status(fileops::paste_status_text(pasted));
        if (auto error = fileops::paste_automation_error(pasted); !error.empty())
            completion = { false, nullptr, "files.paste_failed", std::move(error) };
    } else {
        if (m_state.location == wait.destination)
            refresh();
        show_status(outcome->error().message);
        completion = { false, nullptr, "files.paste_failed", outcome->error().message };
    }
    if (wait.origin == Origin::Invocation) {
        m_completion = { wait.completion, std::move(completion) };
        m_effect_pending = false;
    }
    m_entries_changed = true;
}

}
