// Remote browsing in the controller: the "files.remote-account" sheets, starting a
// "files.remote-dav" operation after its checks, and taking its outcome in.
#include "files_app/explorer_controller.hpp"

#include <algorithm>

namespace file_explorer::files_app {

using namespace platform::ui;
using nlohmann::json;

namespace {

// Refusal text for start_remote and browse_remote when the paste worker is busy or an effect is
// pending that is not a running remote operation.
constexpr std::string_view running_text = "another file operation is still running";

// The invocation's text argument "value" fills the name of a new folder or a rename, as the
// published actions' inputs say.
void apply_value(std::vector<std::string>& texts, ActionArgs const& args)
{
    auto value = args.text("value");
    if (!value)
        return;
    // texts[0] is the operation name; create-folder takes the value at index 2 and rename at index
    // 3, after operation and account id, while 0 marks every other operation.
    std::size_t const slot = texts[0] == "create-folder" ? 2 : texts[0] == "rename" ? 3 : 0;
    // Texts too short to reach the slot are left untouched, so a rename holding only operation and
    // account id gets no value.
    if (slot == 0 || texts.size() < slot)
        return;
    // A missing slot is appended and a present one overwritten: {"create-folder", id} with value
    // "Docs" becomes three texts. Longer lists are kept as they are.
    if (texts.size() == slot)
        texts.push_back(*value);
    else if (texts.size() == slot + 1)
        texts.back() = *value;
}

}

// arguments[0] names the sheet and arguments[1] the account id. The account is checked before the
// sheet kind, so a vanished account fails even for an unknown kind.
InvokeAnswer ExplorerController::remote_account(CommandCall const& call)
{
    auto const& texts = call.arguments;
    // Reloaded first so find sees accounts added or removed since the last read.
    m_remote->reload_accounts();
    auto const* account = m_remote->find(texts[1]);
    if (!account)
        return InvokeAnswer::failed("remote account is no longer available");
    if (texts[0] != "details" && texts[0] != "reauthenticate")
        return InvokeAnswer::not_handled();
    // The flag passed to remote_details_sheet is true only for "reauthenticate".
    m_ui.open_sheet(remote_details_sheet(*account, texts[0] == "reauthenticate"));
    return InvokeAnswer::handled();
}

// Registers a fixed ready account with m_remote and opens its details sheet without
// reauthentication.
void ExplorerController::show_demo_remote_account()
{
    remote::RemoteAccountSummary demo { .id = "shot-remote-account", .name = "Personal cloud",
        .host = "cloud.example.com", .is_nextcloud = true, .status = remote::RemoteStatus::Ready };
    m_remote->add_demo_account(demo);
    m_ui.open_sheet(remote_details_sheet(demo, false));
}

InvokeAnswer ExplorerController::start_remote(int kind, json const& payload, ActionArgs const& args, uint64_t invocation)
{
    // A remote operation that is still running passes this check; whether a second one may start
    // is then up to m_remote->start.
    if (m_file_operation.busy() || (m_effect_pending && !m_remote->running()))
        return InvokeAnswer::failed(std::string(running_text));
    if (kind != OperationEffect)
        return InvokeAnswer::failed("remote file operations must be effect actions");
    // all_of holds for an empty array, so emptiness is checked separately next.
    bool const texts_only = payload.is_array() && std::ranges::all_of(payload, [](json const& p) { return p.is_string(); });
    if (!texts_only || payload.empty())
        return InvokeAnswer::failed("missing remote DAV operation");
    // texts[1] is the account id, which begin_remote's operations rely on.
    if (payload.size() < 2)
        return InvokeAnswer::failed("missing remote account id");
    std::vector<std::string> texts;
    for (auto const& p : payload)
        texts.push_back(p.get<std::string>());
    apply_value(texts, args);
    return begin_remote(std::move(texts), invocation);
}

// completion is the invocation id to answer later; browse_remote passes nullopt, so its outcome
// answers nobody.
InvokeAnswer ExplorerController::begin_remote(std::vector<std::string> texts, std::optional<uint64_t> completion)
{
    // A download lands in the shown folder, which must be able to hold a new file.
    if (texts[0] == "download" && !(location_is_folder() && (location().grants & NeedsCreate)))
        return InvokeAnswer::failed(std::string(location().refusal_text));
    if (auto refused = m_remote->start(texts, m_state.location, completion))
        return InvokeAnswer::failed(std::move(*refused));
    // Cleared again by collect_remote when the operation finishes, whether it failed or not.
    m_effect_pending = true;
    show_status("Running remote file operation…");
    return InvokeAnswer::pending();
}

void ExplorerController::browse_remote(std::string const& account_id)
{
    // Taken in first, so an operation that just finished no longer counts as busy in the check
    // below.
    collect_outcomes();
    auto answer = m_file_operation.busy() || (m_effect_pending && !m_remote->running())
        ? InvokeAnswer::failed(std::string(running_text))
        : begin_remote({ "browse", account_id }, std::nullopt);
    // Nobody waits for this one: a refusal is told where the user looks.
    if (answer.kind == InvokeAnswer::Kind::Error)
        show_status(answer.error);
}

// Takes in at most one finished operation per call. A failure gives a failed completion and status
// text. A browse answers with a JSON array of its entries and opens the listing sheet. A download
// answers with the downloaded path.
void ExplorerController::collect_remote()
{
    auto finished = m_remote->take_finished();
    if (!finished)
        return;
    auto const& operation = finished->request.operation;
    auto const& outcome = finished->outcome;
    EffectCompletion completion;
    if (outcome.error) {
        std::string text(remote::remote_error_text(*outcome.error));
        show_status(text);
        completion = { false, nullptr, "files.remote_dav_failed", std::move(text) };
    } else {
        if (operation == "browse") {
            json entries = json::array();
            for (auto const& e : outcome.entries)
                entries.push_back({ { "name", e.name }, { "href", e.href }, { "is_folder", e.is_folder },
                    { "size", e.size ? json(*e.size) : json(nullptr) } });
            completion.result = std::move(entries);
            // find is given the request's account id again, so the sheet gets whatever the reload
            // state holds, possibly null.
            m_ui.open_sheet(remote_listing_sheet(m_remote->find(finished->request.account_id), outcome.entries));
        } else if (operation == "download") {
            completion.result = outcome.downloaded.string();
            if (m_state.location == finished->request.download_folder)
                refresh();
        }
        // After the reload, which clears the status line.
        show_status(remote_done_status(operation, outcome));
    }
    // Only invocations that passed an id get a completion; browse_remote's operations are reported
    // only in the status line.
    if (finished->completion)
        m_completion = { *finished->completion, std::move(completion) };
    m_effect_pending = false;
    m_entries_changed = true;
}

}
